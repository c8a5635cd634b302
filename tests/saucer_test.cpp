// The saucer: its drawing stays inside its 25 x 20 frame rectangle at every size and centre, a flight
// frame leaves the screen exactly as it was, and a quick frame shows the saucer of the previous frame with
// the lights drawn at its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "figures/saucer.h"
#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::pixels_changed;
using testing::pixels_of;
using testing::capture_frame;
using testing::ShowRig;

// The frame rectangle in pixels: 25 columns and 20 rows from the corner (x - 12, y - 12), whatever the
// fractions of x and y.
struct Rect {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
Rect frame_rect(float x, float y) {
    const int left = to_pixel(x - 12), top = to_pixel(y - 12);
    return {left, top, left + 24, top + 19};
}

// Pixels outside `r` that differ from `before`.
int changed_outside(const Screen& s, const std::vector<std::uint8_t>& before, const Rect& r) {
    int changed = 0;
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x)
            if (!r.contains(x, y) && s.at(x, y) != before[static_cast<std::size_t>(y) * Screen::kWidth + x]) ++changed;
    return changed;
}

int image_at(const ImageBuffer& image, int column, int row) {
    return image.pixels[static_cast<std::size_t>(row) * image.width + column];
}

// The pixels a light row sets, as the row steps from x - w by whole pixels.
std::set<int> light_columns(float x, float half_width) {
    std::set<int> columns;
    for (float i = x - half_width; i <= x + half_width; i = i + 1) columns.insert(to_pixel(i));
    return columns;
}

// Sizes from 1 to 5 in steps of 1/4, and centres at whole, quarter and half pixels (the ties).
std::vector<float> sizes() {
    std::vector<float> all;
    for (float s = 1; s <= 5; s = s + 0.25f) all.push_back(s);
    all.push_back(4.99f);
    all.push_back(1.01f);
    return all;
}
constexpr float kFractions[] = {0.0f, 0.25f, 0.5f, 0.75f};

// Draws the saucer at every size and fractional offset around each centre; nothing outside the frame
// rectangle may change. The rectangle is put back after each drawing so every case starts from `before`.
void expect_no_leak(ShowRig& rig, const std::vector<std::pair<float, float>>& centres) {
    const auto before = pixels_of(rig.screen());
    for (const auto& [cx, cy] : centres)
        for (const float s : sizes())
            for (const float fx : kFractions)
                for (const float fy : kFractions) {
                    const float x = cx + fx, y = cy + fy;
                    const Rect r = frame_rect(x, y);
                    const ImageBuffer under = capture_frame(*rig.io, x, y);
                    draw_saucer(*rig.io, x, y, s);
                    ASSERT_EQ(changed_outside(rig.screen(), before, r), 0) << "size " << s << " at " << x << ", " << y;
                    // The drawing is there: at least the light row across the body.
                    ASSERT_GT(pixels_changed(rig.screen(), before), 0) << "size " << s << " at " << x << ", " << y;
                    rig.io->put_image(x - 12, y - 12, under, PutMode::Pset);
                }
}

TEST(Saucer, TheLandingSpotAndItsFrameRectangle) {
    EXPECT_EQ(kLandingX, 305);
    EXPECT_EQ(kLandingY, 150);
    EXPECT_EQ(kLandedSize, 5);
    const SaucerFrame landed = saucer_frame(kLandingX, kLandingY);
    EXPECT_EQ(landed.left, 293);
    EXPECT_EQ(landed.top, 138);
    EXPECT_EQ(landed.right, 317);
    EXPECT_EQ(landed.bottom, 157);
    EXPECT_EQ(kLandingX - light_half_width(kLandedSize), 293);
    EXPECT_EQ(kLandingX + light_half_width(kLandedSize), 317);
}

TEST(SaucerDrawing, StaysInsideItsFrameRectangleOnAnEmptyScreen) {
    ShowRig rig;
    rig.prepare_flight(1, false);
    expect_no_leak(rig, {{320, 240}, {13, 13}});
}

TEST(SaucerDrawing, StaysInsideItsFrameRectangleOverTheLandscape) {
    ShowRig rig;
    rig.prepare_flight(2);
    // Over sky and stars, on the hill's summit and flank, and low over the ground near the edges.
    expect_no_leak(rig, {{200, 120}, {314, 292}, {450, 380}, {30, 440}});
}

TEST(SaucerDrawing, LandedSaucerHasItsLightsAndShapeInsideTheLandingRectangle) {
    ShowRig rig;
    rig.prepare_flight(3, false);
    draw_saucer(*rig.io, 305, 150, 5);
    const Screen& s = rig.screen();

    // Lights 1..15 at x = 293..317 on row 150, and nothing else on that row.
    for (int x = 0; x < Screen::kWidth; ++x) {
        if (x >= 293 && x <= 317) {
            EXPECT_GE(s.at(x, 150), 1) << x;
            EXPECT_LE(s.at(x, 150), 15) << x;
        } else {
            EXPECT_EQ(s.at(x, 150), 0) << x;
        }
    }
    // The whole drawing lies inside (293, 138)-(317, 157), and reaches its sides.
    int left = Screen::kWidth, right = -1, top = Screen::kHeight, bottom = -1;
    std::set<int> colours;
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x)
            if (s.at(x, y) != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                if (y != 150) colours.insert(s.at(x, y));
            }
    EXPECT_EQ(left, 293);
    EXPECT_EQ(right, 317);
    EXPECT_GE(top, 138);
    EXPECT_LE(bottom, 157);
    // Off the light row only the dome (15), the body (12) and the rim (9) show.
    EXPECT_EQ(colours, (std::set<int>{9, 12, 15}));
    // The dome stands on the body: white from its top, well above the body's top at y - 3.6, down to
    // the body, and the tip of its outer outline shows below the body.
    EXPECT_LE(top, 141);
    EXPECT_EQ(s.at(305, top), 15);
    for (int y = top; y <= 145; ++y) {
        int white = 0;
        for (int x = 300; x <= 310; ++x) white += s.at(x, y) == 15;
        EXPECT_GE(white, 1) << "dome at row " << y;
    }
    EXPECT_EQ(s.at(305, bottom), 15);
    EXPECT_GE(bottom, 154);
    // The black seam runs through the filled body, just above and below the lights.
    EXPECT_EQ(s.at(305, 149), 0);
    EXPECT_EQ(s.at(305, 151), 0);
    EXPECT_EQ(s.at(300, 148), 12);
    EXPECT_EQ(s.at(310, 152), 12);
}

// ---- Frames of the flight.

// A flight over the landscape: the sizes change, stay, change; the places cross stars and the ground.
struct FrameStep {
    float x, y, s;
};
const std::vector<FrameStep> kFrames = {
    {200, 200, 5},      {550, 209.07f, 3.2f}, {549.5f, 209.5f, 3.2f}, {548.25f, 210.75f, 3.2f},
    {320.5f, 281.5f, 1}, {321.5f, 282.5f, 1},  {322.5f, 283.5f, 1.5f},  {100.25f, 430.75f, 4.75f},
    {101.25f, 431.75f, 4.75f}, {12, 12, 2},   {12, 12, 2},             {627, 467.5f, 5},
    // Just below a half: the last light rounds one column past the body.
    {53.499996f, 150, 5},      {53.499996f, 150, 5}, {59.499996f, 100.5f, 5}, {59.499996f, 100.5f, 5},
};

TEST(SaucerFrame, LeavesTheScreenExactlyAsItWas) {
    for (const float seed : {4.0f, 5.0f, 6.0f}) {
        ShowRig rig;
        rig.prepare_flight(seed);
        float drawn_size = 0;
        for (const FrameStep& f : kFrames) {
            const auto before = pixels_of(rig.screen());
            draw_saucer_frame(*rig.io, *rig.show, f.x, f.y, f.s, drawn_size);
            ASSERT_EQ(pixels_changed(rig.screen(), before), 0) << "frame at " << f.x << ", " << f.y << " seed " << seed;
            ASSERT_EQ(drawn_size, f.s);
        }
    }
}

// After a full frame, the saucer image is the saucer as drawn on black, combined by Xor with what lay
// under it; the background image is that rectangle of the landscape.
TEST(SaucerFrame, FullFrameKeepsTheSaucerAndTheBackground) {
    ShowRig rig;
    rig.prepare_flight(7);
    ShowRig black;
    black.prepare_flight(7, false);
    for (const FrameStep& f : {FrameStep{200, 200, 5}, FrameStep{314.5f, 288.5f, 2.5f}, FrameStep{90, 433.25f, 1}}) {
        const ImageBuffer under = capture_frame(*rig.io, f.x, f.y);
        float drawn_size = 0;
        draw_saucer_frame(*rig.io, *rig.show, f.x, f.y, f.s, drawn_size);

        black.io->clear_screen();
        draw_saucer(*black.io, f.x, f.y, f.s);
        const ImageBuffer alone = capture_frame(*black.io, f.x, f.y);

        const ImageBuffer& saucer = rig.show->saucer_image;
        const ImageBuffer& background = rig.show->background_image;
        ASSERT_EQ(saucer.width, 25);
        ASSERT_EQ(saucer.height, 20);
        ASSERT_EQ(background.pixels, under.pixels);
        const int light_row = to_pixel(f.y) - to_pixel(f.y - 12);
        const std::set<int> lights = light_columns(f.x, 12 * f.s / 5);
        for (int row = 0; row < 20; ++row)
            for (int column = 0; column < 25; ++column) {
                const int kept = image_at(saucer, column, row), b = image_at(under, column, row);
                const int d = image_at(alone, column, row);
                if (row == light_row && lights.count(to_pixel(f.x - 12) + column)) {
                    EXPECT_GE(kept ^ b, 1) << "light " << column;  // the lights differ from run to run
                } else if (d != 0) {
                    EXPECT_EQ(kept, d ^ b) << column << ", " << row << " size " << f.s;
                } else {
                    // Untouched (0), or the black seam over the background (0 Xor b).
                    EXPECT_TRUE(kept == 0 || kept == b) << column << ", " << row << " size " << f.s;
                }
            }
    }
}

// A frame of the same size does not draw the saucer again: it shows the saucer image of the previous
// frame Xor the new background, and draws new lights only between x - 11s/5 and x + 11s/5.
TEST(SaucerFrame, QuickFrameShowsThePreviousFrameAndItsLastLights) {
    ShowRig rig;
    rig.prepare_flight(8);
    std::vector<std::uint8_t> shown;
    Rect watched{};
    rig.host.on_present([&](const Screen& s, Nanos) {
        shown.clear();
        for (int y = watched.top; y <= watched.bottom; ++y)
            for (int x = watched.left; x <= watched.right; ++x) shown.push_back(s.at(x, y));
    });

    // Over stars and over the ground, so the quick frame shows mixed colours there.
    for (const auto& [first, second] : {std::pair{FrameStep{300, 150, 4}, FrameStep{301, 151, 4}},
                                        std::pair{FrameStep{313.5f, 283.5f, 3}, FrameStep{314.5f, 284.5f, 3}},
                                        std::pair{FrameStep{60.25f, 420, 2.5f}, FrameStep{61.25f, 421, 2.5f}}}) {
        float drawn_size = 0;
        draw_saucer_frame(*rig.io, *rig.show, first.x, first.y, first.s, drawn_size);
        const ImageBuffer previous = rig.show->saucer_image;

        // Present what the screen holds now and make the next pause long, so the host is shown the
        // picture in the middle of the quick frame.
        rig.io->finish();
        rig.io->tone(30000, 2);
        watched = frame_rect(second.x, second.y);
        shown.clear();
        const ImageBuffer under = capture_frame(*rig.io, second.x, second.y);
        draw_saucer_frame(*rig.io, *rig.show, second.x, second.y, second.s, drawn_size);

        ASSERT_EQ(shown.size(), 500u) << "no picture was presented during the quick frame";
        for (std::size_t i = 0; i < shown.size(); ++i)
            ASSERT_EQ(shown[i], previous.pixels[i] ^ under.pixels[i]) << "pixel " << i;

        // The new saucer image is the old one with new inner lights; the outermost lights stay.
        const ImageBuffer& now = rig.show->saucer_image;
        const int light_row = to_pixel(second.y) - to_pixel(second.y - 12);
        const std::set<int> inner = light_columns(second.x, 11 * second.s / 5);
        ASSERT_LT(inner.size(), light_columns(second.x, 12 * second.s / 5).size());
        int changed_lights = 0;
        for (int row = 0; row < 20; ++row)
            for (int column = 0; column < 25; ++column) {
                const bool new_light = row == light_row && inner.count(to_pixel(second.x - 12) + column);
                if (new_light) {
                    EXPECT_GE(image_at(now, column, row) ^ image_at(under, column, row), 1);
                    changed_lights += image_at(now, column, row) != image_at(previous, column, row);
                } else {
                    EXPECT_EQ(image_at(now, column, row), image_at(previous, column, row)) << column << ", " << row;
                }
            }
        EXPECT_GT(changed_lights, 0);
    }
}

}  // namespace
}  // namespace vk
