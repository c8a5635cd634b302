// The show playing by itself, again and again, as a screen saver or in a kiosk: a host that types. It
// stands between the show and the real host and, as each scene begins, draws from a table for that scene
// which of its keys to press and when: the title moved on after a while, sometimes the credit line, the
// arrows in the flight and Esc or Shift+B to end it, a key now and then later on. The show's code knows
// nothing of it. Each show starts at the real host's time of day then, so each has a seed of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "show/show.h"

namespace vk {

class DemoHost final : public Host {
public:
    // `seed` chooses the keys and their moments; with `viewer_ends_it`, a key the viewer types into the
    // real host ends the demo.
    DemoHost(Host& inner, std::uint64_t seed, bool viewer_ends_it);

    Nanos start_time_of_day() const override;
    Nanos refresh_period() const override { return inner_.refresh_period(); }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override;
    void present(const Screen& screen, Nanos now) override { inner_.present(screen, now + base_); }
    void scene_begins(std::string_view scene) override;

    // Makes ready for the next show, whose clock starts from 0 again where the real host's clock stands;
    // or, when the real host started its own clock again (it does so when the viewer asks for a new
    // show), where that one starts.
    void next_show(bool real_clock_started_again = false);
    // Whether the viewer's key ended the demo.
    bool ended_by_viewer() const { return ended_by_viewer_; }

private:
    struct Press {
        Nanos at;
        Key key;
    };
    void plan(std::string_view scene, Nanos from);
    void type_until(Nanos time, KeyRing& keys);

    Host& inner_;
    std::mt19937_64 random_;
    bool viewer_ends_it_;
    bool ended_by_viewer_ = false;
    Nanos base_ = 0;              // the real host's clock when this show's clock read 0
    Nanos last_ = 0;              // the show's clock at the latest wait's end
    std::vector<Press> presses_;  // planned for the current scene, in time order
    std::size_t next_ = 0;
    // When the planned keys are all typed and the scene still goes on, this key comes every `again_`.
    std::optional<Key> again_key_;
    Nanos again_ = 0;
    Nanos again_at_ = kForever;
};

// Plays `shows` shows in a row on `host` (0: for ever) with the demo typing, each from a new time of day.
// Ends early, with the status of the show, when a show is stopped (a signal, the window closed) or the
// viewer types a key.
ShowEnd run_demo(Host& host, std::uint64_t seed, int shows, bool viewer_ends_it);

}  // namespace vk
