// The star-drift ending: the landed saucer goes, and every stored star rises off the top, cutting a black
// trail from where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "figures/saucer.h"
#include "platform/screen.h"
#include "scenes/scenes.h"
#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::pixels_of;
using testing::ShowRig;

constexpr int kPatchLeft = 293, kPatchTop = 138;

// The landscape, the landed saucer and the part-two line, as the ending finds them. `background_image`
// is what lay under the saucer, as the last flight frame left it near the landing spot.
void prepare_ending(ShowRig& rig, float seed) {
    rig.prepare_flight(seed);
    rig.io->capture_image(kPatchLeft, kPatchTop, kPatchLeft + 24, kPatchTop + 19, rig.show->background_image);
    draw_saucer(*rig.io, 305, 150, 5);
    rig.io->set_text_colour(7);
    rig.io->locate(28, 23);
    rig.io->print_text("(2-a dalis is ciklo \"Vorkandelita\")", true);
}

// Stars at the edges of what the arrays can hold, put over a few of the stored ones.
void add_edge_stars(ShowState& show) {
    show.star_x[3] = 100.25f, show.star_y[3] = 0.3f;    // on row 0 from the start
    show.star_x[4] = 639.7f, show.star_y[4] = 200;      // x rounds to 640: never on the screen
    show.star_x[5] = 50, show.star_y[5] = 349.99f;      // the lowest a star can start
    show.star_x[6] = 0.5f, show.star_y[6] = 100.5f;     // both round to the even 0 and 100
    show.star_x[200] = 320, show.star_y[200] = 0;       // the last entry leaves among the first
}

TEST(StarDrift, RemovesTheSaucerAndLeavesOnlyBlackTrailsWhereTheStarsRose) {
    for (const float seed : {3.5f, 61234.75f}) {
        for (const bool edges : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << (edges ? ", edge stars" : ""));
            ShowRig rig;
            prepare_ending(rig, seed);
            if (edges) add_edge_stars(*rig.show);
            const ShowState start = *rig.show;

            // What the viewer should see at the end: the patch over the saucer, then a black column from
            // each star's first pixel up to the top.
            auto expected = pixels_of(rig.screen());
            const ImageBuffer& patch = start.background_image;
            for (int y = 0; y < patch.height; ++y)
                for (int x = 0; x < patch.width; ++x)
                    expected[static_cast<std::size_t>(kPatchTop + y) * Screen::kWidth + kPatchLeft + x] =
                        patch.pixels[static_cast<std::size_t>(y) * patch.width + x];
            const auto line_rows = std::vector<std::uint8_t>(expected.begin() + 27 * 16 * Screen::kWidth,
                                                             expected.begin() + 28 * 16 * Screen::kWidth);
            for (int i = 1; i <= kStarCount; ++i) {
                const int x = to_pixel(start.star_x[i]), top = to_pixel(start.star_y[i]);
                if (x < 0 || x >= Screen::kWidth) continue;
                for (int y = 0; y <= top; ++y) expected[static_cast<std::size_t>(y) * Screen::kWidth + x] = 0;
            }

            const Nanos begin = rig.io->now();
            run_star_drift(*rig.io, *rig.show);
            const Nanos length = rig.io->now() - begin;

            EXPECT_EQ(pixels_of(rig.screen()), expected);
            for (int i = 1; i <= kStarCount; ++i) {
                const int x = to_pixel(start.star_x[i]);
                if (x < 0 || x >= Screen::kWidth) continue;
                for (int y = 0; y <= to_pixel(start.star_y[i]); ++y)
                    ASSERT_EQ(rig.screen().at(x, y), 0) << "star " << i << " is still on the screen";
            }
            const auto now = pixels_of(rig.screen());
            EXPECT_TRUE(std::equal(line_rows.begin(), line_rows.end(), now.begin() + 27 * 16 * Screen::kWidth))
                << "the part-two line was touched";
            EXPECT_EQ(rig.show->star_colour, start.star_colour);
            // The last star to leave is entry 1, the only one left in the sky; it left in the pass that
            // took it below -10.
            EXPECT_LT(rig.show->star_y[1], -10.0f);
            EXPECT_GE(rig.show->star_y[1], -11.0f);
            if (!edges) {
                RecordProperty("drift_seconds", std::to_string(static_cast<double>(length) / kSecond));
                EXPECT_GE(length, 3 * kSecond);
                EXPECT_LE(length, 8 * kSecond);
            }
        }
    }
}

TEST(StarDrift, AStarMovedIntoAnEntryTakesThatEntrysColour) {
    // On a black screen, one star in column 20 low down (entry 200, colour 7) and one near the top in
    // column 10 (entry 1, colour 15); the rest wait off the screen and leave with entry 1. When entry 1
    // leaves, the star of entry 200 moves into it and rises on in colour 15.
    ShowRig rig;
    rig.io->set_screen_mode();
    rig.io->capture_image(kPatchLeft, kPatchTop, kPatchLeft + 24, kPatchTop + 19, rig.show->background_image);
    auto& show = *rig.show;
    for (int i = 1; i <= kStarCount; ++i) show.star_x[i] = -50, show.star_y[i] = 0.5f, show.star_colour[i] = 8;
    show.star_x[1] = 10, show.star_colour[1] = 15;
    show.star_x[200] = 20, show.star_y[200] = 300, show.star_colour[200] = 7;

    std::vector<int> colours;  // column 20's one lit pixel, at each picture shown
    rig.host.on_present([&](const Screen& s, Nanos) {
        for (int y = 0; y < Screen::kHeight; ++y)
            if (s.at(20, y) != 0) {
                if (colours.empty() || colours.back() != s.at(20, y)) colours.push_back(s.at(20, y));
                break;
            }
    });
    run_star_drift(*rig.io, show);
    EXPECT_EQ(colours, (std::vector<int>{7, 15}));
    for (int y = 0; y < Screen::kHeight; ++y) ASSERT_EQ(rig.screen().at(20, y), 0) << y;
    EXPECT_EQ(show.star_colour[1], 15);
    EXPECT_EQ(show.star_colour[200], 7);
    // It counts as gone only below -10, not at -10 itself.
    EXPECT_EQ(show.star_y[1], -11.0f);
}

}  // namespace
}  // namespace vk
