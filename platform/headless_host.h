// A host without a window: a virtual clock that starts at a given time of day and jumps over every wait,
// and keys from a script (platform/key_script.h), each queued once the clock reaches its time. Given the
// start time, the seed and the script, a run is exactly repeatable. Tests and the renderer play the show
// on it; a kept show is replayed over it (kept/replaying_host.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/key_script.h"

namespace vk {

class HeadlessHost final : public Host {
public:
    using PresentObserver = std::function<void(const Screen&, Nanos)>;

    explicit HeadlessHost(Nanos start_time_of_day = kNoon, std::vector<ScriptedKey> script = {},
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
    std::vector<ScriptedKey> keys_not_typed() const {
        return {script_.begin() + static_cast<std::ptrdiff_t>(next_key_), script_.end()};
    }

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

}  // namespace vk
