// Plays the show on the headless host and prints a hash of every presented picture, so that two builds
// of the show (the native one and the one for the web) can be checked to show the same pictures at the
// same moments. One source for both builds.
//
//   vorkandelita-show-hashes START_SECONDS SEED|- "T:KEY T:KEY ..." [UNTIL_SECONDS]
//
// Prints one line per present, "show-time hash" (nanoseconds, 64-bit FNV-1a of the pixels and the
// palette), then "end show-time presents" or, when the run was cut off, "stopped show-time presents".
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "kept/show_record.h"
#include "platform/headless_host.h"
#include "platform/key_script.h"
#include "platform/platform.h"
#include "show/show.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: vorkandelita-show-hashes START_SECONDS SEED|- \"T:KEY ...\" [UNTIL_SECONDS]\n");
        return 2;
    }
    const auto start = vk::parse_script_time(argv[1]);
    const std::string seed_text = argv[2];
    const auto seed = seed_text == "-" ? std::optional<double>() : vk::parse_script_seconds(seed_text);
    std::string error;
    const auto keys = vk::parse_key_script(argv[3], error);
    const auto until = argc == 5 ? vk::parse_script_time(argv[4]) : std::optional<vk::Nanos>(vk::kHeadlessRunLimit);
    if (!start || *start >= vk::kDay || (seed_text != "-" && !seed) || !keys || !until) {
        std::fprintf(stderr, "vorkandelita-show-hashes: bad arguments%s%s\n", error.empty() ? "" : ": ", error.c_str());
        return 2;
    }

    vk::HeadlessHost host(*start, *keys, *until);
    vk::Platform io(host, seed ? std::optional<float>(static_cast<float>(*seed)) : std::nullopt);
    vk::ShowState show;
    host.on_present([](const vk::Screen& screen, vk::Nanos now) {
        std::printf("%" PRId64 " %s\n", now, vk::hex64(vk::picture_hash(screen)).c_str());
    });
    const char* how = "end";
    try {
        vk::run_show(io, show);
    } catch (const vk::ShowInterrupted&) {
        how = "stopped";
    }
    std::printf("%s %" PRId64 " %zu\n", how, io.now(), host.presents());
    return 0;
}
