// The cartoon: plays the show once in a window and ends. Apart from the usual --help and --version, the
// options are --fullscreen and those of kept shows (--keep, --replay); the show itself reads no
// arguments, files or settings.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <random>

#include "show/demo.h"
#include "show/show.h"
#include "tools/output_file.h"
#include "vk/version.h"
#include "window/keep_show.h"
#include "window/sdl_host.h"

namespace {

constexpr const char* kUsage =
    "usage: vorkandelita [--fullscreen] [--keep FILE] [--replay FILE]\n"
    "       vorkandelita --demo [--fullscreen | --window-id ID]\n"
    "       vorkandelita --help | --version\n"
    "\n"
    "Plays the cartoon \"Vorkandelita, part two\" once in a window, then ends.\n"
    "\n"
    "  --fullscreen     start in full screen instead of a window (Alt+Enter switches)\n"
    "  --keep FILE      keep the show in FILE too (every show is kept in\n"
    "                   $XDG_STATE_HOME/vorkandelita/last-show.json, ~/.local/state/... by default)\n"
    "  --replay FILE    play the kept show in FILE again; any key of the show takes over from there,\n"
    "                   and the run is kept as a show of its own\n"
    "  --demo           play show after show by itself, with keys of its own, until a key is typed;\n"
    "                   into the window XSCREENSAVER_WINDOW names, when it is set\n"
    "  --window-id ID   draw into the X window ID (decimal, or hexadecimal after 0x)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Keys: any key moves the title on; Esc lands the saucer, B lands it at once, Left and Right\n"
    "stop and restart its pulsing; ? shows the credit line. See vorkandelita(6).\n";

// Prints `text` on standard output; a full disk or a closed stream is an error, not a silent success.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "vorkandelita: %s\nTry 'vorkandelita --help' for more information.\n", message.c_str());
    return 2;
}

int print_and_exit(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vorkandelita: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vk::WindowOptions options;
    vk::KeepOptions keep;
    bool demo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            if (demo) return usage_error("--demo given twice");
            demo = true;
            continue;
        }
        if (arg == "--window-id") {
            if (i + 1 == argc) return usage_error("--window-id needs a window");
            if (options.foreign_window != 0) return usage_error("--window-id given twice");
            const auto id = vk::parse_window_id(argv[++i]);
            if (!id)
                return usage_error(std::string("bad --window-id ") + argv[i] +
                                   " (want an X window id, such as 0x2a00007)");
            options.foreign_window = *id;
            continue;
        }
        if (arg == "--keep" || arg == "--replay") {
            if (i + 1 == argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "vorkandelita: %s needs a file\nTry 'vorkandelita --help' for more information.\n",
                             argv[i]);
                return 2;
            }
            if ((arg == "--keep" && keep.keep) || (arg == "--replay" && keep.replay)) {
                std::fprintf(stderr, "vorkandelita: %s given twice\nTry 'vorkandelita --help' for more information.\n",
                             argv[i]);
                return 2;
            }
            const std::string file = argv[++i];
            std::string error;
            if (arg == "--keep") {
                if (!vk::check_output_folder(vk::folder_of(file), error)) {
                    std::fprintf(stderr, "vorkandelita: cannot keep the show as %s: %s\n", file.c_str(), error.c_str());
                    return 1;
                }
                keep.keep = file;
            } else {
                keep.replay = vk::read_show_record(file, error);
                if (!keep.replay) {
                    std::fprintf(stderr, "vorkandelita: %s\n", error.c_str());
                    return 1;
                }
            }
            continue;
        }
        if (arg == "--help") return print_and_exit(kUsage);
        if (arg == "--version") return print_and_exit((std::string("vorkandelita ") + vk::kVersion + "\n").c_str());
        if (arg == "--fullscreen") {
            options.fullscreen = true;
            continue;
        }
        std::fprintf(stderr, "vorkandelita: unknown option '%s'\nTry 'vorkandelita --help' for more information.\n",
                     argv[i]);
        return 2;
    }

    if (demo && (keep.keep || keep.replay)) return usage_error("--demo plays shows of its own: no --keep or --replay");
    if (options.foreign_window != 0 && options.fullscreen)
        return usage_error("--window-id and --fullscreen exclude each other");
    // XScreenSaver hands its hacks the window to draw into this way.
    if (const char* saver = std::getenv("XSCREENSAVER_WINDOW"); demo && options.foreign_window == 0 && saver) {
        const auto id = vk::parse_window_id(saver);
        if (!id) {
            std::fprintf(stderr, "vorkandelita: XSCREENSAVER_WINDOW is \"%s\", not an X window id\n", saver);
            return 1;
        }
        options.foreign_window = *id;
    }

    std::string error;
    auto host = vk::open_window_host(options, error);
    if (!host) {
        std::fprintf(stderr, "vorkandelita: %s\n", error.c_str());
        return 1;
    }
    // In someone else's window the viewer's keys are not ours to take: the screen saver ends the demo.
    if (demo) return vk::run_demo(*host, std::random_device{}(), 0, options.foreign_window == 0).exit_status;
    return vk::play_kept_show(*host, keep).exit_status;
}
