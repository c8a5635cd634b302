// A host that stops the show at every instant sync, so a test sees the screen at each of the show's polls
// and clock reads, exactly between two loops, and can press keys right there.
//
// Its refresh period is a whole day, so the platform never syncs in the middle of drawing: the only calls
// that reach this host are polls, clock reads and the waits for a key or for the clock. A wait for the
// clock jumps to its deadline; a wait for a key asks the test for one (and may let time pass, as a viewer
// who reads the credit line for a while).
#pragma once

#include <functional>
#include <memory>

#include "platform/host.h"
#include "platform/platform.h"

namespace vk::testing {

class SteppingHost final : public Host {
public:
    // Called at each poll or clock read with the screen as it stands, the clock, and the keyboard buffer.
    using Step = std::function<void(const Screen&, Nanos now, KeyRing& keys)>;
    // Called when the show waits for a key and none is pending; it must push one.
    using KeyWait = std::function<void(const Screen&, Nanos now, KeyRing& keys)>;

    explicit SteppingHost(Nanos start_time_of_day, Nanos limit = 600 * kSecond)
        : start_(start_time_of_day), limit_(limit) {}

    void attach(const Platform& io) { io_ = &io; }
    Step on_step;
    KeyWait on_key_wait;
    Nanos key_wait_length = 0;  // how long the viewer takes to press the key a wait asks for

    Nanos start_time_of_day() const override { return start_; }
    Nanos refresh_period() const override { return kDay; }
    void present(const Screen&, Nanos) override {}

    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        if (now > limit_) throw ShowInterrupted{3, "stepping host: time limit"};
        if (deadline <= now) {
            if (on_step) on_step(io_->screen(), now, keys);
            return now;
        }
        if (!wake_on_key) return deadline;
        if (!keys.empty()) return now;
        if (on_key_wait) on_key_wait(io_->screen(), now, keys);
        if (keys.empty()) throw ShowInterrupted{3, "stepping host: a key wait got no key"};
        return now + key_wait_length;
    }

private:
    Nanos start_;
    Nanos limit_;
    const Platform* io_ = nullptr;
};

// A stepping host and a platform on it; the platform lives on the heap because it holds the whole screen.
struct SteppingRig {
    explicit SteppingRig(Nanos start_time_of_day = kNoon)
        : host(start_time_of_day), io(std::make_unique<Platform>(host)) {
        host.attach(*io);
        io->set_screen_mode();
    }
    const Screen& screen() const { return io->screen(); }
    SteppingHost host;
    std::unique_ptr<Platform> io;
};

}  // namespace vk::testing
