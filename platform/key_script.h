// Key scripts, the notation in which tests, the renderer and the hash driver say which keys a headless
// run types and when: "T:KEY T:KEY ...", T in seconds on the show's clock, KEY a script name of
// platform/key_names.h or one printable character. Also the time notation scripts and tools share, and
// how long a headless run may play.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace vk {

struct ScriptedKey {
    Nanos at = 0;  // on the show's clock
    Key key;
};

// Parses "T:KEY T:KEY ..." (words separated by white space). Returns nothing and sets `error` on bad input.
std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error);
// A time in seconds as scripts and tools write it: a plain non-negative number, at most 10^7.
std::optional<double> parse_script_seconds(const std::string& text);
// The same, as a time on the show's clock, rounded to the nanosecond.
std::optional<Nanos> parse_script_time(const std::string& text);

// How long a headless run may play when nothing else ends it: a show left waiting for a key stops here.
inline constexpr Nanos kHeadlessRunLimit = 900 * kSecond;

}  // namespace vk
