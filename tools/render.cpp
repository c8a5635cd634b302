// The headless renderer: plays the show on the headless host and writes what a viewer would have seen.
//
//   vorkandelita-render [--start HH:MM:SS.cc] [--seed N] [--keys "T:KEY T:KEY ..."] [--snap T,T,...]
//                       [--out DIR] [--until T] [--report] [--video FILE]
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_host.h"
#include "platform/platform.h"
#include "show/show.h"
#include "tools/png_file.h"
#include "tools/video.h"

namespace {

using vk::kSecond;
using vk::Nanos;

constexpr const char* kUsage =
    "usage: vorkandelita-render [--start HH:MM:SS.cc] [--seed N] [--keys \"T:KEY ...\"] [--snap T,T,...]\n"
    "                           [--out DIR] [--until T] [--report] [--video FILE.mp4|.webm|.gif]\n";

struct Options {
    Nanos start = 12 * 3600 * kSecond;
    std::optional<float> seed;
    std::vector<vk::ScriptedKey> keys;
    std::vector<Nanos> snaps;
    std::string out = ".";
    Nanos until = 900 * kSecond;
    bool report = false;
    std::string video;
};

std::optional<Nanos> parse_time_of_day(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    char c1 = 0, c2 = 0;
    std::istringstream in(text);
    if (!(in >> h >> c1 >> m >> c2 >> s) || c1 != ':' || c2 != ':' || !in.eof()) return std::nullopt;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s >= 60) return std::nullopt;
    return static_cast<Nanos>(std::llround(((h * 60.0 + m) * 60.0 + s) * kSecond));
}

std::string seconds_name(Nanos t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(t) / kSecond);
    return buffer;
}

bool parse(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--report") {
            options.report = true;
            continue;
        }
        const auto v = value();
        if (!v) {
            error = arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg;
            return false;
        }
        if (arg == "--start") {
            const auto t = parse_time_of_day(*v);
            if (!t) return error = "bad --start " + *v + " (want HH:MM:SS.cc)", false;
            options.start = *t;
        } else if (arg == "--seed") {
            const auto s = vk::parse_script_seconds(*v);
            if (!s) return error = "bad --seed " + *v, false;
            options.seed = static_cast<float>(*s);
        } else if (arg == "--keys") {
            auto script = vk::parse_key_script(*v, error);
            if (!script) return error = "bad --keys: " + error, false;
            options.keys = std::move(*script);
        } else if (arg == "--snap") {
            std::istringstream list(*v);
            std::string item;
            while (std::getline(list, item, ',')) {
                const auto t = vk::parse_script_seconds(item);
                if (!t) return error = "bad --snap time " + item, false;
                options.snaps.push_back(static_cast<Nanos>(std::llround(*t * kSecond)));
            }
        } else if (arg == "--video") {
            if (!vk::container_for(*v)) return error = "bad --video " + *v + " (want a .mp4, .webm or .gif file)", false;
            options.video = *v;
        } else if (arg == "--out") {
            options.out = *v;
        } else if (arg == "--until") {
            const auto t = vk::parse_script_seconds(*v);
            if (!t) return error = "bad --until " + *v, false;
            options.until = static_cast<Nanos>(std::llround(*t * kSecond));
        } else {
            error = "unknown argument " + arg;
            return false;
        }
    }
    std::sort(options.snaps.begin(), options.snaps.end());
    return true;
}

// Records when each scene ran, on the show's clock.
struct SceneLog final : vk::ShowObserver {
    struct Entry {
        std::string name;
        Nanos start;
        std::optional<Nanos> end;
    };
    explicit SceneLog(const vk::Platform& io) : io(io) {}
    void scene_begins(std::string_view name) override { entries.push_back({std::string(name), io.now(), {}}); }
    void scene_ends(std::string_view) override { entries.back().end = io.now(); }
    const vk::Platform& io;
    std::vector<Entry> entries;
};

// Writes each snapshot from the picture on show at its time: the latest one presented at or before it.
class Snapshots {
public:
    Snapshots(std::vector<Nanos> times, std::string dir) : times_(std::move(times)), dir_(std::move(dir)) {}

    void presented(const vk::Screen& screen, Nanos now) {
        if (next_ == times_.size()) return;
        while (next_ < times_.size() && times_[next_] < now && shown_) write(*shown_, times_[next_++]);
        shown_ = screen;
    }
    void finished(Nanos end) {
        while (next_ < times_.size() && times_[next_] <= end && shown_) write(*shown_, times_[next_++]);
    }
    bool ok() const { return ok_; }

private:
    void write(const vk::Screen& screen, Nanos t) {
        std::string error;
        if (!vk::write_png(dir_ + "/frame-" + seconds_name(t) + ".png", screen, error)) {
            std::fprintf(stderr, "vorkandelita-render: %s\n", error.c_str());
            ok_ = false;
        }
    }
    std::vector<Nanos> times_;
    std::string dir_;
    std::size_t next_ = 0;
    std::optional<vk::Screen> shown_;
    bool ok_ = true;
};

double seconds(Nanos t) { return static_cast<double>(t) / kSecond; }

// Plays the show again on a host of its own, the same way as the main run, recording the frames of `range`
// into `path`; the run stops once they are all written.
bool record_part(const Options& options, const std::string& path, vk::FrameRange range, Nanos end,
                 std::string& error) {
    vk::HeadlessHost host(options.start, options.keys, options.until);
    vk::Platform io(host, options.seed);
    vk::ShowState show;
    auto video = vk::VideoRecorder::start(path, error, "ffmpeg", range);
    if (!video) return false;
    host.on_present([&](const vk::Screen& screen, Nanos now) {
        if (now <= end) video->presented(screen, now);
        if (video->range_done()) throw vk::ShowInterrupted{0, "the part is recorded"};
    });
    try {
        vk::run_show(io, show);
    } catch (const vk::ShowInterrupted&) {
    }
    return video->finish(end, error);
}

// Records the run, which ends at `end`, to options.video. The encoder, not the show, takes the time, so
// a long H.264 or VP9 video is cut into stretches recorded side by side, each by a run of the show of its
// own (a run is exactly repeatable), and joined without coding again.
bool record_video(const Options& options, Nanos end, std::string& error) {
    const auto container = *vk::container_for(options.video);
    vk::FrameSchedule schedule(vk::frame_rate_for(container));
    const std::int64_t frames = schedule.finish_at(end);
    constexpr std::int64_t kShortestPart = 600;  // ten seconds: shorter parts gain too little
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t parts = container == vk::VideoContainer::Gif
                                   ? 1
                                   : std::clamp(std::min(cores / 2, frames / kShortestPart), std::int64_t{1},
                                                std::int64_t{8});
    if (parts == 1) return record_part(options, options.video, {}, end, error);

    // The parts go into a hidden directory beside the video, removed whatever happens.
    const auto slash = options.video.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : options.video.substr(0, slash + (slash == 0));
    const std::string base = options.video.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string pattern = dir + "/." + base + ".parts.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot create a directory in " + dir + ": " + std::strerror(errno);
        return false;
    }
    const std::string extension = base.substr(base.rfind('.'));
    std::vector<std::string> paths, errors(static_cast<std::size_t>(parts));
    std::vector<char> done(static_cast<std::size_t>(parts), 0);
    std::vector<std::thread> threads;
    for (std::int64_t i = 0; i < parts; ++i) paths.push_back(pattern + "/part" + std::to_string(i) + extension);
    for (std::int64_t i = 0; i < parts; ++i) {
        const vk::FrameRange range{frames * i / parts, i + 1 == parts ? -1 : frames * (i + 1) / parts};
        threads.emplace_back([&, i, range] {
            const auto k = static_cast<std::size_t>(i);
            done[k] = record_part(options, paths[k], range, end, errors[k]);
        });
    }
    for (auto& t : threads) t.join();
    bool ok = true;
    for (std::size_t k = 0; k < done.size() && ok; ++k) {
        if (!done[k]) error = errors[k], ok = false;
    }
    if (ok) ok = vk::concatenate_videos(paths, options.video, error);
    for (const auto& p : paths) std::remove(p.c_str());
    rmdir(pattern.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error)) {
        std::fprintf(stderr, "vorkandelita-render: %s\n%s", error.c_str(), kUsage);
        return 2;
    }

    vk::HeadlessHost host(options.start, options.keys, options.until);
    vk::Platform io(host, options.seed);
    vk::ShowState show;
    SceneLog log(io);
    Snapshots snapshots(options.snaps, options.out);
    host.on_present([&](const vk::Screen& screen, Nanos now) { snapshots.presented(screen, now); });

    bool ended = true;
    try {
        vk::run_show(io, show, &log);
    } catch (const vk::ShowInterrupted&) {
        ended = false;
    }
    // A run cut off by --until ends at the limit, whatever its last drawing call overshot.
    const Nanos end = ended ? io.now() : options.until;
    snapshots.finished(end);
    bool video_ok = true;
    if (!options.video.empty() && !record_video(options, end, error)) {
        std::fprintf(stderr, "vorkandelita-render: %s\n", error.c_str());
        video_ok = false;
    }

    if (options.report) {
        std::printf("{\"ended\": \"%s\", \"time\": %.6f, \"presents\": %zu, \"scenes\": [", ended ? "show" : "until",
                    seconds(end), host.presents());
        for (std::size_t i = 0; i < log.entries.size(); ++i) {
            const auto& e = log.entries[i];
            std::printf("%s{\"name\": \"%s\", \"start\": %.6f, \"end\": ", i ? ", " : "", e.name.c_str(),
                        seconds(e.start));
            if (e.end) std::printf("%.6f}", seconds(*e.end));
            else std::printf("null}");
        }
        std::printf("]}\n");
    }
    if (!snapshots.ok() || !video_ok) return 1;
    return ended ? 0 : 3;
}
