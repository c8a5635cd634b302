// The demo: a host that types plays show after show to the star drift by itself, each from a time of
// day of its own, and a viewer's key ends it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "show/demo.h"

namespace vk {
namespace {

// The headless host, with a note of every scene that began, each show's start time and the keys typed.
class Watched final : public Host {
public:
    Nanos start_time_of_day() const override { return inner.start_time_of_day(); }
    Nanos refresh_period() const override { return inner.refresh_period(); }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        if (viewer_key_at && now >= *viewer_key_at) {
            keys.push(Key::character('v'));
            viewer_key_at.reset();
        }
        return inner.wait_until(now, deadline, keys, wake_on_key);
    }
    void present(const Screen& screen, Nanos now) override {
        inner.present(screen, now);
        ++presents;
    }
    void scene_begins(std::string_view scene) override { scenes.emplace_back(scene); }

    HeadlessHost inner{3 * 3600 * kSecond, {}, kForever};
    std::vector<std::string> scenes;
    std::size_t presents = 0;
    std::optional<Nanos> viewer_key_at;  // on the real host's clock
};

std::size_t count(const std::vector<std::string>& scenes, const std::string& name) {
    return static_cast<std::size_t>(std::count(scenes.begin(), scenes.end(), name));
}

TEST(Demo, PlaysThreeShowsInARowEachToTheStarDrift) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Watched host;
        // Each show's own start, as the demo gives it to the show.
        const ShowEnd end = run_demo(host, seed, 3, true);
        EXPECT_EQ(end.exit_status, 0) << "seed " << seed;
        const std::vector<std::string> one_show{"title", "flight", "beam", "closing", "drift"};
        std::vector<std::string> three;
        for (int i = 0; i < 3; ++i) three.insert(three.end(), one_show.begin(), one_show.end());
        EXPECT_EQ(host.scenes, three) << "seed " << seed;
    }
}

// The moments are drawn: two seeds give two different demos, one seed the same demo.
TEST(Demo, TheSeedChoosesTheMoments) {
    auto played = [](std::uint64_t seed) {
        Watched host;
        std::vector<Nanos> times;
        host.inner.on_present([&](const Screen&, Nanos now) { times.push_back(now); });
        run_demo(host, seed, 1, true);
        return times;
    };
    EXPECT_EQ(played(7), played(7));
    EXPECT_NE(played(7), played(8));
}

// Each show of a demo starts at the time of day the previous one ended, so each has its own seed.
TEST(Demo, EachShowStartsAtATimeOfDayOfItsOwn) {
    Watched host;
    DemoHost demo(host, 1, true);
    std::set<Nanos> starts;
    for (int i = 0; i < 3; ++i) {
        starts.insert(demo.start_time_of_day());
        EXPECT_EQ(run_show(demo).exit_status, 0);
        demo.next_show();
    }
    EXPECT_EQ(starts.size(), 3u);
}

// A key of the viewer ends the demo at once, with status 0; without `viewer_ends_it` it is ignored.
TEST(Demo, AViewersKeyEndsIt) {
    for (const bool ends : {true, false}) {
        Watched host;
        host.viewer_key_at = 30 * kSecond;
        const ShowEnd end = run_demo(host, 1, 2, ends);
        EXPECT_EQ(end.exit_status, 0);
        EXPECT_EQ(count(host.scenes, "drift"), ends ? 0u : 2u) << ends;
    }
}

}  // namespace
}  // namespace vk
