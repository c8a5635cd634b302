// The closing scene: the stick figure, the walk of the twenty figures, the part-two line and the last wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figures/saucer.h"
#include "figures/stick_figure.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "scenes/scenes.h"
#include "tests/show_fixture.h"
#include "tests/stepping_host.h"

namespace vk {
namespace {

using testing::pixels_of;
using testing::seconds;
using testing::SteppingRig;

constexpr int kLineRowTop = 27 * 16, kLineLeft = 22 * 8;
const std::string kPartTwo = "(2-a dalis is ciklo \"Vorkandelita\")";
constexpr Nanos kTick = 10 * kSecond / 182;

// The pixels a figure covers, as offsets from its head point, with `colour` in each.
std::vector<std::pair<int, int>> figure_offsets(float pose) {
    testing::ShowRig rig;
    rig.io->set_screen_mode();
    draw_stick_figure(*rig.io, 100, 100, 9, pose);
    std::vector<std::pair<int, int>> offsets;
    for (int y = 90; y < 120; ++y)
        for (int x = 90; x < 110; ++x)
            if (rig.screen().at(x, y) == 9) offsets.emplace_back(x - 100, y - 100);
    return offsets;
}

TEST(StickFigure, SpreadsItsLimbsOnlyForPoseOneAndStaysInItsBox) {
    const struct {
        float pose;
        int half_width;  // how far the limbs reach left and right
        std::array<std::pair<int, int>, 4> limb_ends;
    } cases[] = {
        {1.0f, 3, {{{3, 10}, {-3, 10}, {3, 4}, {-3, 4}}}},
        {-1.0f, 1, {{{1, 10}, {-1, 10}, {1, 5}, {-1, 5}}}},
        {0.999f, 1, {{{1, 10}, {-1, 10}, {1, 5}, {-1, 5}}}},  // anything but exactly 1 is the close pose
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pose);
        const auto offsets = figure_offsets(c.pose);
        auto has = [&](int dx, int dy) {
            for (const auto& o : offsets)
                if (o.first == dx && o.second == dy) return true;
            return false;
        };
        // The head: the four pixels round the head point, not the diagonals.
        EXPECT_TRUE(has(-1, 0) && has(1, 0) && has(0, -1));
        EXPECT_FALSE(has(-1, -1) || has(1, -1));
        for (int dy = 0; dy <= 5; ++dy) EXPECT_TRUE(has(0, dy)) << "body at " << dy;
        for (const auto& [dx, dy] : c.limb_ends) EXPECT_TRUE(has(dx, dy)) << "limb end " << dx << "," << dy;
        for (const auto& [dx, dy] : offsets) {
            EXPECT_LE(std::abs(dx), c.half_width);
            EXPECT_GE(dy, -1);
            EXPECT_LE(dy, 10);
        }
    }
}

TEST(StickFigure, LandsOnRoundedPixelsAndIsErasedWhollyByItsColourZeroTwin) {
    testing::ShowRig rig;
    rig.io->set_screen_mode();
    rig.io->fill_box(0, 0, 639, 479, 8);
    const auto before = pixels_of(rig.screen());
    const auto close = figure_offsets(-1);
    // Every coordinate of the figure rounds alike, so it is the whole-pixel figure at (316, 261).
    draw_stick_figure(*rig.io, 316.25f, 261.25f, 2, -1);
    for (const auto& [dx, dy] : close) EXPECT_EQ(rig.screen().at(316 + dx, 261 + dy), 2);
    EXPECT_EQ(testing::pixels_changed(rig.screen(), before), static_cast<int>(close.size()));
    draw_stick_figure(*rig.io, 316.25f, 261.25f, 0, -1);
    for (const auto& [dx, dy] : close) EXPECT_EQ(rig.screen().at(316 + dx, 261 + dy), 0);
    EXPECT_EQ(testing::pixels_changed(rig.screen(), before), static_cast<int>(close.size()));
    // Off the left edge it is clipped, not wrapped.
    const auto clipped = pixels_of(rig.screen());
    draw_stick_figure(*rig.io, -20, 300, 2, 1);
    EXPECT_EQ(testing::pixels_changed(rig.screen(), clipped), 0);
}

// The closing scene over the night landscape with the landed saucer, watched at every poll.
struct Walk {
    explicit Walk(Nanos start = kNoon) : rig(start), show(std::make_unique<ShowState>()) {
        rig.io->seed_random(991.25f);
        blank_palette(*rig.io);
        rig.io->clear_screen();
        draw_star_field(*rig.io, *show);
        draw_ground_scenery(*rig.io);
        draw_saucer(*rig.io, 305, 150, 5);
        light_row = lights(rig.screen());
        rig.host.on_step = [this](const Screen& s, Nanos now, KeyRing& keys) { step(s, now, keys); };
        rig.host.on_key_wait = [this](const Screen& s, Nanos now, KeyRing& keys) {
            credits.push_back({frames, credit_shown(s)});
            (void)now;
            keys.push(Key::character('x'));  // the viewer closes the credit with an ordinary key
        };
    }

    static std::array<std::uint8_t, 25> lights(const Screen& s) {
        std::array<std::uint8_t, 25> row{};
        for (int k = 0; k < 25; ++k) row[k] = s.at(293 + k, 150);
        return row;
    }
    static bool line_shown(const Screen& s) {
        for (int y = kLineRowTop; y < kLineRowTop + 16; ++y)
            for (int x = kLineLeft; x < kLineLeft + 35 * 8; ++x)
                if (s.at(x, y) == 7) return true;
        return false;
    }
    static bool credit_shown(const Screen& s) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 34 * 8; ++x) n += s.at(x, y) == 4;
        return n > 100;
    }

    void step(const Screen& s, Nanos now, KeyRing& keys) {
        if (!line_at) {
            if (line_shown(s)) {
                line_at = now;
            } else if (const auto row = lights(s); row != light_row) {
                // A new frame has been drawn: the lights flicker once a frame.
                light_row = row;
                ++frames;
                last_frame = pixels_of(s);
                if (on_frame) on_frame(s, frames, keys);
                if (frames == save_frame) saved = pixels_of(s);
            }
        } else if (on_wait) {
            on_wait(now - *line_at, keys);
        }
    }

    Nanos run() {
        const Nanos start = rig.io->now();
        run_closing_scene(*rig.io);
        return rig.io->now() - start;
    }

    SteppingRig rig;
    std::unique_ptr<ShowState> show;
    std::array<std::uint8_t, 25> light_row{};
    int frames = 0;
    std::optional<Nanos> line_at;  // on the show's clock
    std::vector<std::pair<int, bool>> credits;  // frame count and whether the line was on screen
    std::function<void(const Screen&, int frame, KeyRing&)> on_frame;
    std::function<void(Nanos since_line, KeyRing&)> on_wait;
    int save_frame = -1;
    std::vector<std::uint8_t> saved, last_frame;
};

TEST(ClosingScene, WithoutAKeyDrawsExactly661FramesThenTheLineForJustOverThreeSeconds) {
    Walk walk;
    const Nanos start = walk.rig.io->now();
    const Nanos length = walk.run();

    EXPECT_EQ(walk.frames, 661);
    ASSERT_TRUE(walk.line_at.has_value());
    // The clock is read in whole ticks: the wait ends at the first reading more than 3 s past the one
    // taken when the line appeared, which may be a little less than 3 s of the show's clock later.
        const Nanos end = start + length;
    EXPECT_GT(timer_value(kNoon + end) - timer_value(kNoon + *walk.line_at), 3.0f);
    EXPECT_LE(timer_value(kNoon + end - kTick) - timer_value(kNoon + *walk.line_at), 3.0f) << "waited a tick too long";
    EXPECT_GT(end - *walk.line_at, 3 * kSecond - kTick);
    EXPECT_TRUE(walk.credits.empty());

    // The pace of the frames on the show's clock.
    const Nanos frames_time = *walk.line_at - start;
    RecordProperty("walk_seconds", std::to_string(static_cast<double>(frames_time) / kSecond));
    EXPECT_GE(frames_time, 10 * kSecond);
    EXPECT_LE(frames_time, 20 * kSecond);

    // Every figure has walked off: no green is left below the saucer, only the marks of the erasures.
    const Screen& s = walk.rig.io->screen();
    for (int y = 200; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x) ASSERT_NE(s.at(x, y), 2) << "green left at " << x << "," << y;
}

TEST(ClosingScene, ThePartTwoLineStandsOnRow28FromColumn23InColourSeven) {
    Walk walk;
    walk.run();
    ASSERT_EQ(kPartTwo.size(), 35u);
    const Screen& s = walk.rig.io->screen();
    for (std::size_t i = 0; i < kPartTwo.size(); ++i) {
        const Glyph& glyph = glyph_for(kPartTwo[i]);
        const int left = kLineLeft + 8 * static_cast<int>(i);
        for (int row = 0; row < 16; ++row)
            for (int bit = 0; bit < 8; ++bit) {
                const int want = (glyph[row] >> (7 - bit)) & 1 ? 7 : 0;
                ASSERT_EQ(s.at(left + bit, kLineRowTop + row), want)
                    << "character " << i << " '" << kPartTwo[i] << "' at row " << row << ", bit " << bit;
            }
    }
    // Nothing but the line's 35 cells changed after the last frame.
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x) {
            const bool in_line = y >= kLineRowTop && y < kLineRowTop + 16 && x >= kLineLeft && x < kLineLeft + 35 * 8;
            if (in_line) continue;
            ASSERT_EQ(s.at(x, y), walk.last_frame[static_cast<std::size_t>(y) * Screen::kWidth + x]);
        }
}

// A green head ring and body at head pixel (x, y): the part of a figure that lands on the same pixels
// whatever the fractions of its position.
bool figure_at(const Screen& s, int x, int y) {
    static constexpr std::pair<int, int> kCore[] = {{0, -1}, {-1, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};
    for (const auto& [dx, dy] : kCore)
        if (s.at(x + dx, y + dy) != 2) return false;
    return true;
}

// How far the feet of the figure at head pixel (x, y) stand apart: 6 when spread, 2 when close.
int feet_apart(const Screen& s, int x, int y) {
    for (int row = y + 11; row >= y + 9; --row) {
        int left = 99, right = -99;
        for (int dx = -4; dx <= 4; ++dx)
            if (s.at(x + dx, row) == 2) left = std::min(left, dx), right = std::max(right, dx);
        if (right >= left) return right - left;
    }
    return -1;
}

TEST(ClosingScene, FigureTwentyStepsHalfAPixelAFrameRoundedToEven) {
    // Frame n puts figure 20 at x = 315 + 0.5 n, drawn at the nearest pixel, ties to the even one. In the
    // first frames the other figures crowd round it; with this seed it walks alone by frame 301.
    const struct {
        int first_frame;
        std::vector<int> xs;
        bool alone;
    } runs[] = {
        {1, {316, 316, 316, 317, 318, 318, 318, 319}, false},
        {301, {466, 466, 466, 467, 468, 468, 468, 469}, true},
    };
    struct Match {
        int dx, feet;
    };
    std::map<int, std::vector<Match>> found;  // by frame: figures at the expected x and either side
    Walk walk;
    walk.on_frame = [&](const Screen& s, int frame, KeyRing&) {
        for (const auto& run : runs) {
            const int i = frame - run.first_frame;
            if (i < 0 || i >= static_cast<int>(run.xs.size())) continue;
            auto& matches = found[frame];
            for (int dx = -1; dx <= 1; ++dx)
                for (int y = 256; y <= 425; ++y)
                    if (figure_at(s, run.xs[i] + dx, y)) matches.push_back({dx, feet_apart(s, run.xs[i] + dx, y)});
        }
    };
    walk.run();
    for (const auto& run : runs) {
        int previous_feet = 0;
        for (std::size_t i = 0; i < run.xs.size(); ++i) {
            const int frame = run.first_frame + static_cast<int>(i);
            SCOPED_TRACE(frame);
            const auto& matches = found[frame];
            bool at_x = false;
            for (const auto& m : matches) at_x = at_x || m.dx == 0;
            EXPECT_TRUE(at_x) << "no figure drawn at x " << run.xs[i];
            if (!run.alone) continue;
            ASSERT_EQ(matches.size(), 1u) << "figure 20 should walk alone here";
            EXPECT_EQ(matches[0].dx, 0);
            EXPECT_TRUE(matches[0].feet == 2 || matches[0].feet == 6) << matches[0].feet;
            if (previous_feet != 0) {
                EXPECT_NE(matches[0].feet, previous_feet) << "the pose swaps every frame";
            }
            previous_feet = matches[0].feet;
        }
    }
}

TEST(ClosingScene, AKeyOtherThanQuestionMarkEndsTheWalkAtTheEndOfItsFrame) {
    const struct {
        const char* name;
        Key key;
        int frame;
    } cases[] = {
        {"letter", Key::character('x'), 1},
        {"capital B", Key::character('B'), 37},
        {"Escape", Key::character(27), 240},
        {"right arrow", Key::extended(77), 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.save_frame = c.frame;
        walk.on_frame = [&](const Screen&, int frame, KeyRing& keys) {
            if (frame == c.frame) keys.push(c.key);
        };
        walk.run();
        EXPECT_EQ(walk.frames, c.frame);
        // The figures stay where that frame drew them.
        ASSERT_FALSE(walk.saved.empty());
        EXPECT_EQ(walk.last_frame, walk.saved);
        EXPECT_EQ(walk.rig.io->pending_keys(), 0u);
        EXPECT_TRUE(walk.credits.empty());
    }
}

TEST(ClosingScene, QuestionMarkShowsTheCreditAndTheWalkGoesOn) {
    const struct {
        const char* name;
        int further_key_frame;  // 0: none
        int frames;
    } cases[] = {
        {"walk goes on to its end", 0, 661},
        {"a further key ends it", 200, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.on_frame = [&](const Screen&, int frame, KeyRing& keys) {
            if (frame == 100) keys.push(Key::character('?'));
            if (frame == c.further_key_frame) keys.push(Key::character('y'));
        };
        walk.run();
        ASSERT_EQ(walk.credits.size(), 1u);
        EXPECT_EQ(walk.credits[0].first, 100);
        EXPECT_TRUE(walk.credits[0].second) << "the credit line was not on the screen while it waited";
        EXPECT_EQ(walk.frames, c.frames);
        // The credit's cells are blank again.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 34 * 8; ++x) ASSERT_NE(walk.rig.io->screen().at(x, y), 4);
    }
}

TEST(ClosingScene, AKeyInTheLastWaitEndsItAtOnceAndQuestionMarkReturnsRightAfterTheCredit) {
    const struct {
        const char* name;
        Key key;
        Nanos credit_length;
        Nanos returns_after;  // since the line was printed
        int credits;
    } cases[] = {
        {"letter", Key::character('q'), 0, seconds(0.5), 0},
        {"arrow", Key::extended(75), 0, seconds(0.5), 0},
        {"question mark", Key::character('?'), seconds(1), seconds(1.5), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.rig.host.key_wait_length = c.credit_length;
        bool pressed = false;
        walk.on_wait = [&](Nanos since_line, KeyRing& keys) {
            if (!pressed && since_line >= seconds(0.5)) {
                keys.push(c.key);
                pressed = true;
            }
        };
        const Nanos start = walk.rig.io->now();
        const Nanos length = walk.run();
        ASSERT_TRUE(walk.line_at.has_value());
        const Nanos after_line = start + length - *walk.line_at;
        EXPECT_GE(after_line, c.returns_after);
        EXPECT_LT(after_line, c.returns_after + 2 * kTick);
        EXPECT_EQ(static_cast<int>(walk.credits.size()), c.credits);
        EXPECT_EQ(walk.rig.io->pending_keys(), 0u);
    }
}

}  // namespace
}  // namespace vk
