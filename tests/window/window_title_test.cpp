// The window's title: which of the message, the pause, the demo and the scene's keys it names, and the
// message's time.
#include <gtest/gtest.h>

#include <string>

#include "show/scene_keys.h"
#include "window/window_title.h"

namespace vk {
namespace {

struct TitleCase {
    const char* name;
    const char* message;  // empty: none
    bool paused;
    bool demo;
    const char* scene;
    std::string expected_detail;  // after "Vorkandelita — "; empty: the name alone
};

class WindowTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleTest, NamesWhatMattersMost) {
    const TitleCase& c = GetParam();
    WindowTitle title;
    // A message is stored with the time it ends. text() below is given no time, so the message
    // counts as current here whatever that end is.
    if (*c.message) title.say(c.message, kSecond);
    const std::string expected =
        c.expected_detail.empty() ? "Vorkandelita" : "Vorkandelita \u2014 " + c.expected_detail;
    EXPECT_EQ(title.text(c.paused, c.demo, c.scene), expected);
}

// The expected details come from the same line functions the show uses, so these cases pin down
// which line wins, not its wording.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTitleTest,
    ::testing::Values(TitleCase{"TheScenesKeys", "", false, false, "flight", scene_key_line("flight")},
                      TitleCase{"ThePauseOverTheScene", "", true, false, "flight", paused_line()},
                      TitleCase{"TheDemosLine", "", false, true, "flight", demo_key_line()},
                      TitleCase{"ThePauseOverTheDemo", "", true, true, "title", paused_line()},
                      TitleCase{"AMessageOverThePause", "saved a.png", true, false, "beam", "saved a.png"},
                      TitleCase{"NoSceneYet", "", false, false, "", scene_key_line("")}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST(WindowTitle, AMessageLastsItsTimeAndCutsTheWaitsShort) {
    WindowTitle title;
    // With no message the caller's own limit comes back unchanged.
    EXPECT_EQ(title.wake_within(0, 250), 250);
    title.say("saved a.png", 2 * kSecond);
    // The message ends at 2 s, so at 1 s a 5 s wait is cut to the 1 s left.
    EXPECT_EQ(title.wake_within(kSecond, kSecond * 5), kSecond);
    // Past the end the wait is 0, not the negative 2 s - 3 s.
    EXPECT_EQ(title.wake_within(3 * kSecond, 250), 0);
    EXPECT_FALSE(title.message_over(2 * kSecond - 1));
    // The end itself counts as over. This call also drops the message, so the order matters: the
    // next call reports false and text() falls back to the scene's keys.
    EXPECT_TRUE(title.message_over(2 * kSecond));
    EXPECT_FALSE(title.message_over(3 * kSecond));  // gone already: nothing to set again
    EXPECT_EQ(title.text(false, false, "beam"), "Vorkandelita \u2014 " + scene_key_line("beam"));
}

TEST(WindowTitle, IsSetOnlyWhenItChanges) {
    WindowTitle title;
    EXPECT_FALSE(title.change_to("Vorkandelita"));  // what a new window is called
    // A true result also records the new title, which is why the same call repeated returns false.
    EXPECT_TRUE(title.change_to("Vorkandelita \u2014 x"));
    EXPECT_FALSE(title.change_to("Vorkandelita \u2014 x"));
}

}  // namespace
}  // namespace vk
