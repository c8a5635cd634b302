#include "kept/recording_host.h"

#include <algorithm>
#include <cstring>

namespace vk {

namespace {

// Says what the inner host is doing, a wait or a present, for as long as it does it: left before a
// stop passing through is noted, as at a normal return.
class Inside {
public:
    Inside(StopPoint& now, StopPoint what) : now_(now) { now_ = what; }
    ~Inside() { now_ = StopPoint::None; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

private:
    StopPoint& now_;
};

}  // namespace

RecordingHost::RecordingHost(Host& inner) : inner_(inner) {
    record_.start_time_of_day = inner.start_time_of_day();
    record_.refresh = inner.refresh_period();
}

void RecordingHost::note_stop(StopPoint where, ShowEnding ending) {
    // The first stop is the show's: a host may throw again while the show unwinds.
    if (record_.stopped_in != StopPoint::None || where == StopPoint::None) return;
    record_.stopped_in = where;
    record_.ended = ending == ShowEnding::End ? ShowEnding::Quit : ending;
}

void RecordingHost::stopped(StopPoint where) {
    ShowEnding ending = ShowEnding::Quit;
    try {
        throw;
    } catch (const ShowInterrupted& stop) {
        ending = stop.ending;
    } catch (...) {
    }
    note_stop(where, ending);
}

void RecordingHost::stop_here(ShowEnding ending) { note_stop(inside_, ending); }

template <class Wait>
Nanos RecordingHost::keep_wait(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key, Wait&& wait) {
    const std::uint64_t number = ++record_.wait_count;
    const std::size_t before = keys.size();
    const Nanos expected = unkept_wait_end(now, deadline, keys, wake_on_key);
    Nanos returned = 0;
    try {
        const Inside inside(inside_, StopPoint::Wait);
        returned = wait();
    } catch (...) {
        stopped(StopPoint::Wait);
        throw;
    }
    const std::size_t entered = keys.size() > before ? keys.size() - before : 0;
    Nanos end = expected;
    if (returned > expected && returned - expected > kOnTime) end = returned;    // a stall
    else if (returned < expected && entered > 0) end = std::max(now, returned);  // woken by a key
    if (entered > 0 || end != expected) {
        KeptWait kept{number, end, {}};
        for (std::size_t i = before; i < keys.size(); ++i) kept.keys.push_back(keys.peek(i));
        record_.waits.push_back(std::move(kept));
    }
    return end;
}

Nanos RecordingHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    return keep_wait(now, deadline, keys, wake_on_key,
                     [&] { return inner_.wait_until(now, deadline, keys, wake_on_key); });
}

Nanos RecordingHost::pass_time(Nanos now, Nanos deadline, KeyRing& keys) {
    return keep_wait(now, deadline, keys, false, [&] { return inner_.pass_time(now, deadline, keys); });
}

void RecordingHost::present(const Screen& screen, Nanos now) {
    try {
        const Inside inside(inside_, StopPoint::Present);
        inner_.present(screen, now);
    } catch (...) {
        stopped(StopPoint::Present);
        throw;
    }
    ++record_.presents;
    // Hashing is left to the end, and the copy kept of the picture takes only what changed since the last
    // present: the screen's change spans cover every pixel that differs from what was presented, and a
    // present resets them. Only a first picture, or another screen's, is copied whole.
    const bool whole = last_pixels_.empty() || &screen != last_screen_;
    last_pixels_.resize(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight);
    last_screen_ = &screen;
    for (int y = 0; y < Screen::kHeight; ++y) {
        const ColumnSpan span = whole ? ColumnSpan{0, Screen::kWidth - 1} : screen.changed_span(y);
        if (span.empty()) continue;
        std::memcpy(&last_pixels_[static_cast<std::size_t>(y) * Screen::kWidth + static_cast<std::size_t>(span.left)],
                    screen.row(y) + span.left, static_cast<std::size_t>(span.right - span.left + 1));
    }
    last_palette_ = screen.palette();
}

ShowRecord RecordingHost::record() const {
    ShowRecord record = record_;
    if (!last_pixels_.empty()) record.last_picture = picture_hash(last_pixels_.data(), last_palette_);
    return record;
}

}  // namespace vk
