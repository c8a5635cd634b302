#include "platform/clock.h"

#include <cmath>

namespace vk {

namespace {
// 18.2 ticks a second, kept as a ratio of integers so that every conversion is exact.
constexpr std::int64_t kTicksPerTenSeconds = 182;
constexpr Nanos kTenSeconds = 10 * kSecond;

Nanos day_part(Nanos time_of_day) {
    const Nanos t = time_of_day % kDay;
    return t < 0 ? t + kDay : t;
}

// The first nanosecond of tick `tick` within a day.
Nanos tick_start(std::int64_t tick) { return (tick * kTenSeconds + kTicksPerTenSeconds - 1) / kTicksPerTenSeconds; }
}  // namespace

std::int64_t tick_of(Nanos time_of_day) { return day_part(time_of_day) * kTicksPerTenSeconds / kTenSeconds; }

float timer_value(Nanos time_of_day) {
    return static_cast<float>(static_cast<double>(tick_of(time_of_day)) * 10.0 / kTicksPerTenSeconds);
}

Nanos next_tick_time(Nanos time_of_day) {
    const Nanos day_start = time_of_day - day_part(time_of_day);
    return day_start + tick_start(tick_of(time_of_day) + 1);
}

Nanos ticks_duration(float ticks) {
    if (!(ticks > 0)) return 0;
    return static_cast<Nanos>(std::ceil(static_cast<double>(ticks) * kTenSeconds / kTicksPerTenSeconds));
}

}  // namespace vk
