// The renderer's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/key_script.h"
#include "kept/show_record.h"

namespace vk {

struct RenderOptions {
    Nanos start = kNoon;
    std::optional<float> seed;
    std::vector<ScriptedKey> keys;
    std::vector<Nanos> snaps;  // whole microseconds, ascending, no two the same
    std::optional<std::filesystem::path> out;
    std::optional<Nanos> until;  // as the user gave it
    bool report = false;
    std::optional<std::filesystem::path> video;
    int scale = 1;
    std::optional<std::string> replay;  // --replay: a kept show's file, or a page's link to one
    std::optional<ShowRecord> kept;     // what it holds, once read
    bool help = false, version = false;

    Nanos limit() const { return until.value_or(kHeadlessRunLimit); }
    std::filesystem::path out_folder() const { return out.value_or("."); }
};

// Parses the arguments after the program's name. Returns nothing with `error` set on a usage error.
std::optional<RenderOptions> parse_render_options(const std::vector<std::string>& args, std::string& error);

// The full usage text, --help's answer.
std::string render_usage();

// A snapshot's file name, exact to the microsecond: "frame-0020.000.png" for 20 s, "frame-0020.000250.png"
// for 20.00025 s.
std::string snapshot_name(Nanos t);

// Seconds as the renderer writes them in messages: "20", "80.5", "0.001".
std::string seconds_text(Nanos t);

}  // namespace vk
