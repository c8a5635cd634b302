// Keeps the show that plays on another host, however it ends: it notes where a stop came (the wait or
// the present the inner host threw it from) and how the show ended, then lets the stop go on its way.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kept/show_record.h"
#include "platform/host.h"

namespace vk {

// It also makes the inner host's clock the show's own: a wait that ends within `kOnTime` of what a
// headless host would return counts as ending then, so the show's clock moves only by its deadlines, its
// keys and real stalls, each of which is kept.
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
    // A present the inner host is stopped in (it sleeps for its moment before it shows the picture) is
    // not counted: the kept show's last picture is the one before it.
    void present(const Screen& screen, Nanos now) override;
    void scene_begins(std::string_view scene) override { inner_.scene_begins(scene); }

    // The show kept so far: run to its end unless the inner host stopped it.
    ShowRecord record() const;
    // Notes that the show stops, as `ending` says, in the wait or the present under way on the inner host
    // now, where no exception passes through (a program that ends a show without unwinding it).
    void stop_here(ShowEnding ending);

private:
    // Keeps one wait of the show, which `wait` carries out on the inner host.
    template <class Wait>
    Nanos keep_wait(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key, Wait&& wait);
    // Notes the stop now passing through, from a wait or a present.
    void stopped(StopPoint where);
    void note_stop(StopPoint where, ShowEnding ending);

    Host& inner_;
    ShowRecord record_;
    StopPoint inside_ = StopPoint::None;  // what the inner host is doing now: a wait, a present or neither
    std::vector<std::uint8_t> last_pixels_;
    const Screen* last_screen_ = nullptr;  // the screen last presented, whose change spans follow it
    Palette last_palette_{};
};

}  // namespace vk
