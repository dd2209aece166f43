#pragma once

#include <cstdint>

namespace vantalo {

// Where the application's random numbers come from; tests put a fixed sequence
// in its place.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual uint32_t next() = 0;
};

}  // namespace vantalo
