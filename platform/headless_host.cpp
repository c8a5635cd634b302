#include "platform/headless_host.h"

#include <algorithm>
#include "platform/translation.h"

namespace vk {

HeadlessHost::HeadlessHost(Nanos start_time_of_day, std::vector<ScriptedKey> script, Nanos until)
    : start_time_of_day_(start_time_of_day), script_(std::move(script)), until_(until) {
    std::stable_sort(script_.begin(), script_.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at < b.at; });
}

HeadlessHost::HeadlessHost(ShowRecord kept, Nanos until)
    : start_time_of_day_(kept.start_time_of_day), until_(until), refresh_(kept.refresh), kept_(std::move(kept)) {}

Nanos HeadlessHost::replay_wait(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    if (now > until_) throw ShowInterrupted{3, "time limit reached"};
    const KeptWait* kept = nullptr;
    try {
        kept = kept_wait_for(*kept_, next_kept_, ++waits_, now);
    } catch (const ShowInterrupted& stop) {
        if (stop.exit_status == 0) kept_stopped_ = true;
        if (stop.exit_status != 0) replay_problem_ = stop.reason;
        throw;
    }
    const Nanos end = kept ? kept->at : unkept_wait_end(now, deadline, keys, wake_on_key);
    if (end == kForever) {
        replay_problem_ = tr("the show went astray from the kept show: it waits for a key the kept one never had");
        throw ShowInterrupted{1, replay_problem_};
    }
    if (end > until_) throw ShowInterrupted{3, "time limit reached"};
    if (kept) {
        for (const Key& key : kept->keys)
            if (!keys.push(key)) dropped_.push_back({end, key});
    }
    return end;
}

void HeadlessHost::deliver_until(Nanos time, KeyRing& keys) {
    for (; next_key_ < script_.size() && script_[next_key_].at <= time; ++next_key_) {
        if (!keys.push(script_[next_key_].key)) dropped_.push_back(script_[next_key_]);
    }
}

Nanos HeadlessHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    if (kept_) return replay_wait(now, deadline, keys, wake_on_key);
    if (now > until_) throw ShowInterrupted{3, "time limit reached"};
    deliver_until(now, keys);
    Nanos end = std::max(now, deadline);
    if (wake_on_key && keys.empty() && next_key_ < script_.size()) end = std::min(end, script_[next_key_].at);
    if (wake_on_key && !keys.empty()) end = now;
    // Without a time limit, a wait for a key the script will never give would run the clock to its end.
    if (wake_on_key && keys.empty() && next_key_ == script_.size() && end == kForever)
        throw ShowInterrupted{3, "waiting for a key after the last scripted key"};
    if (end > until_) throw ShowInterrupted{3, "time limit reached"};
    deliver_until(end, keys);
    return end;
}

void HeadlessHost::present(const Screen& screen, Nanos now) {
    ++presents_;
    if (observer_) observer_(screen, now);
}

}  // namespace vk
