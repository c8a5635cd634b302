// What a wait of the window host sleeps on: the stop signals' descriptor and the display connection's,
// held in one epoll set from one sleep to the next. A ppoll puts the caller on each descriptor's wait
// queue and takes it off again at every sleep; the set stays registered, so a sleep costs about what a
// plain timed sleep does (by hand, 2,000 sleeps of 2 ms: 12 to 13 us of CPU each, against 15 to 15.5 us
// for a ppoll on the two). Where the kernel has no epoll_pwait2 (Linux before 5.11), it sleeps in ppoll,
// as nanosecond deadlines need.
#pragma once

#include "platform/clock.h"

namespace vk {

class WakeSet {
public:
    // `display` is -1 when there is no connection to sleep on.
    WakeSet(int stop, int display);
    ~WakeSet();
    WakeSet(const WakeSet&) = delete;
    WakeSet& operator=(const WakeSet&) = delete;

    struct Woken {
        bool stop = false;            // the stop descriptor is readable
        bool display = false;         // the display descriptor has anything: readable, or closed
        bool display_readable = false;
        bool display_closed = false;  // hung up or failed
    };
    // Sleeps up to `length` nanoseconds (0: only looks) until a descriptor has something; the display
    // only when `with_display` (else it is neither woken for nor reported).
    Woken sleep(Nanos length, bool with_display);

private:
    Woken sleep_in_ppoll(Nanos length, bool with_display) const;

    int stop_;
    int display_;
    int epoll_ = -1;  // -1: ppoll instead
};

}  // namespace vk
