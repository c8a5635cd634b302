// Every show the window plays is kept, so it can be played again exactly: in the window, by the renderer
// as pictures or a video. The file goes to $XDG_STATE_HOME/vorkandelita/last-show.json (by default
// ~/.local/state/vorkandelita/last-show.json) and, when asked, to a file of the viewer's choosing.
#pragma once

#include <optional>
#include <string>

#include "kept/show_file.h"
#include "show/show.h"

namespace vk {

struct KeepOptions {
    std::optional<std::string> keep;   // --keep FILE
    std::optional<ShowRecord> replay;  // --replay FILE, read
};

// Where the last show is kept, or nothing (with `error`) when neither XDG_STATE_HOME nor HOME says.
std::optional<std::string> last_show_path(std::string& error);

// Writes `record` as `path`, whole or not at all; the folders on the way are made (private to the user,
// as the state folders are meant to be). False with `error` naming the file and the reason.
bool write_show_record(const std::string& path, const ShowRecord& record, std::string& error);

// Plays one show on `host`, kept; replays the kept show first when there is one. Says on standard error
// what could not be kept and, after a replay, whether the pictures matched the kept ones, or where the
// viewer stopped it. The program's exit status: the show's (a replay stopped by the viewer too), or 1
// when a replay did not match or --keep's file could not be written. --keep's file gets the run as it
// played, replayed or not; the last show's file only a run that was not all replay.
ShowEnd play_kept_show(Host& host, const KeepOptions& options);

}  // namespace vk
