// A host without a window: a virtual clock that starts at a given time of day and jumps over every wait,
// and keys from a script, each queued once the clock reaches its time. Given the start time, the seed and
// the script, a run is exactly repeatable. Tests and the renderer play the show on it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace vk {

struct ScriptedKey {
    Nanos at = 0;  // on the show's clock
    Key key;
};

class HeadlessHost final : public Host {
public:
    using PresentObserver = std::function<void(const Screen&, Nanos)>;

    explicit HeadlessHost(Nanos start_time_of_day = 12 * 3600 * kSecond, std::vector<ScriptedKey> script = {},
                          Nanos until = kForever);

    Nanos start_time_of_day() const override { return start_time_of_day_; }
    Nanos refresh_period() const override { return kRefresh; }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override;
    void present(const Screen& screen, Nanos now) override;

    // Called with every presented picture.
    void on_present(PresentObserver observer) { observer_ = std::move(observer); }
    std::size_t presents() const { return presents_; }
    // The scripted keys that found the keyboard buffer full, with the time each was typed.
    std::size_t keys_dropped() const { return dropped_.size(); }
    const std::vector<ScriptedKey>& dropped_keys() const { return dropped_; }
    // The scripted keys whose time the run never reached.
    std::vector<ScriptedKey> keys_not_typed() const { return {script_.begin() + static_cast<std::ptrdiff_t>(next_key_), script_.end()}; }

    static constexpr Nanos kRefresh = kSecond / 60;

private:
    void deliver_until(Nanos time, KeyRing& keys);

    Nanos start_time_of_day_;
    std::vector<ScriptedKey> script_;
    std::size_t next_key_ = 0;
    Nanos until_;
    PresentObserver observer_;
    std::size_t presents_ = 0;
    std::vector<ScriptedKey> dropped_;
};

// Parses the script notation "T:KEY T:KEY ...": T in seconds on the show's clock, KEY one printable
// character or one of named_keys(): Esc Enter Space Tab Backspace Left Right Up Down Home End PgUp PgDn Ins
// Del F1..F12.
// Returns nothing and sets `error` on bad input.
std::optional<std::vector<ScriptedKey>> parse_key_script(const std::string& text, std::string& error);
// A time in seconds as scripts and tools write it: a plain non-negative number, at most 10^7.
std::optional<double> parse_script_seconds(const std::string& text);
// The same, as a time on the show's clock, rounded to the nanosecond.
std::optional<Nanos> parse_script_time(const std::string& text);

// How long a headless run may play when nothing else ends it: a show left waiting for a key stops here.
inline constexpr Nanos kHeadlessRunLimit = 900 * kSecond;
// One key by its script name; nothing when the name is unknown.
std::optional<Key> key_named(const std::string& name);
// The script name of a key (the first, where a key has two), or its code when it has none.
std::string key_name(const Key& key);
// Every key name the script takes that is not a single printable character, in a fixed order.
std::vector<std::string> named_keys();

}  // namespace vk
