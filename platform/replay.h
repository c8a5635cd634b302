// A kept show: everything a host decided while the show played, so the same show can be played again
// exactly, on any host. The show itself is deterministic; what varies between runs is only what the host
// hands it: the time of day at its start (which also seeds it), the display's refresh period, and what
// each wait on the host returned, with the keys that entered the keyboard buffer during it. A run's waits
// are numbered from 1 in the order the show makes them; only the waits whose outcome a headless host
// could not have guessed are kept:
//   - a wait during which keys entered the buffer, with the keys and the time the wait returned;
//   - a wait that returned later than its deadline (a stall: a stopped process, a suspended laptop).
// Any other wait returns what the headless host's would: its deadline, or at once when it may wake on a
// key and one is already waiting.
//
// The file is JSON (ShowRecord's fields, times in nanoseconds on the show's clock):
//   {"format": "vorkandelita show", "version": 1, "start": 45296000000000, "seed": 45295.96,
//    "refresh": 16666666, "waits": [{"wait": 12, "at": 2000000000, "keys": ["Esc"]}, ...],
//    "finished": true, "wait_count": 31234, "presents": 2750, "last_picture": "0123456789abcdef"}
// "finished" is false when the show was stopped before its end (the window was closed); its replay then
// stops at the same wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace vk {

struct KeptWait {
    std::uint64_t wait = 0;  // its number in the run, from 1
    Nanos at = 0;            // what it returned
    std::vector<Key> keys;   // what entered the buffer during it, in order
    friend bool operator==(const KeptWait&, const KeptWait&) = default;
};

struct ShowRecord {
    static constexpr int kVersion = 1;
    // A larger file is no show of ours: a long show with a key every frame stays far below it.
    static constexpr std::size_t kLargestFile = 4 << 20;

    Nanos start_time_of_day = 0;
    Nanos refresh = 0;
    std::vector<KeptWait> waits;
    bool finished = false;
    std::uint64_t wait_count = 0;  // every wait of the run, the last one included
    std::uint64_t presents = 0;
    std::uint64_t last_picture = 0;  // picture_hash of the last presented picture; 0 when none was
    friend bool operator==(const ShowRecord&, const ShowRecord&) = default;
};

// 64-bit FNV-1a of a picture's pixels, row by row, then its palette's components.
std::uint64_t picture_hash(const Screen& screen);
// The seed the kept show drew its numbers from: the show seeds from the clock as it reads it first, at the
// end of its first wait.
float seed_of(const ShowRecord& record);

std::string show_record_json(const ShowRecord& record);
// Reads a whole file's text; nothing, with `error` saying what is wrong and where, unless all of it is a
// show record of this version that a host could have written.
std::optional<ShowRecord> parse_show_record(std::string_view text, std::string& error);
// Reads the file at `path` (at most kLargestFile bytes), or the link when `path` is one (is_show_link).
// Errors name the file.
std::optional<ShowRecord> read_show_record(const std::string& path, std::string& error);

// The same record as the fragment of a link, "show=1.<fields>", short and of URL-safe characters only:
// numbers in base 36, each kept wait as the step from the one before it. The link holds no seed (the
// start gives it) and no more than the file.
std::string show_record_link(const ShowRecord& record);
// Reads a link's fragment: "show=1...", or a whole address with "#show=1..." in it. Nothing, with `error`
// saying what is wrong, unless all of it is a show record of this version.
std::optional<ShowRecord> parse_show_link(std::string_view text, std::string& error);
// Whether `text` is a link (or a fragment) rather than a file's name.
bool is_show_link(std::string_view text);
// The longest link read: far more than any show's keys need.
inline constexpr std::size_t kLongestLink = 256 << 10;

// What a headless host's wait returns when nothing was kept for it.
inline Nanos unkept_wait_end(Nanos now, Nanos deadline, const KeyRing& keys, bool wake_on_key) {
    if (wake_on_key && !keys.empty()) return now;
    return deadline > now ? deadline : now;
}

// Keeps the show that plays on another host. It also makes that host's clock the show's own: a wait that
// ends within `kOnTime` of what a headless host would return counts as ending then, so the show's clock
// moves only by its deadlines, its keys and real stalls, each of which is kept.
class RecordingHost final : public Host {
public:
    static constexpr Nanos kOnTime = 8'000'000;

    explicit RecordingHost(Host& inner);

    Nanos start_time_of_day() const override { return record_.start_time_of_day; }
    Nanos refresh_period() const override { return record_.refresh; }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override;
    // Kept as the wait without a key it stands for, while the inner host may still gather the time it
    // passes into one sleep.
    Nanos pass_time(Nanos now, Nanos deadline, KeyRing& keys) override;
    void present(const Screen& screen, Nanos now) override;
    void scene_begins(std::string_view scene) override { inner_.scene_begins(scene); }

    // The show kept so far: finished unless a wait of the host stopped it.
    ShowRecord record() const;

private:
    // Keeps one wait of the show, which `wait` carries out on the inner host.
    template <class Wait>
    Nanos keep_wait(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key, Wait&& wait);

    Host& inner_;
    ShowRecord record_;
    bool stopped_ = false;
    std::vector<std::uint8_t> last_pixels_;
    Palette last_palette_{};
};

// Plays a kept show on a host that shows it in real time (the window): the show's clock and keys come
// from the record while the inner host lets the time pass. The viewer's first key of the show ends the
// replay: from that wait on, the inner host's waits and keys are the show's, and the run is a show of its
// own. A record that runs out (or a show that goes astray from it) ends the run.
class ReplayingHost final : public Host {
public:
    ReplayingHost(Host& inner, ShowRecord record);

    Nanos start_time_of_day() const override { return record_.start_time_of_day; }
    Nanos refresh_period() const override { return record_.refresh; }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override;
    void present(const Screen& screen, Nanos now) override { inner_.present(screen, now); }
    void scene_begins(std::string_view scene) override { inner_.scene_begins(scene); }

    bool replaying() const { return !taken_over_; }
    // Why the replay stopped before the show's end, if it went astray from the record.
    const std::string& problem() const { return problem_; }

private:
    Host& inner_;
    ShowRecord record_;
    std::size_t next_ = 0;
    std::uint64_t waits_ = 0;
    bool taken_over_ = false;
    std::string problem_;
};

// Where a kept wait of `record` meets the run: the kept outcome of wait number `wait`, or nothing when it
// returns unkept. Throws ShowInterrupted when the record's run stopped at this wait, or when the kept
// outcome cannot belong to it (the show went astray from the record).
const KeptWait* kept_wait_for(const ShowRecord& record, std::size_t& next, std::uint64_t wait, Nanos now);

}  // namespace vk
