// The cartoon: plays the show in a window and ends, or plays a new one in the same window when the
// viewer asks (Ctrl+R). Apart from the usual --help and --version, the options are --fullscreen, those
// of kept shows (--keep, --replay) and the demo's (--demo, --window-id); the show itself reads no
// arguments, files or settings.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "files/output_file.h"
#include "show/demo.h"
#include "show/show.h"
#include "translation/translation.h"
#include "vk/version.h"
#include "window/keep_show.h"
#include "window/say.h"
#include "window/key_help.h"
#include "window/sdl_host.h"

namespace {

std::string usage() {
    return std::string(vk::tr("usage: vorkandelita [--fullscreen] [--keep FILE] [--replay FILE|LINK]\n"
           "       vorkandelita --demo [--fullscreen | --window-id ID]\n"
           "       vorkandelita --root\n"
           "       vorkandelita --help | --version\n")) +
           "\n" + vk::tr("Plays the cartoon \"Vorkandelita, part two\" once in a window, then ends.\n") +
           "\n" + vk::tr(
           "  --fullscreen     start in full screen instead of a window\n"
           "  --keep FILE      keep the show in FILE too (every show is kept in\n"
           "                   $XDG_STATE_HOME/vorkandelita/last-show.json, ~/.local/state/... by default)\n"
           "  --replay FILE|LINK\n"
           "                   play again the show kept in FILE, or in a link (show=2....); any key of the\n"
           "                   show takes over from there, and the run is kept as a show of its own;\n"
           "                   quitting it is no mismatch\n"
           "  --demo           play show after show by itself, with keys of its own, until a key is typed;\n"
           "                   into the window XSCREENSAVER_WINDOW names, when it is set\n"
           "  --window-id ID   draw into the X window ID (decimal, or hexadecimal after 0x)\n"
           "  --root, -root    the screen saver: the demo, drawn into the window XScreenSaver gives it\n"
           "                   (XSCREENSAVER_WINDOW), else into the X display's root window\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n") +
           "\n" +
           vk::key_help() +
           "\n" + vk::tr(
           "XScreenSaver offers only the hacks of its programs list: to have the demo among them, add\n"
           "this line under \"programs:\" in ~/.xscreensaver (which xscreensaver-settings writes):\n"
           "  vorkandelita --root \\n\\\n") +
           "\n" + vk::tr(
           "Ctrl+S saves into XDG_PICTURES_DIR (from user-dirs.dirs), else ~/Pictures, else the\n"
           "working folder, as vorkandelita-YYYY-MM-DD-HHMMSS.png.\n") +
           "\n" + vk::tr(
           "Exit status: 0 when the show ended, the window was closed or Ctrl+Q or Ctrl+W quit;\n"
           "1 when the window could not be opened, the display or the window was lost, a kept show\n"
           "could not be written or a replay did not match; 2 for a bad command line; 128 + N when\n"
           "stopped by signal N (SIGINT, SIGTERM or SIGHUP), in a replay too. See vorkandelita(6).\n");
}
// The window tests compare a picture the window saved with the renderer's of the same run, so they pin
// the time of day the show starts at, in seconds since midnight. No viewer is told of it.
std::optional<vk::Nanos> pinned_start_time() {
    const char* text = std::getenv("VORKANDELITA_TEST_START_SECONDS");
    if (text == nullptr) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds >= 86400) return std::nullopt;
    return static_cast<vk::Nanos>(std::llround(seconds * 1e9));
}

// Every error of the program is said here, on one line after the program's name; a bad command line
// (status 2) also points to --help. Returns the exit status.
int error_exit(int status, const std::string& message) {
    vk::say(message);
    if (status == 2) std::fputs(vk::tr("Try 'vorkandelita --help' for more information.\n"), stderr);
    return status;
}

// Says what is wrong with the command line; its exit status.
int usage_error(const std::string& message) { return error_exit(2, message); }

// Prints `text` on standard output; a full disk or a closed stream is an error, not a silent success.
int print_and_exit(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        return error_exit(1, std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    return 0;
}

// The options that go with the demo, and the window XScreenSaver hands it to draw into: 0 when all is
// well, else the exit status.
int settle_demo_window(bool demo, const vk::KeepOptions& keep, vk::WindowOptions& options) {
    if (demo && (keep.keep || keep.replay))
        return usage_error(vk::tr("the demo plays shows of its own: no --keep or --replay"));
    if (options.foreign_window != 0 && options.fullscreen)
        return usage_error(vk::tr("--window-id and --fullscreen exclude each other"));
    if (options.root_window && (options.foreign_window != 0 || options.fullscreen))
        return usage_error(vk::tr("--root draws into the screen saver's window: no --window-id or --fullscreen"));
    // XScreenSaver hands its hacks the window to draw into this way.
    if (const char* saver = std::getenv("XSCREENSAVER_WINDOW"); demo && options.foreign_window == 0 && saver) {
        const auto id = vk::parse_window_id(saver);
        if (!id) return error_exit(1, std::string("XSCREENSAVER_WINDOW is \"") + saver + "\", not an X window id");
        options.foreign_window = *id;
    }
    return 0;
}

// The command line, read into what the window and the kept shows need.
struct Arguments {
    vk::WindowOptions options;
    vk::KeepOptions keep;
    bool demo = false;        // --demo, or --root
    bool demo_given = false;  // --demo itself
};

// --keep FILE or --replay FILE|LINK, at argv[i]: 0 when taken (i then at its file), else the exit status.
int take_kept_show_option(int argc, char** argv, int& i, vk::KeepOptions& keep) {
    const std::string arg = argv[i];
    if (i + 1 == argc || argv[i + 1][0] == '\0') return usage_error(vk::format(vk::tr("%s needs a file"), arg.c_str()));
    if ((arg == "--keep" && keep.keep) || (arg == "--replay" && keep.replay))
        return usage_error(vk::format(vk::tr("%s given twice"), arg.c_str()));
    const std::string file = argv[++i];
    std::string error;
    if (arg == "--keep") {
        if (!vk::check_output_folder(vk::folder_of(file), error) || !vk::check_output_target(file, error))
            return error_exit(1, "cannot keep the show as " + file + ": " + error);
        keep.keep = file;
        return 0;
    }
    keep.replay = vk::read_show_record(file, error);
    if (!keep.replay) return error_exit(1, error);
    return 0;
}

// The demo's options and the window to draw into, at argv[i]: true when it was one of them.
bool take_demo_option(int argc, char** argv, int& i, Arguments& args, int& status) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
        if (args.demo_given) status = usage_error(vk::tr("--demo given twice"));
        args.demo = args.demo_given = true;
        return true;
    }
    // The screen saver's own option: every XScreenSaver hack is run with it, in either spelling.
    if (arg == "--root" || arg == "-root") {
        if (args.options.root_window) status = usage_error(vk::format(vk::tr("%s given twice"), arg.c_str()));
        args.demo = args.options.root_window = true;
        return true;
    }
    if (arg != "--window-id") return false;
    if (i + 1 == argc) {
        status = usage_error(vk::tr("--window-id needs a window"));
    } else if (args.options.foreign_window != 0) {
        status = usage_error(vk::tr("--window-id given twice"));
    } else if (const auto id = vk::parse_window_id(argv[++i])) {
        args.options.foreign_window = *id;
    } else {
        status = usage_error(std::string("bad --window-id ") + argv[i] + " (want an X window id, such as 0x2a00007)");
    }
    return true;
}

// Reads the command line into `args`: -1 to go on and play, else the exit status (--help and --version
// are answered here).
int read_arguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        int status = 0;
        if (take_demo_option(argc, argv, i, args, status)) {
            if (status != 0) return status;
        } else if (arg == "--keep" || arg == "--replay") {
            if (const int kept = take_kept_show_option(argc, argv, i, args.keep); kept != 0) return kept;
        } else if (arg == "--help") {
            return print_and_exit(usage().c_str());
        } else if (arg == "--version") {
            return print_and_exit((vk::version_line("vorkandelita") + "\n" + vk::sdl_version() + "\n").c_str());
        } else if (arg == "--fullscreen") {
            args.options.fullscreen = true;
        } else {
            return usage_error(vk::format(vk::tr("unknown option '%s'"), arg.c_str()));
        }
    }
    if (const int status = settle_demo_window(args.demo, args.keep, args.options); status != 0) return status;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    vk::start_translations();
    Arguments args;
    if (const int status = read_arguments(argc, argv, args); status >= 0) return status;
    vk::WindowOptions& options = args.options;
    vk::KeepOptions& keep = args.keep;
    options.start_time_of_day = pinned_start_time();
    options.demo = args.demo;
    std::string error;
    auto host = vk::open_window_host(options, error);
    if (!host) return error_exit(1, error);
    // In someone else's window the viewer's keys are not ours to take: the screen saver ends the demo.
    if (args.demo) return vk::run_demo(*host, std::random_device{}(), 0, options.foreign_window == 0).exit_status;
    // Each new show starts from the title on its own clock, and so on a new seed; the window stays, and
    // each show is kept. A replay is the first show's only.
    for (;;) {
        const vk::ShowEnd end = vk::play_kept_show(*host, keep);
        if (!end.start_again) return end.exit_status;
        keep.replay.reset();
    }
}
