#pragma once

#include <chrono>

#include "platform/Clock.h"

namespace vantalo {

// The operating system's wall clock.
class SystemClock : public Clock {
public:
    Date now() const override {
        using namespace std::chrono;
        return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
    }
};

}  // namespace vantalo
