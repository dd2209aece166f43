#pragma once

#include <chrono>

#include "formats/Date.h"

namespace vantalo {

// The current time; tests put a settable clock in its place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

class SystemClock : public Clock {
public:
    Date now() const override {
        using namespace std::chrono;
        return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
    }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(Date start = Date{0}) : now_(start) {}
    Date now() const override { return now_; }
    void set(Date d) { now_ = d; }
    void advance(double seconds) { now_ = now_.addingSeconds(seconds); }

private:
    Date now_;
};

}  // namespace vantalo
