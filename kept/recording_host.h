#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kept/show_record.h"
#include "platform/host.h"

namespace vk {

// Keeps the show that plays on another host. It also makes that host's clock the show's own: a wait that
// ends within `kOnTime` of what a headless host would return counts as ending then, so the show's clock
// moves only by its deadlines, its keys and real stalls, each of which is kept.
class RecordingHost final : public Host {
public:
    static constexpr Nanos kOnTime = 8'000'000;

    explicit RecordingHost(Host& inner);

    Nanos start_time_of_day() const override { return record_.start_time_of_day; }
    Nanos refresh_period() const override { return record_.refresh; }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override;
    // Kept as the wait without a key it stands for, while the inner host may still gather the time it
    // passes into one sleep.
    Nanos pass_time(Nanos now, Nanos deadline, KeyRing& keys) override;
    void present(const Screen& screen, Nanos now) override;
    void scene_begins(std::string_view scene) override { inner_.scene_begins(scene); }

    // The show kept so far: finished unless a wait of the host stopped it.
    ShowRecord record() const;

private:
    // Keeps one wait of the show, which `wait` carries out on the inner host.
    template <class Wait>
    Nanos keep_wait(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key, Wait&& wait);

    Host& inner_;
    ShowRecord record_;
    bool stopped_ = false;
    std::vector<std::uint8_t> last_pixels_;
    Palette last_palette_{};
};

}  // namespace vk
