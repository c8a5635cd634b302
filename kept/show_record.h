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
//   {"format": "vorkandelita show", "version": 2, "start": 45296000000000, "seed": 45295.96,
//    "refresh": 16666666, "waits": [{"wait": 12, "at": 2000000000, "keys": ["Esc"]}, ...],
//    "ended": "quit", "stopped_in": "present", "wait_count": 31234, "presents": 2750,
//    "last_picture": "0123456789abcdef"}
// "ended" says how the show came to its end ("end" when it ran to its last picture); a show stopped
// before that was stopped in its last wait (wait_count) or in the present after its last picture
// (presents + 1, before that picture was shown), and its replay stops at the same point. Version 1 files,
// which said only "finished": true or false, are read as well: false was a stop in the last wait.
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

// Where a show that did not run to its end was stopped.
enum class StopPoint {
    None,     // it was not: it ran to its end
    Wait,     // in its last wait, number wait_count
    Present,  // in present number presents + 1, which never showed its picture
};

// The words the file uses for an ending ("end", "quit", "closed", "window lost", "signal", "new show",
// "limit", "astray") and for a stop point ("none", "wait", "present"); nothing for a word of neither.
std::string_view ending_word(ShowEnding ending);
std::optional<ShowEnding> ending_named(std::string_view word);
std::string_view stop_point_word(StopPoint point);
std::optional<StopPoint> stop_point_named(std::string_view word);

struct ShowRecord {
    static constexpr int kVersion = 2;
    // A larger file is no show of ours: a long show with a key every frame stays far below it.
    static constexpr std::size_t kLargestFile = 4 << 20;

    Nanos start_time_of_day = 0;
    Nanos refresh = 0;
    std::vector<KeptWait> waits;
    ShowEnding ended = ShowEnding::End;
    StopPoint stopped_in = StopPoint::None;
    std::uint64_t wait_count = 0;  // every wait of the run, the last one included
    std::uint64_t presents = 0;
    std::uint64_t last_picture = 0;  // picture_hash of the last presented picture; 0 when none was
    bool finished() const { return ended == ShowEnding::End; }
    friend bool operator==(const ShowRecord&, const ShowRecord&) = default;
};

// What makes `record` one that no host could have written (a kept wait after the last wait, a stop
// point that does not fit its ending), or nothing.
std::string record_fault(const ShowRecord& record);

// The latest time a kept wait may return: the latest a run's --until or --snap can reach, so that every
// moment of a kept show can be reached by its replay, and no kept wait leaves a replay waiting for ever.
inline constexpr Nanos kLatestKeptTime = 10'000'000 * kSecond;

// 64-bit FNV-1a of a picture's pixels, row by row, then its palette's components.
std::uint64_t picture_hash(const Screen& screen);
// The same of a picture kept apart from a screen: Screen::kWidth attribute bytes a row, and its palette.
std::uint64_t picture_hash(const std::uint8_t* pixels, const Palette& palette);
// The seed the kept show drew its numbers from: the show seeds from the clock as it reads it first, at the
// end of its first wait.
float seed_of(const ShowRecord& record);
// The low `digits` hexadecimal digits of `value`, lower case, leading zeros kept (by hand rather than
// by snprintf, which would bring the C library's whole printf to the page).
std::string lower_hex(std::uint64_t value, std::size_t digits);
// A picture's hash as the kept show writes it: 16 lower-case hexadecimal digits.
inline std::string hex64(std::uint64_t value) { return lower_hex(value, 16); }
// A seed as printf's "%.9g" writes it (nine significant digits, no trailing zeros), for a seed of 0 or
// 0.001 up to a day's timer (a kept show's file gives it so), by hand: the C library's printf would be
// most of the page's C library.
std::string seed_text(float seed);

// What a headless host's wait returns when nothing was kept for it.
inline Nanos unkept_wait_end(Nanos now, Nanos deadline, const KeyRing& keys, bool wake_on_key) {
    if (wake_on_key && !keys.empty()) return now;
    return deadline > now ? deadline : now;
}

}  // namespace vk
