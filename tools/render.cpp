// The headless renderer: plays the show on the headless host and writes what a viewer would have seen.
// `vorkandelita-render --help` tells how.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/output_file.h"
#include "files/png_file.h"
#include "files/standard_descriptors.h"
#include "kept/recording_host.h"
#include "kept/replay_match.h"
#include "kept/replaying_host.h"
#include "kept/show_file.h"
#include "platform/headless_host.h"
#include "platform/key_names.h"
#include "platform/platform.h"
#include "show/show.h"
#include "tools/processes.h"
#include "tools/render_options.h"
#include "tools/video.h"
#include "translation/translation.h"
#include "vk/version.h"

namespace {

namespace fs = std::filesystem;
using vk::hex64;
using vk::kSecond;
using vk::Nanos;
using vk::RenderOptions;

void say(const std::string& message) { std::fprintf(stderr, vk::tr("vorkandelita-render: %s\n"), message.c_str()); }

// Thrown out of a present to stop the run: a file could not be written, or the user interrupted.
struct RunStopped {};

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
// The first file that cannot be written stops the run.
class Snapshots {
public:
    Snapshots(std::vector<Nanos> times, fs::path dir) : times_(std::move(times)), dir_(std::move(dir)) {}

    void presented(const vk::Screen& screen, Nanos now) {
        if (next_ == times_.size()) return;
        while (next_ < times_.size() && times_[next_] < now && shown_) write(*shown_, times_[next_++]);
        shown_ = screen;
    }
    // A snapshot at the end, as the report prints it to the microsecond, is the last picture, even where
    // that rounds up past the end.
    void finished(Nanos end) {
        const Nanos last = (end + kSecond / 2'000'000) / (kSecond / 1'000'000) * (kSecond / 1'000'000);
        while (next_ < times_.size() && times_[next_] <= last && shown_) write(*shown_, times_[next_++]);
    }
    // The times the run never reached.
    std::vector<Nanos> missed() const { return {times_.begin() + static_cast<std::ptrdiff_t>(next_), times_.end()}; }
    const std::string& error() const { return error_; }

private:
    void write(const vk::Screen& screen, Nanos t) {
        if (!vk::write_png(dir_ / vk::snapshot_name(t), screen, error_)) throw RunStopped{};
    }
    std::vector<Nanos> times_;
    fs::path dir_;
    std::size_t next_ = 0;
    // Time 0 shows the screen as the show starts, black, before its first picture: as a video's first
    // frame does.
    std::optional<vk::Screen> shown_ = vk::Screen{};
    std::string error_;
};

double seconds(Nanos t) { return static_cast<double>(t) / kSecond; }

// A time on the show's clock as the messages give it: seconds to the millisecond.
std::string seconds_to_the_ms(Nanos t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds(t));
    return text;
}

// Says that a stop signal ended the run (with `what_was_lost`, if anything) and gives its exit status.
int stopped_by_signal(const std::string& what_was_lost) {
    say(vk::format(vk::tr("stopped by %s%s"), strsignal(vk::interruption()), what_was_lost.c_str()));
    return 128 + vk::interruption();
}

void stop_if_interrupted() {
    if (vk::interruption() != 0) throw RunStopped{};
}

// The CPUs this process may run on, which may be fewer than the machine has.
std::int64_t usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The hosts a run plays on: the headless host the options describe, or for a kept show the replaying
// host over a headless one, and over that a recording host, whose record of the replay is compared with
// the kept one. A replay runs to the kept show's end, however long it was, or to --until: a show cannot
// wait for a key there, since the replaying host stops one that goes astray.
struct RunHosts {
    explicit RunHosts(const RenderOptions& options)
        : headless(options.kept ? options.kept->start_time_of_day : options.start,
                   options.kept ? std::vector<vk::ScriptedKey>{} : options.keys,
                   options.kept ? options.until.value_or(vk::kForever) : options.limit()) {
        if (!options.kept) return;
        replaying.emplace(headless, *options.kept);
        recording.emplace(*replaying);
    }
    RunHosts(const RunHosts&) = delete;
    RunHosts& operator=(const RunHosts&) = delete;
    vk::Host& show_host() { return recording ? static_cast<vk::Host&>(*recording) : headless; }

    vk::HeadlessHost headless;
    std::optional<vk::ReplayingHost> replaying;
    std::optional<vk::RecordingHost> recording;
};

// Plays the show again on hosts of their own, the same way as the main run, into `video`; the run stops
// once it has all the frames of its range.
bool play_into(const RenderOptions& options, vk::VideoRecorder& video, Nanos end, std::string& error) {
    RunHosts hosts(options);
    vk::HeadlessHost& host = hosts.headless;
    vk::Platform io(hosts.show_host(), options.seed);
    vk::ShowState show;
    host.on_present([&](const vk::Screen& screen, Nanos now) {
        stop_if_interrupted();
        if (now <= end && !video.presented(screen, now)) throw RunStopped{};
        if (video.range_done()) throw RunStopped{};
    });
    try {
        vk::run_show(io, show);
    } catch (const vk::ShowInterrupted&) {
    } catch (const RunStopped&) {
    }
    return video.finish(end, error);
}

// Records the frames of `range` into `path`.
bool record_part(const RenderOptions& options, const vk::ColourTable& colours, const fs::path& path,
                 vk::TimeRange range, Nanos end, int threads, std::string& error, std::int64_t* written = nullptr,
                 bool* device_full = nullptr) {
    auto video = vk::VideoRecorder::start(path, error, {}, range, options.scale, &colours, threads);
    if (!video) return false;
    const bool ok = play_into(options, *video, end, error);
    if (written) *written = video->frames_written();
    if (device_full) *device_full = video->device_full();
    return ok;
}

// Records the video in stretches side by side and joins them; false with `device_full` set when the
// device would not hold them.
bool record_in_stretches(const RenderOptions& options, const vk::ColourTable& colours,
                         const std::vector<vk::PresentedPicture>& pictures, Nanos end, const vk::StretchPlan& plan,
                         std::string& error, bool& device_full);

// The memory the encoders may take: what the machine has available now (free, or held by caches the
// kernel gives up as it is asked for: a long recording fills the cache with what it wrote), at most the
// renderer's own budget. Without /proc, the memory that is free.
std::int64_t free_memory() {
    if (std::FILE* info = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        long long kb = -1;
        while (kb < 0 && std::fgets(line, sizeof line, info)) std::sscanf(line, "MemAvailable: %lld kB", &kb);
        std::fclose(info);
        if (kb > 0) return kb * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? std::int64_t{pages} * page : vk::kEncoderMemoryBudget;
}

// Records the run, which ends at `end`, to options.video. The encoder, not the show, takes the time, so
// a long H.264 or VP9 video is cut into stretches recorded side by side, each by a run of the show of its
// own (a run is exactly repeatable), and joined without coding again. A .webm's stretches and the joined
// video are on the device together, twice the video's size: where that does not fit, the video is
// recorded again as one stream, which needs room for itself only (an .mp4's stretches are kept in
// memory). `pictures` are the run's presents, by which the stretches are cut.
bool record_video(const RenderOptions& options, const vk::ColourTable& colours,
                  const std::vector<vk::PresentedPicture>& pictures, Nanos end, std::string& error) {
    const fs::path& target = *options.video;
    const auto container = *vk::container_for(target);
    const vk::StretchPlan plan = vk::plan_stretches(container, options.scale, end, usable_cpus(), free_memory());
    if (plan.stretches > 1) {
        bool device_full = false;
        if (record_in_stretches(options, colours, pictures, end, plan, error, device_full)) return true;
        // An .mp4's stretches take no room of their own: one stream would need the same.
        if (!device_full || vk::interruption() != 0 || container == vk::VideoContainer::Mp4) return false;
        error.clear();
    }
    return record_part(options, colours, target, {}, end, plan.threads, error);
}

// An .mp4's stretches are coded side by side and kept in memory (a few MB), then put into the file by one
// ffmpeg at once.
bool record_coded_stretches(const RenderOptions& options, const std::vector<Nanos>& starts, Nanos end,
                            const vk::StretchPlan& plan, std::string& error, bool& device_full) {
    // The ffmpeg that writes the file starts first: it is ready when the stretches are, and if it cannot
    // run, that is said before they are coded in vain.
    auto joined = vk::VideoRecorder::start_joined(*options.video, error, {}, options.scale);
    if (!joined) return false;
    const auto parts = starts.size();
    std::vector<std::unique_ptr<vk::VideoRecorder>> videos(parts);
    std::vector<std::string> errors(parts);
    std::vector<char> done(parts, 0);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < parts; ++k) {
        const vk::TimeRange range{starts[k], k + 1 == parts ? -1 : starts[k + 1]};
        threads.emplace_back([&, k, range] {
            videos[k] = vk::VideoRecorder::start_coded(range, errors[k], options.scale, plan.threads);
            done[k] = videos[k] && play_into(options, *videos[k], end, errors[k]);
        });
    }
    for (auto& t : threads) t.join();
    // Stopped by a signal: the stretches end where it came, and nothing is joined (no ffmpeg would start).
    if (vk::interruption() != 0) return false;
    for (std::size_t k = 0; k < parts; ++k) {
        if (!done[k]) return error = errors[k], false;
        if (videos[k]->frames_written() < 1) {
            error = vk::tr("a stretch of the video has no frame; no video written");
            return false;
        }
    }
    return vk::join_coded_videos(*joined, starts, videos, error, &device_full);
}

bool record_in_stretches(const RenderOptions& options, const vk::ColourTable& colours,
                         const std::vector<vk::PresentedPicture>& pictures, Nanos end, const vk::StretchPlan& plan,
                         std::string& error, bool& device_full) {
    const fs::path& target = *options.video;
    const auto container = *vk::container_for(target);
    // The stretches share out the encoders' work, not the show's time: a busy scene holds several
    // times the pictures of a quiet one. A .mp4 counts in microseconds and its stretches start at their
    // first picture's moment; a .webm counts in milliseconds, and its stretches start at whole ones, so
    // that the joins put every frame exactly where one stream would.
    const Nanos grain = container == vk::VideoContainer::Webm ? kSecond / 1000 : 1;
    // A run cut off by its limit may have presented a picture past its end, which no stretch records.
    std::vector<vk::PresentedPicture> recorded;
    for (const vk::PresentedPicture& picture : pictures)
        if (picture.at < end) recorded.push_back(picture);
    // x264 in the renderer leaves the macroblocks that stayed as they were alone: an .mp4's picture costs
    // mostly its frame, less its changed area than a .webm's (measured over the whole show).
    const std::int64_t area_weight = container == vk::VideoContainer::Mp4 ? 50 : 200;
    const std::vector<Nanos> starts = vk::stretch_starts(recorded, plan.stretches, grain, area_weight);
    if (container == vk::VideoContainer::Mp4) return record_coded_stretches(options, starts, end, plan, error, device_full);
    const auto parts = static_cast<std::int64_t>(starts.size());
    // The parts go into a hidden folder beside the video, removed whatever happens.
    const fs::path folder = vk::make_work_folder(vk::folder_of(target), error);
    if (folder.empty()) return false;
    struct Remove {
        fs::path folder;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove{folder};
    std::vector<std::string> errors(static_cast<std::size_t>(parts));
    std::vector<char> done(static_cast<std::size_t>(parts), 0);
    std::vector<std::int64_t> written(static_cast<std::size_t>(parts), 0);
    std::vector<char> full(static_cast<std::size_t>(parts), 0);
    std::vector<std::thread> threads;
    auto range_of = [&](std::int64_t i) {
        return vk::TimeRange{starts[static_cast<std::size_t>(i)], i + 1 == parts ? -1 : starts[static_cast<std::size_t>(i + 1)]};
    };
    for (std::int64_t i = 0; i < parts; ++i) {
        threads.emplace_back([&, i, range = range_of(i)] {
            const auto k = static_cast<std::size_t>(i);
            bool part_full = false;
            done[k] = record_part(options, colours, folder / vk::part_name(k, container), range, end, plan.threads,
                                  errors[k], &written[k], &part_full);
            full[k] = part_full;
        });
    }
    for (auto& t : threads) t.join();
    // Every stretch starts with the picture on show at its start, so each has a frame at least.
    std::int64_t total = 0;
    for (std::size_t k = 0; k < done.size(); ++k) {
        if (!done[k]) {
            device_full = std::find(full.begin(), full.end(), 1) != full.end();
            return error = errors[k], false;
        }
        if (written[k] < 1) {
            error = vk::tr("a stretch of the video has no frame; no video written");
            return false;
        }
        total += written[k];
    }
    return vk::concatenate_videos(folder, starts, target, total, error, {}, &device_full);
}

void print_report(const vk::HeadlessHost& host, const SceneLog& log, const std::string& ended, Nanos end,
                  const RunHosts& hosts) {
    std::printf("{\"ended\": \"%s\", \"time\": %.6f, \"presents\": %zu, \"keys_dropped\": %zu, ", ended.c_str(),
                seconds(end), host.presents(), host.keys_dropped());
    if (hosts.recording) {
        const vk::ShowRecord& kept = hosts.replaying->record();
        const vk::ShowRecord replayed = hosts.recording->record();
        std::printf("\"replay\": {\"matched\": %s, \"kept_presents\": %llu, \"last_picture\": \"%s\", "
                    "\"kept_last_picture\": \"%s\"}, ",
                    vk::match_replay(kept, replayed).matched ? "true" : "false",
                    static_cast<unsigned long long>(kept.presents), hex64(replayed.last_picture).c_str(),
                    hex64(kept.last_picture).c_str());
    }
    std::printf("\"scenes\": [");
    for (std::size_t i = 0; i < log.entries.size(); ++i) {
        const auto& e = log.entries[i];
        std::printf("%s{\"name\": \"%s\", \"start\": %.6f, \"end\": ", i ? ", " : "", e.name.c_str(),
                    seconds(e.start));
        if (e.end) std::printf("%.6f}", seconds(*e.end));
        else std::printf("null}");
    }
    std::printf("]}\n");
}

// The folders the run will write in, checked before the show starts.
bool check_destinations(const RenderOptions& options, std::string& error) {
    if ((options.out || !options.snaps.empty()) && !vk::check_output_folder(options.out_folder(), error))
        return false;
    for (const Nanos t : options.snaps)
        if (!vk::check_output_target(options.out_folder() / vk::snapshot_name(t), error)) return false;
    if (options.video) {
        struct stat st {};
        if (stat(options.video->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = vk::system_error(vk::format(vk::tr("cannot write the video %s"), options.video->c_str()), EISDIR);
            return false;
        }
        if (!vk::check_output_folder(vk::folder_of(*options.video), error)) return false;
        // A name the folder cannot hold would only fail as the finished video is moved into place.
        const long longest = pathconf(vk::folder_of(*options.video).c_str(), _PC_NAME_MAX);
        if (longest > 0 && options.video->filename().string().size() > static_cast<std::size_t>(longest)) {
            error =
                vk::system_error(vk::format(vk::tr("cannot write the video %s"), options.video->c_str()), ENAMETOOLONG);
            return false;
        }
        if (!vk::check_output_target(*options.video, error)) return false;
    }
    return true;
}

int play(const RenderOptions& options);

// `stdout_closed`: standard output was closed when the program started (and is /dev/null now), so
// whatever is printed on it would be lost.
int run(int argc, char** argv, bool stdout_closed) {
    std::string error;
    const auto parsed = vk::parse_render_options({argv + std::min(argc, 1), argv + argc}, error);
    if (!parsed) {
        say(error);
        std::fputs(vk::tr("Try 'vorkandelita-render --help' for the options.\n"), stderr);
        return 2;
    }
    RenderOptions options = *parsed;
    if (stdout_closed && (options.help || options.version || options.report)) {
        say(options.report ? vk::tr("cannot write the report: standard output is closed")
                           : vk::tr("cannot write to standard output: standard output is closed"));
        return 1;
    }
    if (options.help || options.version) {
        if (options.help) std::fputs(vk::render_usage().c_str(), stdout);
        // The renderer draws into memory and opens no window: no SDL is in use.
        else
            std::printf(vk::tr("%s\nSDL: none, the renderer opens no window\n"),
                        vk::version_line("vorkandelita-render").c_str());
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            say(vk::system_error(vk::tr("cannot write to standard output"), errno));
            return 1;
        }
        return 0;
    }
    if (!check_destinations(options, error)) {
        say(error);
        return 1;
    }
    if (options.replay) {
        options.kept = vk::read_show_record(*options.replay, error, vk::interruption_fd());
        if (vk::interruption() != 0) return stopped_by_signal("");
        if (!options.kept) {
            say(error);
            return 1;
        }
    }
    return play(options);
}

// How a run came to its end.
struct RunEnd {
    bool ended = true;     // the show's end, or the kept show's (false: a limit stopped it)
    bool stopped = false;  // a snapshot could not be written
    Nanos stopped_at = 0;
    std::string how = "show";  // the report's "ended"
};

// The report's word for a replay's end: how the kept show ended, once the replay came to it.
std::string replay_ending(const RunHosts& hosts) {
    if (!hosts.replaying->problem().empty()) return "astray";
    const vk::ShowEnding kept = hosts.replaying->record().ended;
    return kept == vk::ShowEnding::End ? "show" : std::string(vk::ending_word(kept));
}

RunEnd play_run(const RenderOptions& options, RunHosts& hosts, vk::Platform& io, SceneLog& log) {
    vk::ShowState show;
    RunEnd run;
    try {
        vk::run_show(io, show, &log);
    } catch (const vk::ShowInterrupted& stop) {
        // A replay stopped where the kept show was stopped, or where it went astray, ends there as well.
        run.ended = stop.ending != vk::ShowEnding::Limit;
        run.stopped_at = io.now();
    } catch (const RunStopped&) {
        run.stopped = true;
    }
    if (hosts.replaying && run.ended) run.how = replay_ending(hosts);
    else if (!run.ended) run.how = options.until ? "until" : "limit";
    return run;
}

// Says whether the replay showed the kept show; false when it did not.
bool check_replay(const RenderOptions& options, const RunHosts& hosts) {
    if (!hosts.replaying) return true;
    if (!hosts.replaying->problem().empty()) say(*options.replay + ": " + hosts.replaying->problem());
    const vk::ReplayMatch match = vk::match_replay(*options.kept, hosts.recording->record());
    if (!match.matched) say(vk::format(vk::tr("the replay did not match the kept show: %s"), match.words.c_str()));
    return match.matched;
}

// What the run left unsaid: keys dropped or never typed, snapshots never reached (false then).
bool say_what_was_missed(const vk::HeadlessHost& host, const Snapshots& snapshots, Nanos end) {
    for (const auto& k : host.dropped_keys()) {
        say(vk::format(vk::tr("the key %s at %s s was dropped: the show's key buffer already held 16 keys"),
                       vk::key_name(k.key).c_str(), vk::seconds_text(k.at).c_str()));
    }
    const std::string ended_at = seconds_to_the_ms(end);
    for (const auto& k : host.keys_not_typed()) {
        say(vk::format(vk::tr("the key %s at %s s was not typed: the run ended at %s s"), vk::key_name(k.key).c_str(),
                       vk::seconds_text(k.at).c_str(), ended_at.c_str()));
    }
    for (const Nanos t : snapshots.missed())
        say(vk::format(vk::tr("no snapshot at %s s: the run ended at %s s"), vk::seconds_text(t).c_str(),
                       ended_at.c_str()));
    return snapshots.missed().empty();
}

int say_built_in_limit(const SceneLog& log, Nanos stopped_at) {
    const std::string scene = !log.entries.empty() && !log.entries.back().end ? log.entries.back().name : "show";
    const std::string how =
        stopped_at >= vk::kHeadlessRunLimit
            ? vk::format(vk::tr("stopped by the built-in limit of %s s"), vk::seconds_text(vk::kHeadlessRunLimit).c_str())
            : vk::format(vk::tr("stopped at %s s, after the last scripted key,"), seconds_to_the_ms(stopped_at).c_str());
    // TRANSLATORS: the first %s is "stopped by the built-in limit of 900 s" or "stopped at 12.000 s, after the
    // last scripted key,"; the second the scene's own name ("title", "flight") or "show".
    say(vk::format(vk::tr("%s with the %s still waiting for a key; end the wait with --keys (any key ends the title's "
                          "swaying line, Esc or B the flight) or stop the run with --until T"),
                   how.c_str(), scene.c_str()));
    return 3;
}

vk::PresentedPicture presented_picture(const vk::Screen& screen, Nanos now) {
    vk::PresentedPicture picture{now, 0, screen.palette_changed()};
    for (int y = 0; y < vk::Screen::kHeight; ++y) {
        const vk::ColumnSpan span = screen.changed_span(y);
        if (span.left <= span.right) picture.changed += span.right - span.left + 1;
    }
    return picture;
}

int play(const RenderOptions& options) {
    RunHosts hosts(options);
    vk::HeadlessHost& host = hosts.headless;
    vk::Platform io(hosts.show_host(), options.seed);
    SceneLog log(io);
    Snapshots snapshots(options.snaps, options.out_folder());
    vk::ColourTable colours;  // for a GIF: every colour the run shows
    std::vector<vk::PresentedPicture> pictures;  // for a timed video cut into stretches
    host.on_present([&](const vk::Screen& screen, Nanos now) {
        stop_if_interrupted();
        snapshots.presented(screen, now);
        colours.add(screen.palette());
        if (options.video) pictures.push_back(presented_picture(screen, now));
    });
    const RunEnd run = play_run(options, hosts, io, log);
    if (vk::interruption() != 0) return stopped_by_signal("");
    if (run.stopped) {
        say(snapshots.error());
        return 1;
    }
    const bool matched = check_replay(options, hosts);
    // A run cut off by its limit ends at the limit, whatever its last drawing call overshot.
    const Nanos end = run.ended ? io.now() : options.limit();
    try {
        snapshots.finished(end);
    } catch (const RunStopped&) {
        say(snapshots.error());
        return 1;
    }
    bool failed = !say_what_was_missed(host, snapshots, end) || !matched;
    // A replay that did not show the kept show has no video to give.
    if (options.video && matched) {
        std::string error;
        if (!record_video(options, colours, pictures, end, error)) {
            if (vk::interruption() != 0) return stopped_by_signal(vk::tr("; no video written"));
            say(vk::format(vk::tr("recording %s: %s"), options.video->c_str(), error.c_str()));
            failed = true;
        }
    }
    if (options.report) {
        print_report(host, log, run.how, end, hosts);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            say(vk::system_error(vk::tr("cannot write the report"), errno));
            failed = true;
        }
    }
    if (failed) return 1;
    if (!run.ended && !options.until) return say_built_in_limit(log, run.stopped_at);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vk::start_translations();
    // Before anything is opened: a closed standard stream must not become a video file or a pipe.
    const bool stdout_closed = fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF;
    vk::open_standard_descriptors();
    // Before any thread starts: SIGINT, SIGTERM and SIGHUP stop the run and remove what it was writing.
    vk::watch_for_interruptions();
    // A dead ffmpeg, or a closed standard output, must show up as a failed write, not end the program.
    signal(SIGPIPE, SIG_IGN);
    // Children are waited for, whatever the parent set: with SIGCHLD ignored they would vanish unseen.
    signal(SIGCHLD, SIG_DFL);
    return run(argc, argv, stdout_closed);
}
