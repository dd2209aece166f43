#pragma once

#include <random>

#include "platform/RandomSource.h"

namespace vantalo {

// Numbers from a generator seeded once by the operating system's entropy.
class SystemRandom : public RandomSource {
public:
    SystemRandom() : generator_(std::random_device{}()) {}
    uint32_t next() override { return static_cast<uint32_t>(generator_()); }

private:
    std::mt19937 generator_;
};

}  // namespace vantalo
