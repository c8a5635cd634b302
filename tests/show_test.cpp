// The whole show from its first scene to its end, on the headless host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "show/scene_keys.h"
#include "show/show.h"
#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::keys_at;
using testing::concat;
using testing::seconds;
using testing::ShowRig;

struct SceneLog final : ShowObserver {
    void scene_begins(std::string_view name) override { events.push_back("begin " + std::string(name)); }
    void scene_ends(std::string_view name) override { events.push_back("end " + std::string(name)); }
    std::vector<std::string> events;
};

// Only the keys the show cannot do without: one ends the title's marquee, "B" ends the flight.
std::vector<ScriptedKey> needed_keys() { return concat({keys_at(seconds(100), {"x"}), keys_at(seconds(101), {"B"})}); }

TEST(Show, RunsEverySceneInOrderToItsEndWithOnlyTheKeysItNeeds) {
    ShowRig rig(needed_keys(), seconds(600));
    SceneLog log;
    run_show(*rig.io, *rig.show, &log);
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin title", "end title", "begin flight", "end flight",
                                                   "begin beam", "end beam", "begin closing", "end closing",
                                                   "begin drift", "end drift"}));
    EXPECT_EQ(rig.io->pending_keys(), 0u);
    // The part-two line is the last text on the screen, and the landed saucer's lights are gone.
    const Screen& s = rig.screen();
    int line = 0;
    for (int y = 27 * 16; y < 28 * 16; ++y)
        for (int x = 22 * 8; x < 57 * 8; ++x) line += s.at(x, y) == 7;
    EXPECT_GT(line, 100);
    int lights = 0;
    for (int x = 293; x <= 317; ++x)
        lights += s.at(x, 150) != 0 && s.at(x, 150) != 7 && s.at(x, 150) != 8 && s.at(x, 150) != 15;
    EXPECT_EQ(lights, 0) << "the saucer should have been painted over by the sky";
}

TEST(Show, RunShowOnAHostReturnsZeroAtTheEndAndTheHostsStatusWhenStopped) {
    const struct {
        const char* name;
        std::vector<ScriptedKey> script;
        Nanos until;
        int status;
    } cases[] = {
        {"played to the end", needed_keys(), seconds(600), 0},
        {"keys pressed at once", keys_at(seconds(0.5), {"x", "x", "B"}), seconds(600), 0},
        {"stopped by the host in the flight", needed_keys(), seconds(100.5), 3},
        {"no key for the marquee", {}, seconds(300), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host(kNoon, c.script, c.until);
        EXPECT_EQ(run_show(host).exit_status, c.status);
    }
}

// The host hears of each scene as it begins, and the words for its keys are there for every scene that
// reads keys: the drift reads none.
TEST(Show, TellsTheHostEachSceneAndEveryKeyReadingSceneHasItsKeyWords) {
    struct Listening final : Host {
        HeadlessHost inner{kNoon, needed_keys(), seconds(600)};
        std::vector<std::string> scenes;
        Nanos start_time_of_day() const override { return inner.start_time_of_day(); }
        Nanos refresh_period() const override { return inner.refresh_period(); }
        Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
            return inner.wait_until(now, deadline, keys, wake_on_key);
        }
        void present(const Screen& screen, Nanos now) override { inner.present(screen, now); }
        void scene_begins(std::string_view name) override { scenes.emplace_back(name); }
    } host;
    const ShowEnd end = run_show(host);
    EXPECT_EQ(end.exit_status, 0);
    EXPECT_FALSE(end.start_again);
    ASSERT_EQ(host.scenes, (std::vector<std::string>{"title", "flight", "beam", "closing", "drift"}));
    for (const std::string& scene : host.scenes) {
        SCOPED_TRACE(scene);
        EXPECT_EQ(scene_keys(scene).empty(), scene == "drift");
        for (const SceneKey& key : scene_keys(scene)) {
            EXPECT_FALSE(key.keys.empty() || key.words.empty() || key.touch.empty() || key.tap.empty());
            // A touch screen's line names the on-screen key it speaks of, or the tap that is any key.
            if (key.keys == "any key") EXPECT_TRUE(key.tap.starts_with("tap the picture")) << key.tap;
            else EXPECT_TRUE(key.tap.starts_with(key.touch)) << key.tap;
            EXPECT_EQ(scene_touch_line(scene).find("Esc"), std::string::npos);
            EXPECT_FALSE(key.key.str().empty()) << key.touch << " would queue no key";
        }
    }
    EXPECT_EQ(scene_key_line("flight"),
              "Esc lands the saucer \u00b7 Shift+B ends the flight \u00b7 \u2190 stops the pulsing \u00b7 "
              "\u2192 pulses again \u00b7 ? credit");
    EXPECT_EQ(scene_key_line("drift"), "");
    EXPECT_EQ(scene_touch_line("title"), "tap the picture to go on \u00b7 credit: who wrote it");
    EXPECT_EQ(scene_touch_line("drift"), "");
}

}  // namespace
}  // namespace vk
