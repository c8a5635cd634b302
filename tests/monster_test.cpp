// The title's figures: the monster's shaded head, its face and fills, and the small grinning face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "figures/grinning_face.h"
#include "figures/monster.h"
#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::ShowRig;

// ---- The monster.

TEST(MonsterShade, RingColoursStepDownFromTheCentreWithTiesToEven) {
    struct Rings {
        int first, last;
        std::int16_t colour;
    };
    // Ring 5 (13.5) rounds up to 14 and ring 15 (10.5) down to 10: both halves go to the even colour.
    constexpr Rings kTable[] = {{1, 1, 15},   {2, 5, 14},   {6, 8, 13},   {9, 11, 12},  {12, 14, 11}, {15, 18, 10},
                                {19, 21, 9},  {22, 24, 8},  {25, 28, 7},  {29, 31, 6},  {32, 34, 5},  {35, 38, 4},
                                {39, 41, 3},  {42, 44, 2},  {45, 48, 1},  {49, 49, 0}};
    const auto colours = monster_ring_colours();
    for (const auto& rings : kTable)
        for (int r = rings.first; r <= rings.last; ++r)
            EXPECT_EQ(colours[static_cast<std::size_t>(r)], rings.colour) << "ring " << r;
}

// Fills the screen with a pattern that holds every colour, so that a hole in the head or a fill that
// stops at a stray pixel shows as a difference from the same head drawn over a plain background.
void fill_with_noise(Platform& io) {
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x)
            io.set_pixel(static_cast<float>(x), static_cast<float>(y),
                         static_cast<std::int16_t>((x * 7 + y * 13 + x * y) % 16));
}

// Where the head lies: its outline has half-axes 49 s / 1.1 across and 49 s down; the shifted copies of the
// rings reach at most one pixel further.
struct HeadBox {
    int left, top, right, bottom;
};
HeadBox head_box(float x, float y, float s) {
    const float across = 49 * s / 1.1f + 1.5f, down = 49 * s + 1.5f;
    return {static_cast<int>(std::floor(x - across)), static_cast<int>(std::floor(y - down)),
            static_cast<int>(std::ceil(x + across)), static_cast<int>(std::ceil(y + down))};
}

// True for a pixel well inside the head's outer ring.
bool inside_head(int px, int py, float x, float y, float s, float margin) {
    const float a = 49 * s / 1.1f - margin, b = 49 * s - margin;
    if (a <= 0 || b <= 0) return false;
    const float u = (static_cast<float>(px) - x) / a, v = (static_cast<float>(py) - y) / b;
    return u * u + v * v < 1;
}

constexpr float kLargest = 1.0999999f;  // the largest size below 1.1 in single precision

struct Placement {
    float x, y, s;
};
void PrintTo(const Placement& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ") size " << p.s; }
// The corners of the title scene's ranges at its smallest and largest sizes, and a few sizes between.
const std::vector<Placement>& placements() {
    static const std::vector<Placement> kPlacements = [] {
        std::vector<Placement> all;
        for (const float s : {0.1f, kLargest})
            for (const float x : {60.0f, 559.0f})
                for (const float y : {60.0f, 359.0f}) all.push_back({x, y, s});
        for (const float s : {0.13f, 0.25f, 0.5f, 0.77f, 1.0f}) all.push_back({300, 200, s});
        return all;
    }();
    return kPlacements;
}

class MonsterPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(MonsterPlacement, DrawsOnlyInsideTheHeadWhichLiesOnTheScreen) {
    const auto [x, y, s] = GetParam();
    const HeadBox box = head_box(x, y, s);
    ASSERT_GE(box.left, 0);
    ASSERT_GE(box.top, 0);
    ASSERT_LT(box.right, Screen::kWidth);
    ASSERT_LT(box.bottom, Screen::kHeight);

    // A background that is neither the nose's colour nor black, so a fill that got out would flood it.
    ShowRig rig;
    rig.io->set_screen_mode();
    rig.io->fill_box(0, 0, 639, 479, 9);
    draw_monster(*rig.io, x, y, s);
    const Screen& screen = rig.screen();
    int drawn = 0;
    for (int py = 0; py < Screen::kHeight; ++py)
        for (int px = 0; px < Screen::kWidth; ++px) {
            const bool in_box = px >= box.left && px <= box.right && py >= box.top && py <= box.bottom;
            if (!in_box) {
                ASSERT_EQ(screen.at(px, py), 9) << "outside the head at " << px << "," << py;
            } else {
                drawn += screen.at(px, py) != 9;
            }
        }
    EXPECT_GT(drawn, 0);
}

// Black inside the head belongs to the eyes, the mouth and the nostrils: a fill that leaked through an
// outline would spread black over the shaded rings up to the black rim, a band of the last ring's width
// and its one-pixel shifted copies.
bool in_face_feature(int px, int py, float x, float y, float s) {
    const auto within = [&](float cx, float cy, float a, float b) {
        const float u = (static_cast<float>(px) - cx) / (a + 1.5f), v = (static_cast<float>(py) - cy) / (b + 1.5f);
        return u * u + v * v <= 1;
    };
    return within(x - 20 * s, y - 20 * s, 15 * s, 13.5f * s) || within(x + 20 * s, y - 20 * s, 15 * s, 13.5f * s) ||
           within(x, y + 25 * s, 21 * s, 2.1f * s) || within(x - 5 * s, y + 5 * s, 2 * s, 2 * s) ||
           within(x + 5 * s, y + 5 * s, 2 * s, 2 * s);
}

TEST_P(MonsterPlacement, BlackFillsStayInsideTheirOutlines) {
    const auto [x, y, s] = GetParam();
    ShowRig rig;
    rig.io->set_screen_mode();
    rig.io->fill_box(0, 0, 639, 479, 9);
    draw_monster(*rig.io, x, y, s);
    const Screen& screen = rig.screen();
    const HeadBox box = head_box(x, y, s);
    int black_in_face = 0;
    for (int py = box.top; py <= box.bottom; ++py)
        for (int px = box.left; px <= box.right; ++px) {
            if (screen.at(px, py) != 0 || !inside_head(px, py, x, y, s, s + 2.5f)) continue;
            ASSERT_TRUE(in_face_feature(px, py, x, y, s)) << "black on the head at " << px << "," << py;
            ++black_in_face;
        }
    if (s > 0.5f) {
        EXPECT_GT(black_in_face, 0) << "the eyes are filled";
    }
}

TEST_P(MonsterPlacement, HeadIsSolidWhateverWasUnderIt) {
    const auto [x, y, s] = GetParam();
    // The same monster over black, over white and over a pattern of every colour.
    ShowRig plain_black, plain_white, patterned;
    for (ShowRig* rig : {&plain_black, &plain_white, &patterned}) rig->io->set_screen_mode();
    plain_white.io->fill_box(0, 0, 639, 479, 15);
    fill_with_noise(*patterned.io);
    for (ShowRig* rig : {&plain_black, &plain_white, &patterned}) draw_monster(*rig->io, x, y, s);

    const HeadBox box = head_box(x, y, s);
    int compared = 0;
    for (int py = box.top; py <= box.bottom; ++py)
        for (int px = box.left; px <= box.right; ++px) {
            if (!inside_head(px, py, x, y, s, 1.0f)) continue;
            ++compared;
            const int expected = plain_black.screen().at(px, py);
            ASSERT_EQ(plain_white.screen().at(px, py), expected) << "a hole over white at " << px << "," << py;
            ASSERT_EQ(patterned.screen().at(px, py), expected) << "a hole over the pattern at " << px << "," << py;
        }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(TitleRanges, MonsterPlacement, ::testing::ValuesIn(placements()),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             // "x60_y359_size0_13": a test's name holds letters, digits and underscores only.
                             std::ostringstream words;
                             words << "x" << info.param.x << "_y" << info.param.y << "_size" << info.param.s;
                             std::string name = words.str();
                             for (char& c : name) c = c == '.' ? '_' : c;
                             return name;
                         });

TEST(MonsterHead, ShadeFallsFromTheCentreToABlackRim) {
    constexpr float x = 320, y = 240, s = 1;
    ShowRig rig;
    rig.io->set_screen_mode();
    rig.io->fill_box(0, 0, 639, 479, 15);
    draw_monster_head(*rig.io, x, y, s);
    const Screen& screen = rig.screen();
    // Straight down from the centre (the face lies above and little below the nose): the colours never
    // rise, every colour from 14 to 0 appears, and the rim at 49 pixels is black.
    std::vector<bool> seen(16, false);
    int previous = 15;
    for (int d = 0; d <= 49; ++d) {
        const int colour = screen.at(320, 240 + d);
        EXPECT_LE(colour, previous) << "at " << d << " pixels below the centre";
        previous = colour;
        seen[static_cast<std::size_t>(colour)] = true;
    }
    for (int colour = 0; colour <= 14; ++colour)
        EXPECT_TRUE(seen[static_cast<std::size_t>(colour)]) << "colour " << colour;
    EXPECT_EQ(screen.at(320, 240 + 49), 0);
    EXPECT_EQ(screen.at(320, 240 + 51), 15) << "nothing below the rim";
    EXPECT_GE(screen.at(320, 240), 14) << "the centre is the brightest";
}

TEST(MonsterFace, EyesAreBlackWithARimAndAPupil) {
    constexpr float x = 320, y = 240, s = 1;
    ShowRig rig;
    rig.io->set_screen_mode();
    draw_monster(*rig.io, x, y, s);
    const Screen& screen = rig.screen();
    for (const int side : {-1, 1}) {
        const int ex = 320 + side * 20, ey = 220;
        EXPECT_EQ(screen.at(ex, ey), 1) << "pupil";
        EXPECT_EQ(screen.at(ex + 5, ey), 0) << "inside the eye";
        EXPECT_EQ(screen.at(ex - 5, ey + 5), 0) << "inside the eye";
        EXPECT_EQ(screen.at(ex, ey - 14), 4) << "rim above the eye (half-axis 13.5)";
        EXPECT_EQ(screen.at(ex, ey - 13), 0) << "just inside the rim";
        EXPECT_EQ(screen.at(ex + 15 * side, ey), 4) << "rim at the eye's outer side";
    }
    EXPECT_EQ(screen.at(320, 240), 14) << "nose";
    EXPECT_EQ(screen.at(315, 245), 0) << "left nostril";
    EXPECT_EQ(screen.at(325, 245), 0) << "right nostril";
    EXPECT_EQ(screen.at(320, 265), 0) << "mouth";
    EXPECT_EQ(screen.at(310, 265), 0) << "mouth";
    EXPECT_EQ(screen.at(341, 265), 3) << "mouth's rim";
    EXPECT_EQ(screen.at(319, 267), 3) << "mouth's rim below it";
}

// ---- The grinning face.

struct FaceBox {
    int left = Screen::kWidth, top = Screen::kHeight, right = -1, bottom = -1;
};
FaceBox drawn_box(const Screen& screen, int background) {
    FaceBox box;
    for (int py = 0; py < Screen::kHeight; ++py)
        for (int px = 0; px < Screen::kWidth; ++px) {
            if (screen.at(px, py) == background) continue;
            box.left = std::min(box.left, px);
            box.right = std::max(box.right, px);
            box.top = std::min(box.top, py);
            box.bottom = std::max(box.bottom, py);
        }
    return box;
}

TEST(GrinningFace, CoversTheHeadsSquareInItsColourOnly) {
    struct Case {
        float x, y;
        std::int16_t colour;
        int background;
    };
    // The title scene's place, and the reference point at the corner of the screen over another colour.
    constexpr Case kCases[] = {{585, 427, 15, 0}, {0, 0, 7, 2}};
    for (const auto& c : kCases) {
        ShowRig rig;
        rig.io->set_screen_mode();
        rig.io->fill_box(0, 0, 639, 479, static_cast<std::int16_t>(c.background));
        draw_grinning_face(*rig.io, c.x, c.y, c.colour);
        const FaceBox box = drawn_box(rig.screen(), c.background);
        const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
        EXPECT_EQ(box.left, x + 11);
        EXPECT_EQ(box.right, x + 31);
        EXPECT_EQ(box.top, y + 6);
        EXPECT_EQ(box.bottom, y + 26);
        for (int py = box.top; py <= box.bottom; ++py)
            for (int px = box.left; px <= box.right; ++px) {
                const int colour = rig.screen().at(px, py);
                ASSERT_TRUE(colour == c.background || colour == c.colour) << px << "," << py;
            }
    }
}

TEST(GrinningFace, TeethAreFiveBarsAcrossTheGrin) {
    constexpr float x = 585, y = 427;
    ShowRig rig;
    rig.io->set_screen_mode();
    draw_grinning_face(*rig.io, x, y, 15);

    // The face without its teeth, drawn straight on a screen of its own.
    Screen bare;
    const Arc lip{4.0f, 5.4f};
    bare.draw_ellipse(x + 21, y + 16, 10, 15);
    bare.draw_ellipse(x + 17, y + 12, 3, 15, 0.5f);
    bare.draw_ellipse(x + 25, y + 12, 3, 15, 0.5f);
    bare.draw_ellipse(x + 21, y + 10, 10, 15, lip);
    bare.draw_ellipse(x + 21, y + 14, 10, 15, lip);

    // The angle of every tooth pixel seen from the middle of the grin's band, counter-clockwise with up
    // the screen positive, sorted so that the bars come out as runs.
    std::vector<float> angles;
    for (int py = 427; py < 460; ++py)
        for (int px = 590; px < 620; ++px) {
            if (rig.screen().at(px, py) == 0 || bare.at(px, py) != 0) continue;
            float a = std::atan2(-(static_cast<float>(py) - (y + 12)), static_cast<float>(px) - (x + 21));
            if (a < 0) a += 2 * std::numbers::pi_v<float>;
            angles.push_back(a);
        }
    ASSERT_FALSE(angles.empty());
    std::sort(angles.begin(), angles.end());
    std::vector<std::vector<float>> bars{{angles.front()}};
    for (std::size_t i = 1; i < angles.size(); ++i) {
        if (angles[i] - angles[i - 1] > 0.12f) bars.emplace_back();
        bars.back().push_back(angles[i]);
    }
    ASSERT_EQ(bars.size(), 5u) << "one bar per pass of the teeth loop";
    for (std::size_t k = 0; k < bars.size(); ++k) {
        const float expected = 4.05f + 0.3f * static_cast<float>(k);
        EXPECT_GE(bars[k].front(), expected - 0.15f) << "bar " << k;
        EXPECT_LE(bars[k].back(), expected + 0.15f) << "bar " << k;
    }
}

}  // namespace
}  // namespace vk
