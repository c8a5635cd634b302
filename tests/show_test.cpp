// The whole show from its first scene to its end, on the headless host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_host.h"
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
        EXPECT_EQ(run_show(host), c.status);
    }
}

}  // namespace
}  // namespace vk
