/*
 * Turns script text into timed keys, all or nothing: parse_key_script splits at white space, then
 * reads each word's time and key name. The first bad word ends the parse with a message. Keys keep
 * their written order, and empty text gives an empty script.
 */
#include "platform/key_script.h"

#include <cmath>
#include <sstream>

#include "platform/key_names.h"
#include "translation/translation.h"

namespace vk {

std::optional<double> parse_script_seconds(const std::string& text) {
    std::size_t used = 0;
    double seconds = 0;
    try {
        seconds = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
    // stod ignores trailing characters and accepts "inf", so "1.5x" and "inf" are refused here.
    // The upper bound keeps nanoseconds at 1e16 or less, within 64 bits.
    if (used != text.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7) return std::nullopt;
    return seconds;
}

std::optional<Nanos> parse_script_time(const std::string& text) {
    const auto seconds = parse_script_seconds(text);
    if (!seconds) return std::nullopt;
    return static_cast<Nanos>(std::llround(*seconds * kSecond));
}

std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error) {
    std::vector<ScriptedKey> script;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // The first colon splits, so "2::" is the colon key at 2 s.
        const auto colon = word.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == word.size()) {
            error = format(tr("a key must be written T:KEY, not \"%s\""), word.c_str());
            return std::nullopt;
        }
        const std::string time = word.substr(0, colon), name = word.substr(colon + 1);
        const auto at = parse_script_time(time);
        if (!at) {
            error = format(tr("bad key time \"%s\""), time.c_str());
            return std::nullopt;
        }
        const auto key = key_named(name);
        if (!key) {
            error = format(tr("unknown key \"%s\""), name.c_str());
            return std::nullopt;
        }
        script.push_back({*at, *key});
    }
    return script;
}

}  // namespace vk
