#pragma once

#include "formats/Date.h"
#include "platform/Clock.h"

namespace vantalo {

// A clock that stands still until it is set or advanced.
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
