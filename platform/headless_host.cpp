#include "platform/headless_host.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vk {

HeadlessHost::HeadlessHost(Nanos start_time_of_day, std::vector<ScriptedKey> script, Nanos until)
    : start_time_of_day_(start_time_of_day), script_(std::move(script)), until_(until) {
    std::stable_sort(script_.begin(), script_.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.at < b.at; });
}

void HeadlessHost::deliver_until(Nanos time, KeyRing& keys) {
    for (; next_key_ < script_.size() && script_[next_key_].at <= time; ++next_key_) {
        if (!keys.push(script_[next_key_].key)) dropped_.push_back(script_[next_key_]);
    }
}

Nanos HeadlessHost::wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) {
    if (now > until_) throw ShowInterrupted{3, "time limit reached"};
    deliver_until(now, keys);
    Nanos end = std::max(now, deadline);
    if (wake_on_key && keys.empty() && next_key_ < script_.size()) end = std::min(end, script_[next_key_].at);
    if (wake_on_key && !keys.empty()) end = now;
    // Without a time limit, a wait for a key the script will never give would run the clock to its end.
    if (wake_on_key && keys.empty() && next_key_ == script_.size() && end == kForever)
        throw ShowInterrupted{3, "waiting for a key after the last scripted key"};
    if (end > until_) throw ShowInterrupted{3, "time limit reached"};
    deliver_until(end, keys);
    return end;
}

void HeadlessHost::present(const Screen& screen, Nanos now) {
    ++presents_;
    if (observer_) observer_(screen, now);
}

namespace {

// The keys with names, in the order --help lists them.
const std::vector<std::pair<std::string, Key>>& named_key_table() {
    static const std::vector<std::pair<std::string, Key>> table = [] {
        std::vector<std::pair<std::string, Key>> t = {
            {"Esc", Key::character(code::kEscape)},   {"Enter", Key::character(code::kEnter)},
            {"Space", Key::character(' ')},           {"Tab", Key::character(code::kTab)},
            {"Backspace", Key::character(code::kBackspace)},
            {"Left", Key::extended(scan::kLeft)},     {"Right", Key::extended(scan::kRight)},
            {"Up", Key::extended(scan::kUp)},         {"Down", Key::extended(scan::kDown)},
            {"Home", Key::extended(scan::kHome)},     {"End", Key::extended(scan::kEnd)},
            {"PgUp", Key::extended(scan::kPageUp)},   {"PgDn", Key::extended(scan::kPageDown)},
            {"Ins", Key::extended(scan::kInsert)},    {"Del", Key::extended(scan::kDelete)},
        };
        for (int n = 1; n <= 10; ++n)
            t.push_back({"F" + std::to_string(n), Key::extended(static_cast<std::uint8_t>(scan::kF1 + n - 1))});
        t.push_back({"F11", Key::extended(scan::kF11)});
        t.push_back({"F12", Key::extended(scan::kF12)});
        return t;
    }();
    return table;
}

}  // namespace

std::optional<Key> key_named(const std::string& name) {
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return Key::character(name[0]);
    for (const auto& [n, key] : named_key_table())
        if (n == name) return key;
    return std::nullopt;
}

std::string key_name(const Key& key) {
    if (key.code > ' ' && key.code < 127) return std::string(1, key.code);
    for (const auto& [n, k] : named_key_table())
        if (k == key) return n;
    return key.code != 0 ? "code " + std::to_string(static_cast<unsigned char>(key.code))
                         : "scan code " + std::to_string(key.scan);
}

std::vector<std::string> named_keys() {
    std::vector<std::string> names;
    for (const auto& entry : named_key_table()) names.push_back(entry.first);
    return names;
}

std::optional<double> parse_script_seconds(const std::string& text) {
    std::size_t used = 0;
    double seconds = 0;
    try {
        seconds = std::stod(text, &used);
    } catch (...) {
        return std::nullopt;
    }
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
        const auto colon = word.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == word.size()) {
            error = "a key must be written T:KEY, not \"" + word + "\"";
            return std::nullopt;
        }
        const std::string time = word.substr(0, colon), name = word.substr(colon + 1);
        const auto at = parse_script_time(time);
        if (!at) {
            error = "bad key time \"" + time + "\"";
            return std::nullopt;
        }
        const auto key = key_named(name);
        if (!key) {
            error = "unknown key \"" + name + "\"";
            return std::nullopt;
        }
        script.push_back({*at, *key});
    }
    return script;
}

}  // namespace vk
