#pragma once

#include "formats/Date.h"

namespace vantalo {

// The current time; tests put a settable clock in its place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

}  // namespace vantalo
