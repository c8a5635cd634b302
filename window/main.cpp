// The cartoon: plays the show once in a window and ends, or plays a new one in the same window when the
// viewer asks (Ctrl+R). Apart from the usual --help and --version, the only option is --fullscreen; the
// show itself reads no arguments, files or settings.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "show/show.h"
#include "vk/version.h"
#include "window/key_help.h"
#include "window/sdl_host.h"

namespace {

std::string usage() {
    return "usage: vorkandelita [--fullscreen]\n"
           "       vorkandelita --help | --version\n"
           "\n"
           "Plays the cartoon \"Vorkandelita, part two\" once in a window, then ends.\n"
           "\n"
           "  --fullscreen  start in full screen instead of a window\n"
           "  --help        show this help and exit\n"
           "  --version     show the version and exit\n"
           "\n" +
           vk::key_help() +
           "\n"
           "Ctrl+S saves into XDG_PICTURES_DIR (from user-dirs.dirs), else ~/Pictures, else the\n"
           "working folder, as vorkandelita-YYYY-MM-DD-HHMMSS.png.\n"
           "\n"
           "Exit status: 0 when the show ended, the window was closed or Ctrl+Q or Ctrl+W quit;\n"
           "1 when the window could not be opened or the display was lost; 2 for a bad command line;\n"
           "128 + N when stopped by signal N (SIGINT, SIGTERM or SIGHUP). See vorkandelita(6).\n";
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

// Prints `text` on standard output; a full disk or a closed stream is an error, not a silent success.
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") return print_and_exit(usage().c_str());
        if (arg == "--version") return print_and_exit((std::string("vorkandelita ") + vk::kVersion + "\n").c_str());
        if (arg == "--fullscreen") {
            options.fullscreen = true;
            continue;
        }
        std::fprintf(stderr, "vorkandelita: unknown option '%s'\nTry 'vorkandelita --help' for more information.\n",
                     argv[i]);
        return 2;
    }

    options.start_time_of_day = pinned_start_time();
    std::string error;
    auto host = vk::open_window_host(options, error);
    if (!host) {
        std::fprintf(stderr, "vorkandelita: %s\n", error.c_str());
        return 1;
    }
    // Each new show starts from the title on its own clock, and so on a new seed; the window stays.
    for (;;) {
        const vk::ShowEnd end = vk::run_show(*host);
        if (!end.start_again) return end.exit_status;
    }
}
