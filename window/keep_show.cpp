#include "window/keep_show.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files/output_file.h"
#include "kept/recording_host.h"
#include "kept/replay_match.h"
#include "kept/replaying_host.h"
#include "translation/translation.h"
#include "window/say.h"
#include "window/stop_signals.h"

namespace vk {

namespace {

// Makes every missing folder on the way to `dir`, each readable by the user alone.
bool make_folders(const std::filesystem::path& dir, std::string& error) {
    std::filesystem::path made;
    for (const auto& part : dir) {
        made /= part;
        if (mkdir(made.c_str(), 0700) == 0 || errno == EEXIST) continue;
        error = system_error(format(tr("cannot make the folder %s"), made.c_str()), errno);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> last_show_path(std::string& error) {
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/vorkandelita/last-show.json";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/vorkandelita/last-show.json";
    error = tr("cannot keep the show: neither XDG_STATE_HOME nor HOME names a folder");
    return std::nullopt;
}

bool write_show_record(const std::string& path, const ShowRecord& record, std::string& error) {
    if (!make_folders(folder_of(path), error)) return false;
    const std::string text = show_record_json(record);
    const WritingFile writing;
    return write_file(path, text.data(), text.size(), error);
}

namespace {

// Stands between the replay and the window, and notes the stop the window threw: the viewer's, not the
// replay's own end at the kept show's end or where it went astray.
class ViewerStops final : public Host {
public:
    explicit ViewerStops(Host& inner) : inner_(inner) {}
    Nanos start_time_of_day() const override { return inner_.start_time_of_day(); }
    Nanos refresh_period() const override { return inner_.refresh_period(); }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        return noted([&] { return inner_.wait_until(now, deadline, keys, wake_on_key); });
    }
    Nanos pass_time(Nanos now, Nanos deadline, KeyRing& keys) override {
        return noted([&] { return inner_.pass_time(now, deadline, keys); });
    }
    void present(const Screen& screen, Nanos now) override {
        noted([&] {
            inner_.present(screen, now);
            return 0;
        });
    }
    void scene_begins(std::string_view scene) override { inner_.scene_begins(scene); }

    const std::optional<ShowInterrupted>& stop() const { return stop_; }

private:
    template <class Call>
    Nanos noted(Call&& call) {
        try {
            return call();
        } catch (const ShowInterrupted& stop) {
            stop_ = stop;
            throw;
        }
    }

    Host& inner_;
    std::optional<ShowInterrupted> stop_;
};

// Says how the replay ended: stopped by the viewer, or whether its pictures matched the kept show's.
// The exit status it leaves.
int tell_replay(const ShowEnd& end, const std::optional<ShowInterrupted>& viewer_stop, const ShowRecord& kept,
                const ShowRecord& wanted, const std::string& problem) {
    if (viewer_stop) {
        // Quitting a replay is no fault of the replay: the status is the stop's own.
        say(format(tr("the replay was stopped at %s of %s pictures"), grouped(kept.presents).c_str(),
                   grouped(wanted.presents).c_str()));
        return end.exit_status;
    }
    if (!problem.empty()) say(problem);
    const ReplayMatch match = match_replay(wanted, kept);
    const bool matched = match.matched;
    say(format(matched ? tr("the replay matched the kept show: %s") : tr("the replay did not match the kept show: %s"),
               match.words.c_str()));
    return !matched && end.exit_status == 0 ? 1 : end.exit_status;
}

}  // namespace

ShowEnd play_kept_show(Host& host, const KeepOptions& options) {
    ViewerStops window(host);
    std::optional<ReplayingHost> replaying;
    if (options.replay) replaying.emplace(window, *options.replay);
    RecordingHost recorder(replaying ? static_cast<Host&>(*replaying) : static_cast<Host&>(window));
    ShowEnd end = run_show(recorder);
    const ShowRecord kept = recorder.record();

    // The whole run was the kept show: it proves itself by its pictures, and is not kept as the last
    // show again; a file asked for with --keep still gets it, as it played.
    const bool replayed = replaying && replaying->replaying();
    if (replayed) end.exit_status = tell_replay(end, window.stop(), kept, *options.replay, replaying->problem());

    std::string error;
    if (!replayed) {
        if (const auto path = last_show_path(error)) {
            if (!write_show_record(*path, kept, error)) say(error);
        } else {
            say(error);
        }
    }
    if (options.keep) {
        if (!write_show_record(*options.keep, kept, error)) {
            say(error);
            if (end.exit_status == 0) end.exit_status = 1;
        }
    }
    return end;
}

}  // namespace vk
