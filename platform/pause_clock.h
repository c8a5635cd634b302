// The show's clock on a host that runs in real time and can be paused: paused time is not show time.
// While paused the show's clock stands still; when the pause ends its length is added to an offset that
// is taken off real time ever after, so the show goes on from the very moment it stopped and every later
// wait keeps its length. The show cannot tell a pause from a long stretch of drawing that never happened.
#pragma once

#include <optional>

#include "platform/clock.h"

namespace vk {

class PauseClock {
public:
    // The show's clock at real time `real` (any steadily rising count, such as a monotonic clock's).
    Nanos show_time(Nanos real) const { return (paused_since_ ? *paused_since_ : real) - paused_total_; }

    bool paused() const { return paused_since_.has_value(); }
    // Both do nothing when the clock already is in that state, so a host may call them for every
    // reason it has to pause (the viewer's key, a minimised window) without counting.
    void pause(Nanos real) {
        if (!paused_since_) paused_since_ = real;
    }
    void go_on(Nanos real) {
        if (!paused_since_) return;
        if (real > *paused_since_) paused_total_ += real - *paused_since_;
        paused_since_.reset();
    }
    // All the time spent paused so far, the pause under way included up to `real`.
    Nanos paused_for(Nanos real) const {
        return paused_total_ + (paused_since_ && real > *paused_since_ ? real - *paused_since_ : 0);
    }

private:
    Nanos paused_total_ = 0;
    std::optional<Nanos> paused_since_;
};

}  // namespace vk
