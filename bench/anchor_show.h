// What the two anchor programs of bench/play-cpu share: the whole show played on the headless host, its
// pictures handed over at their times in real time, with the keys the benchmark types into the window
// scripted at the same times. The show's own drawing costs a few hundredths of a second over the run,
// so what an anchor costs is what its way of presenting costs.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "platform/headless_host.h"
#include "platform/key_script.h"
#include "platform/platform.h"
#include "show/show.h"

namespace vk::anchor {

// The keys of bench/play-cpu's whole-show plays: they end the marquee and then the flight.
inline constexpr const char* kScript = "45.5:x 57.5:Esc";

inline Nanos monotonic_now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<Nanos>(t.tv_sec) * kSecond + t.tv_nsec;
}

inline Nanos local_time_of_day() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (static_cast<Nanos>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * kSecond;
}

// Plays the show from now on, calling `present` with each picture once real time has reached the
// picture's time; the screen's change marks say what changed since the picture before. With `seconds`
// (the program's second argument) only that much of the show is played, as a short run does. Returns the
// program's exit status.
inline int play_in_real_time(const char* program, const std::function<void(const Screen&)>& present,
                             const char* script_text = kScript, const char* seconds = nullptr) {
    std::string error;
    const auto script = parse_key_script(script_text, error);
    if (!script) {
        std::fprintf(stderr, "%s: bad key script: %s\n", program, error.c_str());
        return 2;
    }
    const Nanos until = seconds ? static_cast<Nanos>(std::atof(seconds) * kSecond) : kHeadlessRunLimit;
    if (until <= 0) {
        std::fprintf(stderr, "%s: bad length of play: %s\n", program, seconds);
        return 2;
    }
    HeadlessHost host(local_time_of_day(), *script, until);
    const Nanos origin = monotonic_now();
    host.on_present([&](const Screen& screen, Nanos now) {
        const Nanos at = origin + now;
        const timespec until{static_cast<time_t>(at / kSecond), static_cast<long>(at % kSecond)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {}
        present(screen);
    });
    const ShowEnd end = run_show(host);
    // A short run ends at its limit, as it should.
    if (seconds && end.exit_status == 3) return 0;
    if (end.exit_status != 0) std::fprintf(stderr, "%s: the show stopped early\n", program);
    return end.exit_status;
}

}  // namespace vk::anchor
