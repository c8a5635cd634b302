// The window's picture, pixel by pixel: placement, palette components, whole-factor blocks, bars and
// rows left alone.
#include "window/picture_scaler.h"

#include <SDL_error.h>
#include <SDL_pixels.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vk {
namespace {

constexpr int kW = Screen::kWidth;
constexpr int kH = Screen::kHeight;
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

TEST(PlacePicture, LargestWholeFactorCentredOrASharpFitWhenItLeavesTooMuchSpace) {
    struct Case {
        int width, height;
        Placement expected;  // scale, left, top, width, height
    };
    const Case cases[] = {
        {640, 480, {1, 0, 0, 640, 480}},
        {1280, 960, {2, 0, 0, 1280, 960}},
        {1280, 1024, {2, 0, 32, 1280, 960}},
        {1920, 1440, {3, 0, 0, 1920, 1440}},
        {1600, 1200, {2, 160, 120, 1280, 960}},     // 2x fills exactly 80 %: still whole
        {1920, 1080, {2, 320, 60, 1280, 960}},      // 89 % of the height
        {2000, 1000, {2, 360, 20, 1280, 960}},      // 96 %
        {3840, 2160, {4, 640, 120, 2560, 1920}},    // 89 %
        {2048, 1536, {3, 64, 48, 1920, 1440}},
        // Below 80 % of the limiting side: fitted to it at 4:3.
        {1366, 768, {0, 171, 0, 1024, 768}},        // 1x would fill 62.5 % of the height
        {1200, 1000, {0, 0, 50, 1200, 900}},        // the width limits; 1x would fill 53 %
        {1199, 1440, {0, 0, 270, 1199, 899}},
        {1280, 959, {0, 1, 0, 1278, 959}},          // one row short of 2x
        {1600, 1199, {2, 160, 119, 1280, 960}},     // 2x fills 80.07 % of the height
        {1601, 1201, {0, 0, 0, 1601, 1200}},        // 79.95 % of the width
        // Smaller than the picture: 1x, clipped.
        {600, 400, {1, -20, -40, 640, 480}},
        {640, 479, {1, 0, 0, 640, 480}},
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

TEST(PixelValue, PacksAPaletteColourAsSdlMapRgbDoesInEveryFormat) {
    // The window's two ways to the screen (its own shared image and SDL's surface) and the icon, the page
    // and the video all pack colours through pixel_value; SDL_MapRGB is what SDL's surface expects.
    for (const Uint32 format_code : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888,
                                     SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_ARGB4444,
                                     SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR888}) {
        SDL_PixelFormat* format = SDL_AllocFormat(format_code);
        ASSERT_NE(format, nullptr) << SDL_GetError();
        SCOPED_TRACE(SDL_GetPixelFormatName(format_code));
        const ChannelMasks masks = {format->Rmask, format->Gmask, format->Bmask, format->Amask};
        for (int v = 0; v < 64 * 64 * 64; v += 97) {
            const Rgb6 c{static_cast<std::uint8_t>(v % 64), static_cast<std::uint8_t>(v / 64 % 64),
                         static_cast<std::uint8_t>(v / 4096)};
            ASSERT_EQ(pixel_value(c, masks),
                      SDL_MapRGB(format, component_8bit(c.red), component_8bit(c.green), component_8bit(c.blue)))
                << int{c.red} << "," << int{c.green} << "," << int{c.blue};
        }
        SDL_FreeFormat(format);
    }
    EXPECT_EQ(pixel_value({63, 21, 0}, kArgbMasks), 0xFFFF5500u);
}

// A picture in which every pixel's attribute differs from its neighbours', so a block taken from
// the wrong row or column shows.
std::vector<std::uint8_t> pattern() {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            picture[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>((x * 5 + y * 3 + x / 7) % 16);
    return picture;
}

// Sixteen colours of 0xRRGGBB, each channel different for every attribute, the top byte clear.
std::array<std::uint32_t, 16> distinct_colours() {
    std::array<std::uint32_t, 16> colours{};
    for (std::uint32_t i = 0; i < 16; ++i) colours[i] = (i * 16 + 5) << 16 | (250 - i * 15) << 8 | (i * 37 % 256);
    return colours;
}

RowSpans all_rows() {
    RowSpans spans;
    spans.fill({0, kW - 1});
    return spans;
}

struct Window32 {
    int width, height, pitch;
    std::vector<std::uint32_t> pixels;
    Window32(int w, int h)
        : width(w), height(h), pitch(w + 3), pixels(static_cast<std::size_t>(pitch) * h, kUntouched) {}
    PixelTarget target() { return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, pitch * 4, 4}; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * pitch + x]; }
};

TEST(PictureScaler, AtAWholeFactorEveryWindowPixelIsItsBlocksAttributeThroughThePalette) {
    const auto picture = pattern();
    const auto colours = distinct_colours();
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{
             {640, 480}, {1280, 960}, {1280, 1024}, {1920, 1440}, {1600, 1200}, {600, 400}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        Window32 window(w, h);
        PictureScaler scaler;
        const auto rects = scaler.draw(picture.data(), all_rows(), colours, window.target());
        const Placement p = place_picture(w, h);
        ASSERT_GT(p.scale, 0);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int sx = (x - p.left) >= 0 ? (x - p.left) / p.scale : -1;
                const int sy = (y - p.top) >= 0 ? (y - p.top) / p.scale : -1;
                const bool inside = sx >= 0 && sx < kW && sy >= 0 && sy < kH;
                const std::uint32_t expected =
                    inside ? colours[picture[static_cast<std::size_t>(sy) * kW + sx]] : kUntouched;
                if (window.at(x, y) != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0);
        // Nothing is written past a row's end into the pitch's padding.
        for (int y = 0; y < h; ++y)
            for (int x = w; x < window.pitch; ++x)
                ASSERT_EQ(window.pixels[static_cast<std::size_t>(y) * window.pitch + x], kUntouched);
        // All of it is one rectangle: the picture clipped to the window.
        const int x0 = std::max(0, p.left), y0 = std::max(0, p.top);
        const std::vector<TargetRect> whole = {
            {x0, y0, std::min(w, p.left + p.width) - x0, std::min(h, p.top + p.height) - y0}};
        EXPECT_EQ(rects, whole);
    }
}

TEST(PictureScaler, OnlyTheMarkedSpansAreWrittenAndReportedAsRectangles) {
    const auto picture = pattern();
    const auto colours = distinct_colours();
    RowSpans spans;
    spans[0] = {0, kW - 1};
    spans[5] = {10, 19};
    spans[6] = {30, 30};
    spans[kH - 1] = {600, 700};  // reaching past the picture: clipped to it
    Window32 window(1280, 1024);  // scale 2, 32 rows of bar above
    PictureScaler scaler;
    const auto rects = scaler.draw(picture.data(), spans, colours, window.target());
    for (int y = 0; y < window.height; ++y) {
        const int sy = y - 32 >= 0 ? (y - 32) / 2 : -1;
        for (int x = 0; x < window.width; ++x) {
            const int sx = x / 2;
            const bool written = sy >= 0 && sy < kH && sx >= spans[static_cast<std::size_t>(sy)].left &&
                                 sx <= spans[static_cast<std::size_t>(sy)].right;
            if (written)
                ASSERT_EQ(window.at(x, y), colours[picture[static_cast<std::size_t>(sy) * kW + sx]]) << x << "," << y;
            else ASSERT_EQ(window.at(x, y), kUntouched) << x << "," << y;
        }
    }
    // Rows 5 and 6 are one run, as wide as both spans together.
    const std::vector<TargetRect> expected = {{0, 32, 1280, 2}, {20, 42, 42, 4}, {1200, 32 + 2 * (kH - 1), 80, 2}};
    EXPECT_EQ(rects, expected);
}

TEST(PictureScaler, NarrowPixelFormatsGetThePixelValuesLowBytes) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW) * kH, 0);
    picture[1] = 1;  // row 0: attribute 0, then 1, then 0 ...
    std::array<std::uint32_t, 16> colours{};
    colours[0] = 0x00112233;
    colours[1] = 0x00ABCDEF;
    RowSpans row0;
    row0[0] = {0, kW - 1};
    for (const int bytes : {1, 2, 3}) {
        SCOPED_TRACE(bytes);
        std::vector<std::uint8_t> memory(static_cast<std::size_t>(kW) * kH * bytes, 0x5A);
        PictureScaler scaler;
        scaler.draw(picture.data(), row0, colours, {memory.data(), kW, kH, kW * bytes, bytes});
        const std::uint8_t first[] = {0x33, 0x22, 0x11}, second[] = {0xEF, 0xCD, 0xAB};
        EXPECT_EQ(std::memcmp(memory.data(), first, static_cast<std::size_t>(bytes)), 0);
        EXPECT_EQ(std::memcmp(memory.data() + bytes, second, static_cast<std::size_t>(bytes)), 0);
        EXPECT_EQ(memory[static_cast<std::size_t>(kW) * bytes], 0x5A);  // row 1 untouched
    }
}

// The share of source pixel [s, s + 1) in output pixel [o, o + 1) of a side scaled from `in` to `out`.
double overlap(int s, int o, int in, int out) {
    const double from = std::max(static_cast<double>(s), o * static_cast<double>(in) / out);
    const double to = std::min(s + 1.0, (o + 1) * static_cast<double>(in) / out);
    return std::max(0.0, to - from) * out / in;
}

TEST(PictureScaler, ASharpFitAveragesTheAreaEachWindowPixelCoversAndKeepsWholeCoversExact) {
    const auto picture = pattern();
    const auto colours = distinct_colours();
    // One scaler through every size, back to the first: what it keeps for a size must follow the size.
    PictureScaler scaler;
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{1366, 768}, {1200, 1000}, {1280, 959}, {1000, 750}, {1366, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        Window32 window(w, h);
        scaler.draw(picture.data(), all_rows(), colours, window.target());
        const Placement p = place_picture(w, h);
        ASSERT_EQ(p.scale, 0);
        int wrong = 0, blended_columns = 0, blended_rows = 0;
        for (int y = 0; y < h; ++y) {
            const int py = y - p.top;
            for (int x = 0; x < w; ++x) {
                const int px = x - p.left;
                if (px < 0 || px >= p.width || py < 0 || py >= p.height) {
                    if (window.at(x, y) != kUntouched && ++wrong <= 3) ADD_FAILURE() << "bar pixel " << x << "," << y;
                    continue;
                }
                // The source pixels this one covers: at most two along each side.
                const int sx = px * kW / p.width, sy = py * kH / p.height;
                double sum[3] = {0, 0, 0};
                int covered = 0;
                for (int j = sy; j <= std::min(sy + 1, kH - 1); ++j) {
                    for (int i = sx; i <= std::min(sx + 1, kW - 1); ++i) {
                        const double share = overlap(i, px, kW, p.width) * overlap(j, py, kH, p.height);
                        if (share <= 0) continue;
                        ++covered;
                        const std::uint32_t c = colours[picture[static_cast<std::size_t>(j) * kW + i]];
                        for (int k = 0; k < 3; ++k) sum[k] += share * ((c >> (16 - 8 * k)) & 0xFF);
                    }
                }
                const std::uint32_t got = window.at(x, y);
                if (covered == 1) {
                    // Wholly inside one source pixel: exactly its colour.
                    if (got != colours[picture[static_cast<std::size_t>(sy) * kW + sx]] && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " inside one source pixel is blended";
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    const int channel = static_cast<int>((got >> (16 - 8 * k)) & 0xFF);
                    if (std::abs(channel - sum[k]) > 1.1 && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << " is " << channel << ", not "
                                      << sum[k];
                }
                if ((got >> 24) != 0 && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " has a top byte";
                if (y == p.top) blended_columns += overlap(sx, px, kW, p.width) < 1;
                if (x == p.left) blended_rows += overlap(sy, py, kH, p.height) < 1;
            }
        }
        EXPECT_EQ(wrong, 0);
        // Each source pixel has at most one blended column and row at its edges: fewer blended columns
        // than source columns (and some, or it would be a whole factor).
        EXPECT_GT(blended_columns, 0);
        EXPECT_LE(blended_columns, kW);
        EXPECT_LE(blended_rows, kH);
    }
}

TEST(PictureScaler, ASharpFitOfTheChangedSpansEqualsAWholeRedraw) {
    // After a full picture, only a few spans change; drawing those must give exactly what drawing the
    // whole new picture gives, and touch nothing outside the rectangles it reports.
    const auto before = pattern();
    auto after = before;
    RowSpans spans;
    auto change = [&](int y, int left, int right) {
        for (int x = left; x <= right; ++x) after[static_cast<std::size_t>(y) * kW + x] ^= 9;
        spans[static_cast<std::size_t>(y)] = {left, right};
    };
    change(0, 0, 3);
    change(100, 320, 320);
    change(101, 200, 330);
    change(300, 639, 639);
    change(479, 0, 639);
    const auto colours = distinct_colours();
    Window32 incremental(1366, 768), whole(1366, 768);
    PictureScaler scaler;
    scaler.draw(before.data(), all_rows(), colours, incremental.target());
    const auto drawn_before = incremental.pixels;
    const auto rects = scaler.draw(after.data(), spans, colours, incremental.target());
    PictureScaler other;
    other.draw(after.data(), all_rows(), colours, whole.target());
    ASSERT_EQ(incremental.pixels, whole.pixels);
    for (int y = 0; y < incremental.height; ++y) {
        for (int x = 0; x < incremental.width; ++x) {
            const bool in_rect = std::any_of(rects.begin(), rects.end(), [&](const TargetRect& r) {
                return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            });
            const std::size_t i = static_cast<std::size_t>(y) * incremental.pitch + x;
            if (!in_rect) {
                ASSERT_EQ(incremental.pixels[i], drawn_before[i]) << x << "," << y << " changed outside the rectangles";
            }
        }
    }
}

}  // namespace
}  // namespace vk
