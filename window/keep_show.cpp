#include "window/keep_show.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/output_file.h"
#include "platform/translation.h"

namespace vk {

namespace {

void say(const std::string& message) { std::fprintf(stderr, tr("vorkandelita: %s\n"), message.c_str()); }

std::string hex64(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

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
    return write_file(path, text.data(), text.size(), error);
}

ShowEnd play_kept_show(Host& host, const KeepOptions& options) {
    std::optional<ReplayingHost> replaying;
    if (options.replay) replaying.emplace(host, *options.replay);
    RecordingHost recorder(replaying ? static_cast<Host&>(*replaying) : host);
    ShowEnd end = run_show(recorder);
    const ShowRecord kept = recorder.record();

    if (replaying && replaying->replaying()) {
        // The whole run was the kept show: it proves itself by its pictures, and is not kept again.
        if (!replaying->problem().empty()) say(replaying->problem());
        const ShowRecord& wanted = *options.replay;
        const bool matched = kept.presents == wanted.presents && kept.last_picture == wanted.last_picture &&
                             kept.wait_count == wanted.wait_count;
        std::fprintf(stderr,
                     matched ? tr("vorkandelita: the replay matched the kept show: %" PRIu64 " pictures (kept: %" PRIu64
                                  "), the last %s (kept: %s)\n")
                             : tr("vorkandelita: the replay did not match the kept show: %" PRIu64
                                  " pictures (kept: %" PRIu64 "), the last %s (kept: %s)\n"),
                     kept.presents, wanted.presents, hex64(kept.last_picture).c_str(),
                     hex64(wanted.last_picture).c_str());
        if (!matched && end.exit_status == 0) end.exit_status = 1;
        return end;
    }

    std::string error;
    if (const auto path = last_show_path(error)) {
        if (!write_show_record(*path, kept, error)) say(error);
    } else {
        say(error);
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
