#pragma once

#include <cstdint>

#include "platform/RandomSource.h"

namespace vantalo {

// A fixed sequence (a linear congruential generator from `seed`): the same seed
// gives the same numbers, and so the same uuids, on every run.
class SequenceRandom : public RandomSource {
public:
    explicit SequenceRandom(uint32_t seed = 1) : state_(seed) {}
    uint32_t next() override {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }

private:
    uint32_t state_;
};

}  // namespace vantalo
