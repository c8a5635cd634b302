// Parses a fuzzed command line of the renderer, and each of its words as a time, and checks what must hold
// whatever a user types:
//   - a command line that is refused says why;
//   - one that is taken is within its limits: the start a time of day, a finite seed, the snapshot times
//     ascending, whole microseconds and each its own file name, --until and every key within 0 .. 10^7 s,
//     the scale 1 to 4 and only with a video, whose name has a container;
//   - a time that is taken is within 0 .. 10^7 s, and the seconds the messages give for it are taken as
//     the same time again.
// Memory safety is AddressSanitizer's part; the build adds it.
//
// Input: the arguments after the program's name, one to a line ("\n" ends each; the last may lack it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/key_script.h"
#include "tools/render_options.h"
#include "tools/video.h"

namespace {

using vk::kSecond;
using vk::Nanos;

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "render_options_fuzzer: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

constexpr Nanos kLongest = 10'000'000 * kSecond;
constexpr Nanos kMicrosecond = kSecond / 1'000'000;
constexpr Nanos kDay = 24 * 3600 * kSecond;

// The times pass through a double: below 2^20 s (12 days, far beyond any run) it holds them to well
// under half a nanosecond, so they come back exact; up to 10^7 s, to a few nanoseconds.
Nanos tolerance(Nanos t) { return t < (Nanos{1} << 20) * kSecond ? 0 : 4; }

void check_time(const std::string& word) {
    const auto t = vk::parse_script_time(word);
    if (!t) return;
    if (*t < 0 || *t > kLongest) fail("a time beyond 0 .. 10^7 s was taken", word);
    const std::string said = vk::seconds_text(*t);
    const auto again = vk::parse_script_time(said);
    if (!again || std::llabs(*again - *t) > tolerance(*t)) fail("a time as the messages say it is another time", word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        args.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    for (const auto& word : args) check_time(word);

    std::string error;
    const auto options = vk::parse_render_options(args, error);
    if (!options) {
        if (error.empty()) fail("refused without a reason", text);
        return 0;
    }
    if (options->start < 0 || options->start >= kDay) fail("a start outside the day was taken", text);
    if (options->seed && !std::isfinite(*options->seed)) fail("a seed that is not finite was taken", text);
    std::set<std::string> names;
    for (std::size_t i = 0; i < options->snaps.size(); ++i) {
        const Nanos t = options->snaps[i];
        if (t < 0 || t > kLongest + kMicrosecond) fail("a snapshot time beyond the limits was taken", text);
        if (t % kMicrosecond != 0) fail("a snapshot time is not whole microseconds", text);
        if (i > 0 && t <= options->snaps[i - 1]) fail("the snapshot times are not ascending", text);
        if (!names.insert(vk::snapshot_name(t)).second) fail("two snapshots have one file name", text);
    }
    if (options->until && (*options->until < 0 || *options->until > kLongest)) fail("an --until beyond the limits", text);
    for (const auto& k : options->keys) {
        if (k.at < 0 || k.at > kLongest) fail("a key time beyond the limits was taken", text);
    }
    if (options->scale < 1 || options->scale > vk::kMaxVideoScale) fail("a scale beyond 1 .. 4 was taken", text);
    if (options->scale != 1 && !options->video) fail("a scale without a video was taken", text);
    if (options->video && !vk::container_for(*options->video)) fail("a video without a container was taken", text);
    if (options->out && options->out->empty()) fail("an empty --out was taken", text);
    return 0;
}
