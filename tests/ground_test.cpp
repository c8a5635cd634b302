// The night landscape: the 200 stored stars, the mottled ground under its cosine hill, the extra stars
// that show only on black sky and only in some shows, and the palette that brings it all into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::pixels_of;
using testing::ShowRig;

constexpr float kSeeds[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597};

// A graphics screen with the random sequence started from `seed`.
std::unique_ptr<ShowRig> rig_with_seed(float seed) {
    auto rig = std::make_unique<ShowRig>();
    rig->io->seed_random(seed);
    rig->io->set_screen_mode();
    return rig;
}

TEST(StarField, StoresTwoHundredStarsInRangeAndPlotsThem) {
    for (const float seed : {1.0f, 2.0f, 3.0f, 4.0f}) {
        auto rig = rig_with_seed(seed);
        draw_star_field(*rig->io, *rig->show);
        const ShowState& s = *rig->show;
        EXPECT_EQ(s.star_x[0], 0);
        EXPECT_EQ(s.star_y[0], 0);
        EXPECT_EQ(s.star_colour[0], 0);
        std::map<int, int> by_colour;
        std::map<std::pair<int, int>, int> last_at;  // a later star covers an earlier one on the same pixel
        for (int i = 1; i <= kStarCount; ++i) {
            EXPECT_GE(s.star_x[i], 0);
            EXPECT_LT(s.star_x[i], 640);
            EXPECT_GE(s.star_y[i], 0);
            EXPECT_LT(s.star_y[i], 350);
            ++by_colour[s.star_colour[i]];
            last_at[{to_pixel(s.star_x[i]), to_pixel(s.star_y[i])}] = s.star_colour[i];
        }
        EXPECT_EQ(by_colour.size(), 3u);
        for (const int colour : {8, 7, 15}) EXPECT_GE(by_colour[colour], 40) << "colour " << colour;

        int lit = 0;
        for (int y = 0; y < Screen::kHeight; ++y)
            for (int x = 0; x < Screen::kWidth; ++x) lit += rig->screen().at(x, y) != 0;
        int on_screen = 0;
        for (const auto& [place, colour] : last_at) {
            if (place.first >= Screen::kWidth) continue;  // x rounded to 640 is stored but not drawn
            ++on_screen;
            EXPECT_EQ(rig->screen().at(place.first, place.second), colour);
        }
        EXPECT_EQ(lit, on_screen);  // nothing else was drawn
    }
}

struct Counts {
    int black = 0, six = 0, eight = 0, other = 0;
};
Counts count(const Screen& s, int left, int top, int right, int bottom) {
    Counts c;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int v = s.at(x, y);
            (v == 0 ? c.black : v == 6 ? c.six : v == 8 ? c.eight : c.other)++;
        }
    return c;
}

TEST(GroundScenery, GroundIsAMottleOfSixAndEightOnBlackAndNeverSeven) {
    for (const float seed : kSeeds) {
        auto rig = rig_with_seed(seed);
        draw_ground_scenery(*rig->io);
        const Screen& s = rig->screen();
        // Below row 400 no star can land: only the ground is there, and it never shows colour 7.
        const Counts ground = count(s, 0, 401, 639, 479);
        EXPECT_EQ(ground.other, 0) << "seed " << seed;
        const Counts band = count(s, 10, 440, 630, 465);
        const double total = band.black + band.six + band.eight;
        EXPECT_GT(band.black / total, 0.3) << "seed " << seed;
        EXPECT_LT(band.black / total, 0.7) << "seed " << seed;
        EXPECT_GT(band.six / total, 0.15) << "seed " << seed;
        EXPECT_GT(band.eight / total, 0.15) << "seed " << seed;
        // Uncovered: the rows under the lowest blocks, column 0 and the last two columns.
        EXPECT_EQ(count(s, 0, 470, 639, 479).black, 640 * 10) << "seed " << seed;
        EXPECT_EQ(count(s, 0, 401, 0, 469).black, 69) << "seed " << seed;
        EXPECT_EQ(count(s, 638, 401, 639, 469).black, 2 * 69) << "seed " << seed;
        // The tile's pattern is wiped from the corner: colour 6 appears nowhere above the hill.
        EXPECT_EQ(count(s, 0, 0, 639, 279).six, 0) << "seed " << seed;
    }
}

// The top edge is one period of a cosine: low at both edges, the summit in the middle. In pixel column c
// the blocks come from columns starting at most 9 pixels to its left, each with its top between
// 350 + 70 cos(x / 100) and 15 below that.
TEST(GroundScenery, TopEdgeIsAHillWithItsSummitInTheMiddle) {
    auto highest_top = [](int c) {
        float top = 1000;
        for (float x = static_cast<float>(c) - 9.5f; x <= c + 0.5f; x += 0.25f)
            top = std::min(top, 350 + 70 * std::cos(x / 100));
        return top;
    };
    auto lowest_top = [](int c) {
        float top = 0;
        for (float x = static_cast<float>(c) - 6.5f; x <= c + 0.5f; x += 0.25f)
            top = std::max(top, 365 + 70 * std::cos(x / 100));
        return top;
    };
    for (const float seed : {1.0f, 2.0f, 3.0f}) {
        auto rig = rig_with_seed(seed);
        draw_ground_scenery(*rig->io);
        const Screen& s = rig->screen();
        for (const int c : {20, 100, 200, 314, 420, 520, 620}) {
            // Colour 6 is only ground; 8 can also be a star, so it shows only that the ground is there.
            int first_six = Screen::kHeight, first_ground = Screen::kHeight;
            for (int y = Screen::kHeight - 1; y >= 0; --y) {
                if (s.at(c, y) == 6) first_six = y;
                if ((s.at(c, y) == 6 || s.at(c, y) == 8) && y >= highest_top(c) - 1) first_ground = y;
            }
            EXPECT_GE(first_six, std::floor(highest_top(c))) << "column " << c << " seed " << seed;
            EXPECT_LE(first_ground, lowest_top(c) + 10) << "column " << c << " seed " << seed;
        }
    }
}

// Extra stars are all plotted or none, and only where the pixel, the one two right and one up, and the
// one one right and two down were black.
TEST(GroundScenery, ExtraStarsAreAllOrNoneAndOnlyOnBlack) {
    int shows_with = 0, shows_without = 0;
    for (const float seed : kSeeds) {
        auto rig = rig_with_seed(seed);
        draw_star_field(*rig->io, *rig->show);
        const auto before = pixels_of(rig->screen());
        draw_ground_scenery(*rig->io);
        const Screen& s = rig->screen();

        // In the sky, away from the wiped corner, every new pixel is an extra star.
        int in_sky = 0;
        for (int y = 12; y < 280; ++y)
            for (int x = 0; x < Screen::kWidth; ++x)
                if (s.at(x, y) != before[static_cast<std::size_t>(y) * Screen::kWidth + x]) {
                    EXPECT_TRUE(s.at(x, y) == 7 || s.at(x, y) == 8 || s.at(x, y) == 15) << x << ", " << y;
                    ++in_sky;
                }
        // Lower down, a new pixel of colour 7 or 15 can only be an extra star; it sits where the ground is
        // black.
        int on_ground = 0, not_on_black = 0;
        for (int y = 280; y <= 400; ++y)
            for (int x = 0; x < Screen::kWidth; ++x) {
                const int v = s.at(x, y);
                if ((v != 7 && v != 15) || v == before[static_cast<std::size_t>(y) * Screen::kWidth + x]) continue;
                ++on_ground;
                if (s.point_colour(x + 2, y - 1) != 0 || s.point_colour(x + 1, y + 2) != 0) ++not_on_black;
            }
        if (in_sky == 0) {
            ++shows_without;
            EXPECT_EQ(on_ground, 0) << "seed " << seed;
        } else {
            ++shows_with;
            EXPECT_GT(in_sky, 80) << "seed " << seed;  // most of 200 land on black sky
            EXPECT_GT(on_ground, 0) << "seed " << seed;
            EXPECT_LE(not_on_black, 1) << "seed " << seed;  // a later star may land next to an earlier one
        }
    }
    // Both kinds of show occur among the seeds.
    EXPECT_GT(shows_with, 0);
    EXPECT_GT(shows_without, 0);
}

TEST(GroundScenery, EndsWithTheDefaultPaletteAndAttributeSixDarkGrey) {
    auto rig = rig_with_seed(5);
    for (std::int16_t a = 1; a <= 15; ++a) rig->io->set_palette_entry(a, 0);
    draw_ground_scenery(*rig->io);
    Palette expected = default_palette();
    expected[6] = Rgb6{12, 11, 10};
    EXPECT_EQ(rig->screen().palette(), expected);
}

}  // namespace
}  // namespace vk
