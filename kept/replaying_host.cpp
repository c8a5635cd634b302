/*
 * Replays a record by answering the show's waits from it, while the inner host only passes the
 * time and shows the pictures. Waits and presents are counted as they come, and those counts find
 * the next kept wait and the point where the kept show stopped. Once the viewer presses a key, the
 * counting ends and calls go straight to the inner host.
 */
#include "kept/replaying_host.h"

#include <algorithm>

#include "translation/translation.h"

namespace vk {

ReplayingHost::ReplayingHost(Host& inner, ShowRecord record) : inner_(inner), record_(std::move(record)) {}

void ReplayingHost::astray(std::string why) {
    problem_ = format(tr("the show went astray from the kept show: %s"), why.c_str());
    stop_show({1, problem_, false, ShowEnding::Astray});
}

void ReplayingHost::kept_stop() {
    reached_stop_ = true;
    stop_show({0, tr("the kept show was stopped here"), false, record_.ended});
}

const KeptWait* ReplayingHost::kept_wait(Nanos now) {
    const std::uint64_t wait = ++waits_;
    if (record_.stopped_in == StopPoint::Wait && wait == record_.wait_count) kept_stop();
    if (wait > record_.wait_count) astray(tr("it waits more often than the kept one"));
    // Only waits that differ from the plain outcome are in the record, so next_ moves on only when
    // the numbers agree.
    if (next_ >= record_.waits.size() || record_.waits[next_].wait != wait) return nullptr;
    const KeptWait& kept = record_.waits[next_++];
    if (kept.at < now) astray(format(tr("wait %s would end before it begins"), std::to_string(wait).c_str()));
    return &kept;
}

Nanos ReplayingHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    if (taken_over_) return inner_.wait_until(now, deadline, keys, wake_on_key);
    const KeptWait* kept = kept_wait(now);
    const Nanos end = kept ? kept->at : unkept_wait_end(now, deadline, keys, wake_on_key);
    if (end == kForever) astray(tr("it waits for a key the kept one never had"));
    // The viewer's keys go to a buffer of their own: the first one takes the show over.
    KeyRing viewer;
    // It wakes on a key even if the show's wait would not, so that the viewer can take over at
    // once.
    const Nanos returned = inner_.wait_until(now, end, viewer, true);
    if (!viewer.empty()) {
        taken_over_ = true;
        while (const auto key = viewer.pop()) keys.push(*key);
        return std::max(now, returned);
    }
    if (kept)
        for (const Key& key : kept->keys) keys.push(key);
    // The recorded end is returned, not the inner host's, so lateness there never reaches the
    // show's clock.
    return end;
}

void ReplayingHost::present(const Screen& screen, Nanos now) {
    if (!taken_over_) {
        ++presents_;
        if (record_.stopped_in == StopPoint::Present && waits_ == record_.wait_count &&
            presents_ == record_.presents + 1)
            kept_stop();
    }
    inner_.present(screen, now);
}

}  // namespace vk
