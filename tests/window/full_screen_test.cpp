// Full screen's decisions on a window that writes down what it is asked, without a display.
#include "window/full_screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vk {
namespace {

// A window at 100,50, 640 x 480, on a display at 1600,0 of 1920 x 1080, as a window manager would have it:
// asked for full screen, it is.
class FakeWindow final : public FullScreenWindow {
public:
    WindowPlace place() const override { return place_; }
    WindowPlace display_bounds() const override { return {1600, 0, 1920, 1080}; }
    void move(int x, int y) override {
        place_.x = x;
        place_.y = y;
        asked.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void resize(int width, int height) override {
        place_.width = width;
        place_.height = height;
        asked.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    bool managed_full_screen() const override { return managed_; }
    void ask_full_screen(bool on) override {
        managed_ = on;
        asked.push_back(on ? "ask on" : "ask off");
    }
    void show_pointer(bool shown) override { asked.push_back(shown ? "pointer" : "no pointer"); }

    std::vector<std::string> asked;
    WindowPlace place_{100, 50, 640, 480};
    bool managed_ = false;
};

struct FullScreenCase {
    const char* name;
    FullScreenWay way;
    const char* requests;  // t: toggle, 1: on, 0: off
    std::vector<std::string> asked;
    bool on;                 // full screen after the requests
    WindowPlace place;       // the window's place after them
};

// A failure names the case, not its bytes.
void PrintTo(const FullScreenCase& c, std::ostream* out) { *out << c.name; }

class FullScreenTest : public ::testing::TestWithParam<FullScreenCase> {};

TEST_P(FullScreenTest, AsksTheWindowForWhatTheWayTakes) {
    const FullScreenCase& c = GetParam();
    FakeWindow window;
    FullScreen full_screen(c.way);
    for (const char* r = c.requests; *r != '\0'; ++r) {
        const bool done = *r == 't' ? full_screen.toggle(window) : full_screen.set(window, *r == '1');
        EXPECT_EQ(done, c.way != FullScreenWay::Never) << "request " << (r - c.requests);
    }
    EXPECT_EQ(window.asked, c.asked);
    EXPECT_EQ(full_screen.on(window), c.on);
    EXPECT_EQ(window.place(), c.place);
}

constexpr WindowPlace kWindowed{100, 50, 640, 480};
constexpr WindowPlace kCovering{1600, 0, 1920, 1080};

INSTANTIATE_TEST_SUITE_P(
    Cases, FullScreenTest,
    ::testing::Values(
        FullScreenCase{"ManagerOn", FullScreenWay::WindowManager, "t", {"ask on", "no pointer"}, true, kWindowed},
        FullScreenCase{"ManagerOnAndBack", FullScreenWay::WindowManager, "tt",
                       {"ask on", "no pointer", "ask off", "pointer"}, false, kWindowed},
        // The window covers the display it is on, the second one here, moved before it grows.
        FullScreenCase{"OwnOn", FullScreenWay::Own, "t", {"move 1600,0", "resize 1920x1080", "no pointer"}, true,
                       kCovering},
        // Back to where it was and as large, shrunk before it moves.
        FullScreenCase{"OwnOnAndBack", FullScreenWay::Own, "tt",
                       {"move 1600,0", "resize 1920x1080", "no pointer", "resize 640x480", "move 100,50", "pointer"},
                       false, kWindowed},
        // Asked again, it stays and keeps the place it came from, not the display's.
        FullScreenCase{"OwnOnTwiceThenBack", FullScreenWay::Own, "110",
                       {"move 1600,0", "resize 1920x1080", "no pointer", "no pointer", "resize 640x480", "move 100,50",
                        "pointer"},
                       false, kWindowed},
        FullScreenCase{"OwnOffWhenNotOn", FullScreenWay::Own, "0", {"pointer"}, false, kWindowed},
        FullScreenCase{"NeverTouchesSomeoneElsesWindow", FullScreenWay::Never, "t1t0", {}, false, kWindowed}),
    [](const ::testing::TestParamInfo<FullScreenCase>& info) { return std::string(info.param.name); });

// A window the window manager put in full screen by itself (its own key for it) reads as full screen,
// so the viewer's toggle takes it out again rather than asking for what it is.
TEST(FullScreen, TheManagersOwnFullScreenIsToggledOff) {
    FakeWindow window;
    window.managed_ = true;
    FullScreen managed(FullScreenWay::WindowManager);
    EXPECT_TRUE(managed.on(window));
    managed.toggle(window);
    EXPECT_EQ(window.asked, (std::vector<std::string>{"ask off", "pointer"}));
    EXPECT_FALSE(managed.on(window));
}

}  // namespace
}  // namespace vk
