#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/RandomSource.h"

namespace vantalo {

// Numbers from the kernel's random generator, the source of every record's
// identity: a generator seeded once would give two processes that drew the same
// seed the same uuids.
class SystemRandom : public RandomSource {
public:
    uint32_t next() override;

private:
    void refill();

    uint32_t buffer_[64];
    size_t used_ = sizeof buffer_ / sizeof buffer_[0];  // empty until first drawn
};

}  // namespace vantalo
