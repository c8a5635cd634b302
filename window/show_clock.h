// The show's clock on a host that plays in real time: the pacing of every wait, present and timed pass,
// the pause, and the first call, apart from any window. It is handed the host's real-time clock and its
// one way to wait (a wake-up that sleeps until something comes, taking what came), so it runs against
// a fake clock as well as against the display.
//
// The show's clock reads 0 at the show's first call, stands still while paused (PauseClock), and may
// run a little ahead of real time where the show cannot tell: the clock sleeps only before a picture is
// due, at a poll of the keys that would otherwise come too late, or once it is far ahead, so a frame of
// the flight costs one sleep, not one per drawing call and wait. A late or stalled host (a loaded
// machine, a stopped process) is never caught up by running fast: the show's clock simply reads the
// real time it finds.
#pragma once

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/pause_clock.h"

namespace vk {

// What the show's clock needs of its host.
class ShowClockHost {
public:
    virtual ~ShowClockHost() = default;
    // Real time, steadily rising, from any origin.
    virtual Nanos real_time() const = 0;
    // One wake-up: sleeps up to `length` (0: only looks) until something comes, and takes what came
    // (keys into `keys`; a pause, a close, a signal as the host has them). It calls ShowClock::looked
    // once it has woken.
    virtual void look(Nanos length, KeyRing& keys) = 0;
    // Before each wake-up of a wait: whatever the host does at its own times (a title's message ending).
    virtual void between_looks() = 0;
};

class ShowClock {
public:
    // How far the show's clock may run ahead of real time at a poll of the keys, so a key comes at most
    // this late: about two refreshes of the display, too little to notice.
    static constexpr Nanos kKeysLag = 35'000'000;
    // How far a timed wait that no key ends may leave the clock ahead of real time before it sleeps.
    static constexpr Nanos kTimedWaitAhead = 250'000'000;
    // How much before its time a picture may be shown: far less than the display's refresh, so nobody
    // can see it, and it spares the sleep of a few hundred microseconds a text or a frame would need.
    static constexpr Nanos kEarlyPresent = 4'000'000;
    // While the show draws without waiting, its zero-length waits look for events at most this often.
    static constexpr Nanos kBusyLookEvery = 4'000'000;
    // The longest one wake-up sleeps, so input that reaches the host other than through what it sleeps
    // on is still taken; a pause looks this often.
    static constexpr Nanos kLongestSleep = 250'000'000;

    explicit ShowClock(ShowClockHost& host) : host_(host) {}
    ShowClock(const ShowClock&) = delete;
    ShowClock& operator=(const ShowClock&) = delete;

    // A new show's clock: 0 from now until the first call sets it to 0 again; paused at once when
    // `paused` (a hidden window), with no look taken yet.
    void restart(bool paused);
    // The show's clock reads 0 at the show's first call, not when the window began to open: the time a
    // slow start takes (a loaded machine, a sanitizer's build) is no part of the show, and would shift
    // every moment of it against a headless run of the same seed.
    void begin_at_first_call();

    // Real time since the show began, and the show's clock: real time less the time spent paused.
    Nanos raw_now() const { return host_.real_time() - origin_; }
    Nanos show_now() const { return pause_clock_.show_time(raw_now()); }

    bool paused() const { return pause_clock_.paused(); }
    // Both do nothing when the clock already is in that state.
    void pause() { pause_clock_.pause(raw_now()); }
    void go_on() { pause_clock_.go_on(raw_now()); }
    // The host woke from a look: zero-length waits look again only kBusyLookEvery after it.
    void looked() { last_look_ = raw_now(); }

    // Host::wait_until: at a poll of the keys (deadline == now, no waking on a key) the clock may stand
    // up to kKeysLag ahead of real time: the keys typed meanwhile come at the next poll. Beyond that it
    // sleeps, all the way to the show's time. Waking on a key, it returns at the first key there is.
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key);
    // Host::pass_time: where the show can tell nothing of real time, the clock runs on up to
    // kTimedWaitAhead ahead of real time before it sleeps; so the pace charges, short waits and presents
    // between two polls add up into one sleep, at the poll or at the picture that needs it.
    Nanos pass_time(Nanos deadline, KeyRing& keys) { return run_to(deadline, kTimedWaitAhead, keys); }
    // Before the picture of the show's time `now` is shown: one that would come more than kEarlyPresent
    // before that waits for it, so the viewer sees each picture at its time while the clock runs ahead.
    void before_present(Nanos now, KeyRing& keys);

private:
    // The clock goes to `deadline`; sleeps until real time reaches it when that is more than `ahead`
    // away, else only looks (at most every kBusyLookEvery). A pause taken meanwhile is held here.
    Nanos run_to(Nanos deadline, Nanos ahead, KeyRing& keys);
    // Sleeps, looking, until the show's clock reaches `deadline` in real time; while paused, that clock
    // stands still, so the sleep lasts as long as the pause too.
    void sleep_until(Nanos deadline, KeyRing& keys);
    // Inside a wait, the show stands still for as long as the pause lasts.
    void hold_while_paused(KeyRing& keys);

    ShowClockHost& host_;
    Nanos origin_ = 0;
    bool begun_ = false;
    PauseClock pause_clock_;
    Nanos last_look_ = -kSecond;
};

}  // namespace vk
