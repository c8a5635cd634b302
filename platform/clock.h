// Time as the show sees it: an exact count of nanoseconds, and the PC's time-of-day clock that advances
// in ticks of 1/18.2 s and starts again from 0 at midnight.
#pragma once

#include <cstdint>

namespace vk {

using Nanos = std::int64_t;
inline constexpr Nanos kSecond = 1'000'000'000;
inline constexpr Nanos kDay = 86'400 * kSecond;
inline constexpr Nanos kForever = INT64_MAX;
// Where a run starts when nobody says otherwise: the renderer, the tests and the icons are played at noon.
inline constexpr Nanos kNoon = 12 * 3600 * kSecond;

// Ticks since midnight at a time of day given in nanoseconds since some midnight (any day).
std::int64_t tick_of(Nanos time_of_day);
// Seconds since midnight as a single, stepped to whole ticks.
float timer_value(Nanos time_of_day);
// The earliest time of day, later than `time_of_day`, at which the tick changes.
Nanos next_tick_time(Nanos time_of_day);
// Length of `ticks` clock ticks.
Nanos ticks_duration(float ticks);

}  // namespace vk
