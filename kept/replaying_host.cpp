#include "kept/replaying_host.h"

#include <algorithm>

namespace vk {

// ---- Playing a kept show.

const KeptWait* kept_wait_for(const ShowRecord& record, std::size_t& next, std::uint64_t wait, Nanos now) {
    if (!record.finished && wait >= record.wait_count) throw ShowInterrupted{0, "the kept show was stopped here"};
    if (record.finished && wait > record.wait_count)
        throw ShowInterrupted{1, "the show went astray from the kept show: it waits more often than the kept one"};
    if (next >= record.waits.size() || record.waits[next].wait != wait) return nullptr;
    const KeptWait& kept = record.waits[next++];
    if (kept.at < now)
        throw ShowInterrupted{
            1, "the show went astray from the kept show: wait " + std::to_string(wait) + " would end before it begins"};
    return &kept;
}

bool kept_stop_at_present(const ShowRecord& record, std::uint64_t waits, std::uint64_t presents) {
    return !record.finished && waits + 1 == record.wait_count && presents == record.presents;
}

void ReplayingHost::present(const Screen& screen, Nanos now) {
    if (!taken_over_ && kept_stop_at_present(record_, waits_, presents_))
        throw ShowInterrupted{0, "the kept show was stopped here"};
    ++presents_;
    inner_.present(screen, now);
}

ReplayingHost::ReplayingHost(Host& inner, ShowRecord record) : inner_(inner), record_(std::move(record)) {}

Nanos ReplayingHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    if (taken_over_) return inner_.wait_until(now, deadline, keys, wake_on_key);
    const KeptWait* kept = nullptr;
    try {
        kept = kept_wait_for(record_, next_, ++waits_, now);
    } catch (const ShowInterrupted& stop) {
        if (stop.exit_status != 0) problem_ = stop.reason;
        throw;
    }
    const Nanos end = kept ? kept->at : unkept_wait_end(now, deadline, keys, wake_on_key);
    if (end == kForever) {
        problem_ = "the show went astray from the kept show: it waits for a key the kept one never had";
        throw ShowInterrupted{1, problem_};
    }
    // The viewer's keys go to a buffer of their own: the first one takes the show over.
    KeyRing viewer;
    const Nanos returned = inner_.wait_until(now, end, viewer, true);
    if (!viewer.empty()) {
        taken_over_ = true;
        while (const auto key = viewer.pop()) keys.push(*key);
        return std::max(now, returned);
    }
    if (kept)
        for (const Key& key : kept->keys) keys.push(key);
    return end;
}

}  // namespace vk
