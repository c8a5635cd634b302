/*
 * Plays scripted keys on a clock that jumps: a wait returns its end time at once instead of
 * sleeping. The constructor sorts the script, then wait_until moves due keys into the caller's
 * ring through deliver_until, whose index only goes forward. A wait past the limit throws
 * ShowInterrupted.
 */
#include "platform/headless_host.h"

#include <algorithm>
#include "translation/translation.h"

namespace vk {

HeadlessHost::HeadlessHost(Nanos start_time_of_day, std::vector<ScriptedKey> script, Nanos until)
    : start_time_of_day_(start_time_of_day), script_(std::move(script)), until_(until) {
    // Stable, so keys with equal times are typed in script order.
    std::stable_sort(script_.begin(), script_.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at < b.at; });
}

void HeadlessHost::deliver_until(Nanos time, KeyRing& keys) {
    for (; next_key_ < script_.size() && script_[next_key_].at <= time; ++next_key_) {
        if (!keys.push(script_[next_key_].key)) dropped_.push_back(script_[next_key_]);
    }
}

Nanos HeadlessHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    if (now > until_) throw ShowInterrupted{3, "time limit reached", false, ShowEnding::Limit};
    deliver_until(now, keys);
    Nanos end = std::max(now, deadline);
    // Keys due by now were delivered above, so this cannot move end before now: from 2 s with
    // deadline 5 s and a key at 3 s, it returns 3 s.
    if (wake_on_key && keys.empty() && next_key_ < script_.size()) end = std::min(end, script_[next_key_].at);
    if (wake_on_key && !keys.empty()) end = now;
    // Without a time limit, a wait for a key the script will never give would run the clock to its end.
    if (wake_on_key && keys.empty() && next_key_ == script_.size() && end == kForever)
        throw ShowInterrupted{3, "waiting for a key after the last scripted key", false, ShowEnding::Limit};
    if (end > until_) throw ShowInterrupted{3, "time limit reached", false, ShowEnding::Limit};
    deliver_until(end, keys);
    return end;
}

void HeadlessHost::present(const Screen& screen, Nanos now) {
    ++presents_;
    if (observer_) observer_(screen, now);
}

}  // namespace vk
