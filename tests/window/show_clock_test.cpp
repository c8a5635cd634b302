// The window's show clock against a fake real-time clock: what each wait sleeps, what it returns, and
// how pauses, late and early wake-ups and a stopped process move the show's time. No display, no sleep.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "window/show_clock.h"

namespace vk {
namespace {

constexpr Nanos kMs = 1'000'000;

// Real time that moves only when the clock looks: by default each look sleeps its whole length, as a
// wake-up that nothing ends early; `on_look` makes it wake early or late, type a key, pause or stall.
class FakeHost final : public ShowClockHost {
public:
    Nanos real = 7 * kSecond;  // the origin is no business of the clock's
    std::vector<Nanos> looks;  // the length of every look, in order
    std::function<void(Nanos length, KeyRing& keys)> on_look;
    ShowClock clock{*this};

    Nanos real_time() const override { return real; }
    void look(Nanos length, KeyRing& keys) override {
        looks.push_back(length);
        if (on_look) on_look(length, keys);
        else real += length;
        clock.looked();
    }
    void between_looks() override {}
};

class ShowClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.clock.restart(false);
        host.clock.begin_at_first_call();
    }
    // A long-ago look, so the next zero-length wait looks again.
    void look_long_ago() {
        KeyRing keys;
        host.on_look = [&](Nanos, KeyRing&) {};
        host.look(0, keys);
        host.on_look = nullptr;
        host.real += kSecond;
        host.clock.begin_at_first_call();
        host.looks.clear();
    }
    FakeHost host;
    KeyRing keys;
};

TEST_F(ShowClockTest, TheShowsTimeStartsAtItsFirstCallNotAtTheWindowsOpening) {
    host.clock.restart(false);
    host.real += 5 * kSecond;  // a slow start: the window, a loaded machine
    EXPECT_EQ(host.clock.show_now(), 5 * kSecond);
    host.clock.begin_at_first_call();
    EXPECT_EQ(host.clock.show_now(), 0);
    host.real += 2 * kSecond;
    host.clock.begin_at_first_call();  // later calls leave it be
    EXPECT_EQ(host.clock.show_now(), 2 * kSecond);
    // A new show on the same window starts over, and its first call sets 0 again.
    host.clock.restart(false);
    host.real += 3 * kSecond;
    host.clock.begin_at_first_call();
    EXPECT_EQ(host.clock.show_now(), 0);
}

// How far the clock may run ahead of real time before a wait sleeps, and what it sleeps.
struct AheadCase {
    const char* name;
    Nanos ahead;        // the deadline, ahead of the show's time in real time
    bool poll;          // a poll of the keys (wait_until, deadline == now) rather than a timed pass
    bool looked_now;    // whether the host has just looked
    std::vector<Nanos> looks;
};

class ShowClockAheadTest : public ShowClockTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(ShowClockAheadTest, SleepsOnlyWhenTheClockIsFarAhead) {
    const AheadCase& c = GetParam();
    if (c.looked_now) host.clock.looked();
    else look_long_ago();
    const Nanos start = host.clock.show_now();
    const Nanos deadline = start + c.ahead;
    const Nanos returned = c.poll ? host.clock.wait_until(deadline, deadline, keys, false)
                                  : host.clock.pass_time(deadline, keys);
    EXPECT_EQ(host.looks, c.looks);
    EXPECT_EQ(returned, deadline);  // the show's clock goes to its deadline whether or not it slept
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowClockAheadTest,
    ::testing::Values(
        AheadCase{"PassWithinTheLeadOnlyLooks", 100 * kMs, false, false, {0}},
        AheadCase{"PassWithinTheLeadJustAfterALookDoesNotLook", 100 * kMs, false, true, {}},
        AheadCase{"PassAtTheLeadOnlyLooks", ShowClock::kTimedWaitAhead, false, false, {0}},
        AheadCase{"PassBeyondTheLeadSleepsToTheDeadline", 300 * kMs, false, true, {300 * kMs}},
        AheadCase{"PollWithinTheKeysLagOnlyLooks", 30 * kMs, true, false, {0}},
        AheadCase{"PollBeyondTheKeysLagSleeps", 40 * kMs, true, true, {40 * kMs}},
        AheadCase{"PassAtTheDeadlineOnlyLooks", 0, false, false, {0}}),
    [](const ::testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

TEST_F(ShowClockTest, AWaitWokenEarlySleepsAgainUntilItsTime) {
    host.on_look = [&](Nanos length, KeyRing&) { host.real += std::min(length, 3 * kMs); };
    EXPECT_EQ(host.clock.wait_until(0, 10 * kMs, keys, false), 10 * kMs);
    EXPECT_EQ(host.looks, (std::vector<Nanos>{10 * kMs, 7 * kMs, 4 * kMs, kMs}));
    EXPECT_EQ(host.clock.show_now(), 10 * kMs);
}

TEST_F(ShowClockTest, AWaitWokenLateReturnsTheTimeItFoundNotItsDeadline) {
    host.on_look = [&](Nanos length, KeyRing&) { host.real += length + 5 * kMs; };
    EXPECT_EQ(host.clock.pass_time(300 * kMs, keys), 305 * kMs);
    EXPECT_EQ(host.looks.size(), 1u);
}

TEST_F(ShowClockTest, APictureWaitsForItsTimeOnlyWhenItWouldComeNoticeablyEarly) {
    host.clock.before_present(3 * kMs, keys);  // within kEarlyPresent: shown now
    EXPECT_TRUE(host.looks.empty());
    host.clock.before_present(20 * kMs, keys);
    EXPECT_EQ(host.looks, (std::vector<Nanos>{20 * kMs}));
    EXPECT_EQ(host.clock.show_now(), 20 * kMs);
    // A late picture (the host fell behind) is shown at once.
    host.real += 50 * kMs;
    host.looks.clear();
    host.clock.before_present(40 * kMs, keys);
    EXPECT_TRUE(host.looks.empty());
}

TEST_F(ShowClockTest, AKeyEndsAWaitThatWakesOnKeysAtTheKeysTime) {
    host.on_look = [&](Nanos length, KeyRing& ring) {
        host.real += std::min(length, 2 * kSecond);
        ring.push(Key::character('x'));
    };
    EXPECT_EQ(host.clock.wait_until(0, 10 * kSecond, keys, true), 2 * kSecond);
    EXPECT_EQ(host.looks, (std::vector<Nanos>{10 * kSecond}));
    EXPECT_EQ(keys.size(), 1u);
    // A key already waiting ends the next wait before any look.
    host.looks.clear();
    EXPECT_EQ(host.clock.wait_until(2 * kSecond, 5 * kSecond, keys, true), 2 * kSecond);
    EXPECT_TRUE(host.looks.empty());
}

TEST_F(ShowClockTest, ADueWaitForAKeyLooksOnceUnlessItJustLooked) {
    look_long_ago();
    const Nanos now = host.clock.show_now();
    EXPECT_EQ(host.clock.wait_until(now, now, keys, true), now);
    EXPECT_EQ(host.looks, (std::vector<Nanos>{0}));
    EXPECT_EQ(host.clock.wait_until(now, now, keys, true), now);  // just looked: no second look
    EXPECT_EQ(host.looks.size(), 1u);
}

// The beam's ten seconds with a pause from 4 s to 7 s of real time: the wait lasts 13 s of real time
// and ends at 10 s of the show's; what follows keeps the 3 s off its clock.
TEST_F(ShowClockTest, APauseInsideAWaitLengthensItAndStaysOffTheShowsClock) {
    const Nanos begun = host.real;
    host.on_look = [&](Nanos length, KeyRing&) {
        const Nanos at = host.real - begun;
        if (!host.clock.paused() && at < 4 * kSecond) {
            host.real += std::min(length, 4 * kSecond - at);
            if (host.real - begun == 4 * kSecond) host.clock.pause();
        } else if (host.clock.paused()) {
            host.real += std::min(length, 7 * kSecond - at);
            if (host.real - begun == 7 * kSecond) host.clock.go_on();
        } else {
            host.real += length;
        }
    };
    EXPECT_EQ(host.clock.wait_until(0, 10 * kSecond, keys, true), 10 * kSecond);
    EXPECT_EQ(host.real - begun, 13 * kSecond);
    // While paused it looked at least every kLongestSleep.
    for (const Nanos length : host.looks) EXPECT_LE(length, 10 * kSecond);
    EXPECT_EQ(host.clock.pass_time(10 * kSecond + 300 * kMs, keys), 10 * kSecond + 300 * kMs);
    EXPECT_EQ(host.real - begun, 13 * kSecond + 300 * kMs);
}

TEST_F(ShowClockTest, APauseTakenInOneWaitIsHeldThereAndTheNextWaitKeepsItsLength) {
    // The pause comes in the zero-length look of a short pass; it is held before that pass returns.
    look_long_ago();
    const Nanos start = host.clock.show_now();
    int looks_paused = 0;
    host.on_look = [&](Nanos length, KeyRing&) {
        if (length == 0 && !host.clock.paused() && looks_paused == 0) {
            host.clock.pause();
            return;
        }
        host.real += length;
        if (host.clock.paused() && ++looks_paused == 3) host.clock.go_on();
    };
    EXPECT_EQ(host.clock.pass_time(start + 10 * kMs, keys), start + 10 * kMs);
    EXPECT_FALSE(host.clock.paused());
    EXPECT_EQ(host.looks, (std::vector<Nanos>{0, ShowClock::kLongestSleep, ShowClock::kLongestSleep,
                                             ShowClock::kLongestSleep}));
    // The show's clock stood still through the pause's 750 ms: the next wait sleeps what it asks.
    host.looks.clear();
    const Nanos now = host.clock.show_now();
    EXPECT_EQ(now, start);
    EXPECT_EQ(host.clock.pass_time(now + 500 * kMs, keys), now + 500 * kMs);
    EXPECT_EQ(host.looks, (std::vector<Nanos>{500 * kMs}));
}

TEST_F(ShowClockTest, AHiddenWindowsNewShowStartsPausedAndWaitsForTheViewer) {
    host.clock.restart(true);
    host.clock.begin_at_first_call();
    EXPECT_TRUE(host.clock.paused());
    int looks = 0;
    host.on_look = [&](Nanos length, KeyRing&) {
        host.real += length;
        if (++looks == 4) host.clock.go_on();
    };
    EXPECT_EQ(host.clock.pass_time(0, keys), 0);
    EXPECT_EQ(looks, 4);
    EXPECT_EQ(host.clock.show_now(), 0);
}

// A process stopped (SIGSTOP, a suspended laptop) finds real time far on: the show's clock takes it as
// it is, and no wait after it sleeps or runs fast to catch up.
TEST_F(ShowClockTest, AStoppedProcessGoesOnFromTheTimeItFindsWithoutCatchingUp) {
    host.on_look = [&](Nanos length, KeyRing&) { host.real += length + 20 * kSecond; };
    EXPECT_EQ(host.clock.pass_time(300 * kMs, keys), 20 * kSecond + 300 * kMs);
    host.on_look = nullptr;
    host.looks.clear();
    const Nanos now = host.clock.show_now();
    EXPECT_EQ(host.clock.pass_time(now + 16 * kMs, keys), now + 16 * kMs);
    EXPECT_EQ(host.clock.wait_until(now + 16 * kMs, now + 16 * kMs, keys, false), now + 16 * kMs);
    host.clock.before_present(now, keys);
    for (const Nanos length : host.looks) EXPECT_EQ(length, 0);
    // In a wait for a key the stall ends the wait, due, at the time found.
    host.on_look = [&](Nanos length, KeyRing&) { host.real += length + 20 * kSecond; };
    const Nanos before = host.clock.show_now();
    EXPECT_EQ(host.clock.wait_until(before, before + kSecond, keys, true), before + 21 * kSecond);
}

}  // namespace
}  // namespace vk
