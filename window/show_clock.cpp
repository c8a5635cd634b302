/*
 * Paces the show against the host's real time. Timed passes and waits that no key ends go through
 * run_to, which lets the clock run ahead within a limit; sleep_until then pays off the whole lead
 * at once. Sleeps are made of host looks, and a pause taken in one is held before the wait
 * returns.
 */
#include "window/show_clock.h"

#include <algorithm>

namespace vk {

void ShowClock::restart(bool paused) {
    origin_ = host_.real_time();
    begun_ = false;
    pause_clock_ = PauseClock{};
    if (paused) pause_clock_.pause(0);
    // A full second before zero, so the first zero-length wait is not held back by kBusyLookEvery.
    last_look_ = -kSecond;
}

void ShowClock::begin_at_first_call() {
    if (begun_) return;
    origin_ = host_.real_time();
    begun_ = true;
}

Nanos ShowClock::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    if (!wake_on_key) return run_to(deadline, deadline == now ? kKeysLag : 0, keys);
    for (;;) {
        host_.between_looks();
        const Nanos real = show_now();
        if (!keys.empty()) return std::max(now, real);
        const bool due = real >= deadline;
        if (due && raw_now() - last_look_ < kBusyLookEvery) return std::max(now, real);
        host_.look(due ? 0 : deadline - real, keys);
        hold_while_paused(keys);
        if (due) return std::max(now, show_now());
    }
}

void ShowClock::before_present(Nanos now, KeyRing& keys) {
    if (now - show_now() > kEarlyPresent) sleep_until(now, keys);
}

Nanos ShowClock::run_to(Nanos deadline, Nanos ahead, KeyRing& keys) {
    host_.between_looks();
    const Nanos real = show_now();
    // With `ahead` at 35 ms, a deadline 30 ms off returns without sleeping, while one 40 ms off
    // sleeps the full 40, not just 5.
    if (deadline - real > ahead) sleep_until(deadline, keys);
    else if (raw_now() - last_look_ >= kBusyLookEvery) host_.look(0, keys);
    hold_while_paused(keys);
    return std::max(deadline, show_now());
}

void ShowClock::sleep_until(Nanos deadline, KeyRing& keys) {
    for (Nanos real = show_now(); real < deadline; real = show_now()) {
        host_.between_looks();
        host_.look(deadline - real, keys);
        hold_while_paused(keys);
    }
}

void ShowClock::hold_while_paused(KeyRing& keys) {
    while (pause_clock_.paused()) {
        host_.between_looks();
        host_.look(kLongestSleep, keys);
    }
}

}  // namespace vk
