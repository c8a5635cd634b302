// The window's picture, pixel by pixel: placement, palette components, whole-factor blocks, bars and
// rows left alone.
#include "platform/picture_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vk {
namespace {

constexpr int kW = Screen::kWidth;
constexpr int kH = Screen::kHeight;
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

TEST(PlacePicture, LargestWholeFactorCentred) {
    struct Case {
        int width, height;
        Placement expected;
    };
    const Case cases[] = {
        {640, 480, {1, 0, 0}},      {1280, 960, {2, 0, 0}},    {1280, 1024, {2, 0, 32}},
        {1200, 1000, {1, 280, 260}}, {1919, 1440, {2, 319, 240}}, {1920, 1440, {3, 0, 0}},
        {2000, 1000, {2, 360, 20}},  {3840, 2160, {4, 640, 120}}, {600, 400, {1, -20, -40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(place_picture(c.width, c.height), c.expected);
    }
}

TEST(Component8Bit, RoundsSixBitsToNearestEightBits) {
    EXPECT_EQ(component_8bit(0), 0);
    EXPECT_EQ(component_8bit(21), 85);
    EXPECT_EQ(component_8bit(42), 170);
    EXPECT_EQ(component_8bit(63), 255);
    for (int v = 0; v <= 63; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(component_8bit(static_cast<std::uint8_t>(v)), std::lround(v * 255.0 / 63.0));
    }
}

// A picture in which every pixel's attribute differs from its neighbours', so a block taken from
// the wrong row or column shows.
std::vector<std::uint8_t> pattern() {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) picture[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>((x * 5 + y * 3 + x / 7) % 16);
    return picture;
}

std::array<std::uint32_t, 16> distinct_colours() {
    std::array<std::uint32_t, 16> colours{};
    for (std::uint32_t i = 0; i < 16; ++i) colours[i] = 0x00102030u * (i + 1) + i;
    return colours;
}

struct Window32 {
    int width, height, pitch;
    std::vector<std::uint32_t> pixels;
    Window32(int w, int h) : width(w), height(h), pitch(w + 3), pixels(static_cast<std::size_t>(pitch) * h, kUntouched) {}
    PixelTarget target() {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, pitch * 4, 4};
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * pitch + x]; }
};

TEST(PictureScaler, EveryWindowPixelIsItsBlocksAttributeThroughThePalette) {
    const auto picture = pattern();
    const auto colours = distinct_colours();
    std::bitset<kH> all;
    all.set();
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{640, 480}, {1280, 960}, {1280, 1024}, {1200, 1000}, {1920, 1440}, {600, 400}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        Window32 window(w, h);
        PictureScaler scaler;
        scaler.draw_rows(picture.data(), all, colours, window.target());
        const Placement p = place_picture(w, h);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int sx = (x - p.left) >= 0 ? (x - p.left) / p.scale : -1;
                const int sy = (y - p.top) >= 0 ? (y - p.top) / p.scale : -1;
                const bool inside = sx >= 0 && sx < kW && sy >= 0 && sy < kH;
                const std::uint32_t expected = inside ? colours[picture[static_cast<std::size_t>(sy) * kW + sx]] : kUntouched;
                if (window.at(x, y) != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0);
        // Nothing is written past a row's end into the pitch's padding.
        for (int y = 0; y < h; ++y)
            for (int x = w; x < window.pitch; ++x) ASSERT_EQ(window.pixels[static_cast<std::size_t>(y) * window.pitch + x], kUntouched);
    }
}

TEST(PictureScaler, OnlyTheMarkedRowsAreWritten) {
    const auto picture = pattern();
    const auto colours = distinct_colours();
    std::bitset<kH> rows;
    rows.set(0).set(5).set(6).set(kH - 1);
    Window32 window(1280, 1024);  // scale 2, 32 rows of bar above
    PictureScaler scaler;
    scaler.draw_rows(picture.data(), rows, colours, window.target());
    for (int y = 0; y < window.height; ++y) {
        const int source = y - 32 >= 0 ? (y - 32) / 2 : -1;
        const bool written = source >= 0 && source < kH && rows[static_cast<std::size_t>(source)];
        for (int x = 0; x < window.width; ++x) {
            if (written) ASSERT_EQ(window.at(x, y), colours[picture[static_cast<std::size_t>(source) * kW + x / 2]]) << x << "," << y;
            else ASSERT_EQ(window.at(x, y), kUntouched) << x << "," << y;
        }
    }
}

TEST(PictureScaler, NarrowPixelFormatsGetThePixelValuesLowBytes) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW) * kH, 0);
    picture[1] = 1;  // row 0: attribute 0, then 1, then 0 ...
    std::array<std::uint32_t, 16> colours{};
    colours[0] = 0x00112233;
    colours[1] = 0x00ABCDEF;
    std::bitset<kH> row0;
    row0.set(0);
    for (const int bytes : {1, 2, 3}) {
        SCOPED_TRACE(bytes);
        std::vector<std::uint8_t> memory(static_cast<std::size_t>(kW) * kH * bytes, 0x5A);
        PictureScaler scaler;
        scaler.draw_rows(picture.data(), row0, colours, {memory.data(), kW, kH, kW * bytes, bytes});
        const std::uint8_t first[] = {0x33, 0x22, 0x11}, second[] = {0xEF, 0xCD, 0xAB};
        EXPECT_EQ(std::memcmp(memory.data(), first, static_cast<std::size_t>(bytes)), 0);
        EXPECT_EQ(std::memcmp(memory.data() + bytes, second, static_cast<std::size_t>(bytes)), 0);
        EXPECT_EQ(memory[static_cast<std::size_t>(kW) * bytes], 0x5A);  // row 1 untouched
    }
}

}  // namespace
}  // namespace vk
