// The cartoon: plays the show once in a window and ends. Apart from the usual --help and --version, the
// only option is --fullscreen; the show itself reads no arguments, files or settings.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "show/show.h"
#include "vk/version.h"
#include "window/sdl_host.h"

namespace {

constexpr const char* kUsage =
    "usage: vorkandelita [--fullscreen]\n"
    "       vorkandelita --help | --version\n"
    "\n"
    "Plays the cartoon \"Vorkandelita, part two\" once in a window, then ends.\n"
    "\n"
    "  --fullscreen  start in full screen instead of a window (Alt+Enter switches)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Keys: any key moves the title on; Esc lands the saucer, B lands it at once, Left and Right\n"
    "stop and restart its pulsing; ? shows the credit line. See vorkandelita(6).\n";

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

    std::string error;
    auto host = vk::open_window_host(options, error);
    if (!host) {
        std::fprintf(stderr, "vorkandelita: %s\n", error.c_str());
        return 1;
    }
    return vk::run_show(*host).exit_status;
}
