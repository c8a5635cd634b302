/*
 * Turns the renderer's argument strings into a checked RenderOptions or into one message saying
 * what is wrong, and builds the usage text and the snapshot names. parse_render_options walks the
 * arguments and hands each value to take_value, which passes what it does not handle on to
 * take_timing_value; the results gather in one OptionsBeingRead. An empty error string means
 * success along this chain, and the first message ends the walk. Rules that span several options
 * wait for check_together, since options may come in any order and a conflict shows only after the
 * last one.
 */
#include "tools/render_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "platform/key_names.h"
#include "tools/video.h"
#include "translation/translation.h"

namespace vk {

namespace {

constexpr Nanos kMicrosecond = kSecond / 1'000'000;

// Callers pass a min of at least 1, because all_of holds for an empty string. The digits are
// compared directly, so signs, blanks and other scripts' digits fail whatever the locale.
bool all_digits(const std::string& s, std::size_t min, std::size_t max) {
    return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), [](unsigned char c) {
               return c >= '0' && c <= '9';
           });
}

// HH:MM:SS or HH:MM:SS.cc, one or two digits of hours, each field within its range.
std::optional<Nanos> parse_time_of_day(const std::string& text) {
    // Without a colon, first + 1 wraps to 0 and the second search finds nothing either, so both
    // can be tested together afterwards.
    const auto first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    const std::string hours = text.substr(0, first), minutes = text.substr(first + 1, second - first - 1);
    std::string seconds = text.substr(second + 1), hundredths;
    if (const auto dot = seconds.find('.'); dot != std::string::npos) {
        hundredths = seconds.substr(dot + 1);
        seconds = seconds.substr(0, dot);
        // A dot must be followed by something: "12:00:00." is refused here, since an empty
        // fraction would later pass for no fraction at all.
        if (!all_digits(hundredths, 1, 2)) return std::nullopt;
        // One digit means tenths: ".5" becomes "50" hundredths, not 5.
        if (hundredths.size() == 1) hundredths += '0';
    }
    // This must come before std::stol, which throws on text without a number and accepts signs and
    // leading blanks. A third colon ends up in the seconds and fails here too.
    if (!all_digits(hours, 1, 2) || !all_digits(minutes, 2, 2) || !all_digits(seconds, 2, 2)) return std::nullopt;
    const long h = std::stol(hours), m = std::stol(minutes), s = std::stol(seconds);
    const long cs = hundredths.empty() ? 0 : std::stol(hundredths);
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    // For 12:00:00.5 this gives 43200 whole seconds plus 50 hundredths. The largest result is
    // 23:59:59.99, so the time stays within one day.
    return ((h * 60 + m) * 60 + s) * kSecond + cs * (kSecond / 100);
}

// The show's seed is a single-precision number, any finite one: the number given, rounded to the nearest
// single. A number too small for a normal single rounds to a subnormal one or to zero, which is a seed like
// any other (std::stof refuses those as out of range); one beyond the largest single has no nearest one.
std::optional<float> parse_seed(const std::string& text) {
    // strtof skips leading blanks by itself, so they are refused beforehand. The empty text needs
    // its own test: strtof would return 0 with `end` at the start, which is also the text's end,
    // and pass the check below.
    if (text.empty() || text.find_first_of(" \t\n\v\f\r") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const float seed = std::strtof(text.c_str(), &end);
    // The number must use up the whole text, so "12x" fails. The finite test refuses "inf" and
    // "nan" as well as "1e39", which strtof turns into infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(seed)) return std::nullopt;
    return seed;
}


}  // namespace

std::string seconds_text(Nanos t) {
    // Whole nanoseconds, with the trailing zeros of the fraction left off.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld.%09lld", static_cast<long long>(t / kSecond),
                  static_cast<long long>(t % kSecond));
    // The trimming stops at the point, so zeros of the whole part survive: "80.500000000" becomes
    // "80.5", and "20.000000000" becomes "20." and then "20".
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string snapshot_name(Nanos t) {
    // Anything below a microsecond is cut off, not rounded. Snapshot times reach here already
    // rounded by take_snap_times, so their names lose nothing.
    const long long us = static_cast<long long>(t / kMicrosecond);
    char buffer[48];
    // Six digits are used only between whole milliseconds, so one time never has two spellings:
    // 20000250 us gives "frame-0020.000250.png", 20000000 us "frame-0020.000.png". The four digits
    // of seconds are a minimum; from 10000 s on the name grows.
    if (us % 1000 == 0) std::snprintf(buffer, sizeof buffer, "frame-%04lld.%03lld.png", us / 1'000'000, us / 1000 % 1000);
    else std::snprintf(buffer, sizeof buffer, "frame-%04lld.%06lld.png", us / 1'000'000, us % 1'000'000);
    return buffer;
}

std::string render_usage() {
    // The key names, wrapped under the option's text.
    std::string keys, line;
    for (const auto& name : named_keys()) {
        // The comma keeps both steps under the if: the full line moves to `keys`, then starts
        // again empty. The blanks after the line break match the column where the option texts
        // start in the usage below.
        if (line.size() + name.size() > 72) keys += line + "\n                       ", line.clear();
        line += (line.empty() ? "" : " ") + name;
    }
    // The last line never went through the wrap above, so it is added here.
    keys += line;
    // The key names are put between two translated pieces instead of inside one, so the strings
    // given to tr stay constant whatever named_keys returns.
    return std::string(tr("usage: vorkandelita-render [--start HH:MM:SS.cc] [--seed N] [--keys \"T:KEY ...\"] "
           "[--snap T,T,...]\n"
           "                           [--out DIR] [--until T] [--report] [--video FILE [--scale N]]\n"
           "       vorkandelita-render --replay FILE|LINK [--snap T,T,...] [--out DIR] [--until T]\n"
           "                           [--report] [--video FILE [--scale N]]\n"
           "       vorkandelita-render --help | --version\n")) +
           "\n" + tr(
           "Plays the show on a virtual clock and writes what a viewer would have seen. Times T are seconds\n"
           "on the show's clock, from its start.\n") +
           "\n" + tr(
           "  --start HH:MM:SS.cc  the time of day the show's clock starts at (default 12:00:00); the seed\n"
           "                       the show takes from it sets the stars, the ground and the monsters\n"
           "  --seed N             seed the show with N (any finite number up to 3.4e38 either way) instead\n"
           "  --keys \"T:KEY ...\"   type KEY at time T; KEY is one printable character or one of\n"
           "                       ") + keys + "\n" + tr(
           "                       (a key typed while the show's buffer holds 16 is dropped, and one\n"
           "                       after the run's end is never typed: each is named on stderr)\n"
           "  --replay FILE|LINK   play the show kept in FILE (vorkandelita keeps every show in\n"
           "                       ~/.local/state/vorkandelita/last-show.json), or in LINK, the page's\n"
           "                       link to a kept show (...#show=2..., quoted): its start, seed and keys;\n"
           "                       the report then says whether the pictures matched the kept ones\n"
           "  --snap T,T,...       write the picture on show at each T as DIR/frame-SSSS.mmm.png (times\n"
           "                       taken to the microsecond, and frame-SSSS.mmmuuu.png between whole\n"
           "                       milliseconds; 0 is the screen as the show starts, black, as is a\n"
           "                       video's first frame)\n"
           "  --out DIR            the folder for the snapshots (default: the current one)\n"
           "  --until T            stop the run at T (default: when the show ends, at most 900 s)\n"
           "  --report             print what ran, as JSON on standard output: how the run ended (\"show\",\n"
           "                       \"until\" or \"limit\"), its length, the pictures presented, the keys\n"
           "                       dropped and when each scene began and ended\n"
           "  --video FILE         record the run as FILE: .mp4 (H.264) or .webm (VP9), each picture once at\n"
           "                       its moment, or .gif (50 frames a second), through ffmpeg\n"
           "  --scale N            the video's pixels, N x N for each pixel of the show (1 to 4, default 1)\n"
           "  --help               print this and exit\n"
           "  --version            print the version and exit\n") +
           "\n" + tr(
           "--keys and --snap may be given more than once and add up; every other option only once.\n"
           "Every file is written under a hidden temporary name and renamed only when complete.\n") +
           "\n" + tr(
           "Exit status: 0 when the show ended or the run reached the --until given; 1 when a file could not\n"
           "be written, ffmpeg failed, a --snap time was never reached, a --replay file could not be read\n"
           "or its pictures did not match; 2 for a bad command line; 3 when\n"
           "the built-in limit of 900 s stopped a show still waiting for a key (the title's swaying line and\n"
           "the flight wait for ever: give keys to end them, or --until); 128 + N when stopped by signal N\n"
           "(SIGINT, SIGTERM or SIGHUP), with whatever was being written removed.\n");
}

namespace {

// What a command line gives besides the options themselves: the snapshot times in the order given and
// the video's scale, checked against the rest once every option is read.
struct OptionsBeingRead {
    RenderOptions options;
    // Holds the options that may come once. --keys and --snap never enter it, so it cannot tell
    // whether those were given.
    std::set<std::string> given;
    // Unsorted and possibly with repeats until check_together has run.
    std::vector<Nanos> snaps;
    // Kept apart from options.scale, whose default of 1 would hide whether --scale was given
    // without --video.
    std::optional<int> scale;
};

// The times of one --snap, each taken to the microsecond, as the report gives times, so that the file's
// name says its time exactly and any time the report prints can be snapped.
bool take_snap_times(const std::string& v, std::vector<Nanos>& snaps, std::string& error) {
    std::istringstream list(v);
    std::string item;
    bool any = false;
    while (std::getline(list, item, ',')) {
        const auto t = parse_script_time(item);
        if (!t) {
            error = format(tr("bad --snap time \"%s\" (want seconds from 0 to 10000000)"), item.c_str());
            return false;
        }
        // Adding half a microsecond before the division rounds to the nearest: 1000000400 ns
        // becomes 1000000000, and 1000000500 ns becomes 1000001000.
        snaps.push_back((*t + kMicrosecond / 2) / kMicrosecond * kMicrosecond);
        any = true;
    }
    // getline yields no empty item after a final comma, so "1,2," would otherwise pass as "1,2".
    // An empty value leaves `any` false, which also keeps back() from being called on an empty
    // string.
    if (!any || v.back() == ',') {
        error = format(tr("bad --snap \"%s\" (want T,T,...)"), v.c_str());
        return false;
    }
    return true;
}

// The options of a run's moments and keys: --start, --seed, --keys, --snap, --until. Empty when taken,
// else what is wrong.
std::string take_timing_value(const std::string& arg, const std::string& v, OptionsBeingRead& read) {
    RenderOptions& options = read.options;
    std::string error;
    if (arg == "--start") {
        const auto t = parse_time_of_day(v);
        if (!t) return "bad --start " + v + " (want HH:MM:SS or HH:MM:SS.cc, from 00:00:00 to 23:59:59.99)";
        options.start = *t;
    } else if (arg == "--seed") {
        const auto s = parse_seed(v);
        if (!s) return "bad --seed " + v + " (want a finite number up to 3.4e38 either way, such as 43200 or -1.5)";
        options.seed = *s;
    } else if (arg == "--keys") {
        auto script = parse_key_script(v, error);
        if (!script) return "bad --keys: " + error;
        // Repeated --keys are appended in command-line order; nothing here sorts them by time.
        options.keys.insert(options.keys.end(), script->begin(), script->end());
    } else if (arg == "--snap") {
        if (!take_snap_times(v, read.snaps, error)) return error;
    } else if (arg == "--until") {
        const auto t = parse_script_time(v);
        if (!t) return "bad --until " + v + " (want seconds from 0 to 10000000)";
        options.until = *t;
    }
    // An option name without a branch also ends here as taken, so a new entry in kWithValue needs
    // a branch here or in take_value, or its value is silently dropped.
    return "";
}

// The value of an option that takes one, `v`: empty when taken, else what is wrong.
std::string take_value(const std::string& arg, const std::string& v, OptionsBeingRead& read) {
    RenderOptions& options = read.options;
    if (arg == "--out") {
        if (v.empty()) return "--out needs a folder, not an empty name";
        options.out = v;
    } else if (arg == "--video") {
        // The ending decides, in either case of letters: "SHOW.MP4" is accepted, but a bare ".mp4"
        // is not, as container_for wants a name before the ending.
        if (!container_for(v)) return "bad --video \"" + v + "\" (want a .mp4, .webm or .gif file)";
        options.video = v;
    } else if (arg == "--replay") {
        if (v.empty()) return "--replay needs a file, not an empty name";
        options.replay = v;
    } else if (arg == "--scale") {
        // The length test comes first so that v[0] exists. One digit is all that is read, so a
        // kMaxVideoScale above 9 would need another parser, and the message spells the range out
        // by hand.
        if (!all_digits(v, 1, 1) || v[0] < '1' || v[0] - '0' > kMaxVideoScale)
            return "bad --scale " + v + " (want 1, 2, 3 or 4)";
        read.scale = v[0] - '0';
    } else {
        return take_timing_value(arg, v, read);
    }
    return "";
}

// The options that go only with others, or not with them, once all are read: empty when they agree.
std::string check_together(OptionsBeingRead& read) {
    RenderOptions& options = read.options;
    if (read.scale && !options.video) return "--scale applies to a --video only";
    for (const char* own : {"--start", "--seed", "--keys"}) {
        // --keys is recognised by the keys it left behind, because it is never recorded in
        // `given`.
        if (options.replay && (read.given.count(own) || (std::string(own) == "--keys" && !options.keys.empty())))
            return std::string("--replay plays the kept show's own start, seed and keys: no ") + own;
    }
    options.scale = read.scale.value_or(1);
    std::vector<Nanos>& snaps = read.snaps;
    // Sorting brings equal times together for the check below and gives RenderOptions::snaps its
    // promised ascending order.
    std::sort(snaps.begin(), snaps.end());
    for (std::size_t k = 1; k < snaps.size(); ++k) {
        // The times are compared after rounding, across all --snap options: 1.0000001 and
        // 1.0000004 both become 1 s and would share frame-0001.000.png.
        if (snaps[k] == snaps[k - 1])
            return "two --snap times make the same file " + snapshot_name(snaps[k]) +
                   " (snapshots are named to the microsecond)";
    }
    options.snaps = std::move(snaps);
    return "";
}

}  // namespace

std::optional<RenderOptions> parse_render_options(const std::vector<std::string>& args, std::string& error) {
    static const std::set<std::string> kWithValue = {"--start", "--seed",  "--keys",  "--snap",  "--out",
                                                     "--until", "--video", "--scale", "--replay"};
    static const std::set<std::string> kAddingUp = {"--keys", "--snap"};
    OptionsBeingRead read;
    // The loop and the result both go by whether `error` is empty, so a message left by the caller
    // would stop the parse at once.
    error.clear();
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& arg = args[i];
        // Reading goes on after these two, so a later bad argument still fails the whole line.
        // They are not recorded in `given` and may be repeated.
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? read.options.help : read.options.version) = true;
        } else if (arg != "--report" && !kWithValue.count(arg)) {
            // Names are matched whole, so "--start=12:00:00" is an unknown option; an empty
            // argument counts as an unexpected one.
            error = format(arg.rfind("-", 0) == 0 ? tr("unknown option %s") : tr("unexpected argument %s"), arg.c_str());
        } else if (!kAddingUp.count(arg) && !read.given.insert(arg).second) {
            error = format(tr("%s given twice"), arg.c_str());
        } else if (arg == "--report") {
            read.options.report = true;
        } else if (i + 1 >= args.size()) {
            error = format(tr("%s needs a value"), arg.c_str());
        } else {
            // The next argument is taken as the value even if it begins with a dash, which lets
            // "--seed -1.5" work. The increment keeps the loop from reading it again as an option.
            error = take_value(arg, args[++i], read);
        }
    }
    if (error.empty()) error = check_together(read);
    if (!error.empty()) return std::nullopt;
    return std::move(read.options);
}

}  // namespace vk
