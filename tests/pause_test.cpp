// Paused time is not show time: a host that pauses inside its waits, as the window does for the viewer's
// Pause key or a minimised window, must leave every presented picture, and the moment of the show's
// clock at which it is presented, exactly as a run without a pause has them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pause_clock.h"
#include "kept/show_record.h"
#include "show/show.h"
#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::concat;
using testing::keys_at;
using testing::seconds;

struct Presented {
    std::uint64_t hash;
    Nanos at;
    bool operator==(const Presented&) const = default;
};


struct Pause {
    Nanos at;      // the first wait at or after this moment of the show's clock pauses
    Nanos length;  // of real time
};

// A real-time host on a virtual real clock: the show's clock is what the PauseClock makes of it, and
// the key script and time limit are the headless host's, on the show's clock. Inside the wait where a
// pause is due the real clock runs on by the pause's length while the show's clock stands still.
class PausingHost final : public Host {
public:
    PausingHost(Nanos start, std::vector<ScriptedKey> script, std::vector<Pause> pauses)
        : inner_(start, std::move(script), seconds(900)), pauses_(std::move(pauses)) {}

    Nanos start_time_of_day() const override { return inner_.start_time_of_day(); }
    Nanos refresh_period() const override { return inner_.refresh_period(); }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        real_ = std::max(real_, now + clock_.paused_for(real_));
        while (next_ < pauses_.size() && pauses_[next_].at <= clock_.show_time(real_)) {
            clock_.pause(real_);
            real_ += pauses_[next_].length;
            EXPECT_EQ(clock_.show_time(real_), now) << "the show's clock ran on in a pause";
            clock_.go_on(real_);
            ++next_;
            ++paused_;
        }
        const Nanos end = inner_.wait_until(clock_.show_time(real_), deadline, keys, wake_on_key);
        real_ = end + clock_.paused_for(real_);
        return clock_.show_time(real_);
    }
    void present(const Screen& screen, Nanos now) override { shown.push_back({picture_hash(screen), now}); }

    std::vector<Presented> shown;
    std::size_t pauses_taken() const { return paused_; }

private:
    HeadlessHost inner_;
    PauseClock clock_;
    Nanos real_ = 0;
    std::vector<Pause> pauses_;
    std::size_t next_ = 0;
    std::size_t paused_ = 0;
};

// Through every scene: the marquee ends at 20 s, "?" brings the credit up in the flight and Right and
// Left pulse the saucer, "B" ends it at 30 s, the beam runs its 10 s, the walk and the last line their
// own time.
std::vector<ScriptedKey> whole_show() {
    return concat({keys_at(seconds(20), {"x"}), keys_at(seconds(24), {"?"}), keys_at(seconds(25), {"x"}),
                   keys_at(seconds(26), {"Left"}), keys_at(seconds(27), {"Right"}), keys_at(seconds(30), {"B"})});
}

TEST(Pause, APauseOfAnyLengthLeavesEveryPresentedPictureAndItsMomentUnchanged) {
    constexpr Nanos kBeforeMidnight = kDay - 33 * kSecond;
    const struct {
        const char* name;
        Nanos start;
        std::vector<Pause> pauses;
    } cases[] = {
        {"a moment in the monsters", kNoon, {{seconds(0.5), 1}}},
        {"three seconds in the marquee", kNoon, {{seconds(15), seconds(3)}}},
        {"in the credit's wait, the flight's frames and the beam", kNoon,
         {{seconds(24.5), seconds(2)}, {seconds(28), seconds(0.011)}, {seconds(35), seconds(3)}}},
        {"an hour in the beam", kNoon, {{seconds(32), 3600 * kSecond}}},
        {"a day and a bit in the closing scene", kNoon, {{seconds(45), kDay + seconds(7)}}},
        {"across midnight in the beam", kBeforeMidnight, {{seconds(31), seconds(5)}}},
        {"in every tenth of a second", kNoon,
         [] {
             std::vector<Pause> many;
             for (int i = 0; i < 900; ++i) many.push_back({i * kSecond / 10, seconds(0.05) + i});
             return many;
         }()},
    };
    std::map<Nanos, std::vector<Presented>> unpaused;
    for (const Nanos start : {kNoon, kBeforeMidnight}) {
        PausingHost plain(start, whole_show(), {});
        ASSERT_EQ(run_show(plain).exit_status, 0);
        ASSERT_GT(plain.shown.size(), 100u);
        unpaused[start] = plain.shown;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PausingHost paused(c.start, whole_show(), c.pauses);
        ASSERT_EQ(run_show(paused).exit_status, 0);
        EXPECT_GT(paused.pauses_taken(), 0u) << "no wait came after the pause's moment";
        const std::vector<Presented>& plain = unpaused[c.start];
        EXPECT_TRUE(paused.shown == plain) << "presented " << paused.shown.size() << " pictures, not "
                                           << plain.size() << ", or others";
    }
}

// The clock itself: standing still while paused, a second pause request changing nothing, and real time
// going backwards (a host's clock never does, but the offset must not turn negative).
TEST(Pause, TheClockStandsStillWhilePausedAndGoesOnFromWhereItStopped) {
    PauseClock clock;
    EXPECT_EQ(clock.show_time(seconds(5)), seconds(5));
    clock.pause(seconds(5));
    clock.pause(seconds(6));
    EXPECT_TRUE(clock.paused());
    EXPECT_EQ(clock.show_time(seconds(9)), seconds(5));
    EXPECT_EQ(clock.paused_for(seconds(9)), seconds(4));
    clock.go_on(seconds(12));
    clock.go_on(seconds(13));
    EXPECT_FALSE(clock.paused());
    EXPECT_EQ(clock.show_time(seconds(12)), seconds(5));
    EXPECT_EQ(clock.show_time(seconds(20)), seconds(13));
    clock.pause(seconds(20));
    clock.go_on(seconds(19));
    EXPECT_EQ(clock.paused_for(seconds(30)), seconds(7));
}

}  // namespace
}  // namespace vk
