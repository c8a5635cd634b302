// The raster screen's rules: rounding, clipping, lines, boxes, ellipses and arcs, flood fill and images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/screen.h"

namespace vk {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kW = Screen::kWidth;
constexpr int kH = Screen::kHeight;

// The screen is 300 kB; keep it off the stack so sanitizer builds do not grow frames that large.
std::unique_ptr<Screen> blank() { return std::make_unique<Screen>(); }

// Most rows of a test picture are blank; skipping them by comparison keeps the scans fast in debug builds.
bool blank_row(const Screen& s, int y) {
    static const std::array<std::uint8_t, kW> kZeros{};
    return std::memcmp(s.row(y), kZeros.data(), kW) == 0;
}

struct Box {
    int left = kW, top = kH, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

// The bounding box of every pixel that is not attribute 0.
Box extent(const Screen& s) {
    Box b;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW && !blank_row(s, y); ++x)
            if (s.at(x, y) != 0) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

std::set<std::pair<int, int>> lit(const Screen& s) {
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < kH; ++y)
        if (!blank_row(s, y))
            for (int x = 0; x < kW; ++x)
                if (s.at(x, y) != 0) points.emplace(x, y);
    return points;
}

bool same_pixels(const Screen& a, const Screen& b) {
    for (int y = 0; y < kH; ++y)
        if (!std::equal(a.row(y), a.row(y) + kW, b.row(y))) return false;
    return true;
}

// ---- Rounding.

TEST(Rounding, CoordinatesRoundToNearestWithTiesToEven) {
    const struct {
        float in;
        int out;
    } cases[] = {
        {0.5f, 0},     {1.5f, 2},     {2.5f, 2},     {3.5f, 4},    {-0.5f, 0},      {-1.5f, -2},
        {-2.5f, -2},   {0.49f, 0},    {0.51f, 1},    {-0.51f, -1}, {2.4999998f, 2}, {2.5000002f, 3},
        {639.5f, 640}, {638.5f, 638}, {479.5f, 480}, {0.0f, 0},    {-0.0f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(to_pixel(c.in), c.out) << "input " << c.in;
}

TEST(Rounding, NonFiniteAndHugeValuesLandOffTheScreen) {
    for (const float v : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 3e9f}) {
        const int p = to_pixel(v);
        EXPECT_TRUE(p < 0 || p >= kW) << "input " << v << " gave " << p;
        auto s = blank();
        EXPECT_EQ(s->set_pixel(v, 10, 5), 0);
        EXPECT_EQ(s->set_pixel(10, v, 5), 0);
        EXPECT_EQ(s->point_colour(v, 10), -1);
    }
}

TEST(Rounding, PixelsAndReadsUseTheRoundedCoordinate) {
    auto s = blank();
    s->set_pixel(2.5f, 1.5f, 7);  // -> (2, 2)
    EXPECT_EQ(s->at(2, 2), 7);
    EXPECT_EQ(s->point_colour(2.4f, 2.5f), 7);
    EXPECT_EQ(s->point_colour(1.5f, 2.0f), 7);  // 1.5 -> 2
    EXPECT_EQ(s->point_colour(3.5f, 2.0f), 0);  // 3.5 -> 4
    EXPECT_EQ(lit(*s).size(), 1u);
}

TEST(Rounding, RadiiRoundTiesToEven) {
    // radius -> half-axis of the circle, read from the outline's extent.
    const struct {
        float radius;
        int half;
    } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {4.5f, 4}, {-2.5f, 2}, {0.49f, 0}, {10.5f, 10}};
    for (const auto& c : cases) {
        auto s = blank();
        s->draw_ellipse(100, 100, c.radius, 3);
        const Box b = extent(*s);
        EXPECT_EQ(b.right - b.left, 2 * c.half) << "radius " << c.radius;
        EXPECT_EQ(b.bottom - b.top, 2 * c.half) << "radius " << c.radius;
    }
}

TEST(Rounding, PointColourIsMinusOneJustOffEachEdge) {
    auto s = blank();
    s->fill_box(0, 0, kW - 1, kH - 1, 9);
    const struct {
        float x, y;
        int colour;
    } cases[] = {
        {-1, 0, -1},     {-0.51f, 5, -1}, {-0.5f, 5, 9}, {640, 5, -1},       {639.5f, 5, -1},
        {639.49f, 5, 9}, {5, -1, -1},     {5, -0.5f, 9}, {5, 480, -1},       {5, 479.5f, -1},
        {5, 479.4f, 9},  {639, 479, 9},   {0, 0, 9},     {-5000, -5000, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(s->point_colour(c.x, c.y), c.colour) << c.x << "," << c.y;
}

// ---- Clipping: a shape that crosses an edge draws exactly the on-screen part of the same shape drawn
// whole, moved by the same amount, and touches nothing else.

using Drawing = std::function<int(Screen&, float ox, float oy)>;

struct ClipCase {
    const char* name;
    Drawing draw;  // draws within 60 pixels of (ox, oy)
};

void expect_clipped_translation(const ClipCase& shape, int dx, int dy) {
    constexpr int cx = 320, cy = 240;
    auto whole = blank();
    shape.draw(*whole, cx, cy);
    auto moved = blank();
    const int count = shape.draw(*moved, static_cast<float>(cx + dx), static_cast<float>(cy + dy));
    int mismatches = 0;
    int lit_on_screen = 0;
    for (int y = 0; y < kH; ++y) {
        // The row the moved picture should show: the whole picture's row y - dy, shifted by dx.
        std::array<std::uint8_t, kW> expected{};
        const int sy = y - dy;
        if (sy >= 0 && sy < kH)
            for (int x = std::max(0, dx); x < std::min(kW, kW + dx); ++x)
                expected[static_cast<std::size_t>(x)] = whole->row(sy)[x - dx];
        if (std::memcmp(moved->row(y), expected.data(), kW) != 0) ++mismatches;
        if (!blank_row(*moved, y))
            lit_on_screen += static_cast<int>(kW - std::count(moved->row(y), moved->row(y) + kW, 0));
    }
    EXPECT_EQ(mismatches, 0) << shape.name << " moved by " << dx << "," << dy;
    EXPECT_GE(count, lit_on_screen) << shape.name << " moved by " << dx << "," << dy;
}

TEST(Clipping, EveryPrimitiveDrawsOnlyItsOnScreenPartAtEveryEdge) {
    ImageBuffer image;
    {
        auto source = blank();
        for (int i = 0; i < 40; ++i)
            source->draw_line(0, static_cast<float>(i), 79, static_cast<float>(79 - i), 1 + i % 15);
        source->capture_image(0, 0, 79, 59, image);
    }
    const std::array<std::uint8_t, 16> glyph{0xff, 0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42,
                                             0x81, 0xff, 0xaa, 0x55, 0xaa, 0x55, 0xf0, 0x0f};
    const ClipCase shapes[] = {
        {"set_pixel", [](Screen& s, float x, float y) { return s.set_pixel(x + 3, y - 2, 5); }},
        {"draw_line", [](Screen& s, float x, float y) { return s.draw_line(x - 50, y - 37, x + 45, y + 52, 6); }},
        {"draw_line flat", [](Screen& s, float x, float y) { return s.draw_line(x - 55, y, x + 55, y + 1, 6); }},
        {"fill_box", [](Screen& s, float x, float y) { return s.fill_box(x + 40, y + 30, x - 45, y - 35, 7); }},
        {"draw_ellipse", [](Screen& s, float x, float y) { return s.draw_ellipse(x, y, 50, 8, 0.5f); }},
        {"draw_ellipse tall", [](Screen& s, float x, float y) { return s.draw_ellipse(x, y, 55, 8, 3.0f); }},
        {"arc",
         [](Screen& s, float x, float y) {
             return s.draw_ellipse(x, y, 50, 9, Arc{1.0f, 5.4f}, 0.9f);
         }},
        {"flood_fill",
         [](Screen& s, float x, float y) {
             const int outline = s.draw_ellipse(x, y, 40, 10, 0.5f);
             return outline + s.flood_fill(x, y, 10);
         }},
        {"put_image Pset",
         [&image](Screen& s, float x, float y) { return s.put_image(x - 40, y - 30, image, PutMode::Pset); }},
        {"put_image Xor",
         [&image](Screen& s, float x, float y) { return s.put_image(x - 40, y - 30, image, PutMode::Xor); }},
        {"draw_glyph", [&glyph](Screen& s, float x,
                                float y) { return s.draw_glyph(static_cast<int>(x), static_cast<int>(y), glyph, 11); }},
    };
    // Across each edge, across each corner, and wholly off the screen in each direction.
    const std::pair<int, int> moves[] = {{-300, 0},   {300, 0},    {0, -220},  {0, 220},  {-300, -220}, {300, 220},
                                         {-300, 220}, {300, -220}, {-2000, 0}, {2000, 0}, {0, -2000},   {0, 2000}};
    for (const auto& shape : shapes)
        for (const auto& [dx, dy] : moves) expect_clipped_translation(shape, dx, dy);
}

TEST(Clipping, ShapesFarOffTheScreenDrawNothingAndStayCheap) {
    auto s = blank();
    const float far = 1e9f;
    EXPECT_EQ(s->draw_line(-far, -far, -far, far, 3), 0);
    EXPECT_EQ(s->draw_line(-far, 10, far, 10, 3), kW);  // the on-screen part of a huge line
    EXPECT_EQ(s->fill_box(-far, -far, far, far, 4), kW * kH);
    s->clear();
    EXPECT_EQ(s->draw_ellipse(-far, 100, 20, 5), 0);
    EXPECT_EQ(s->draw_ellipse(100, far, 20, 5, Arc{4.0f, 5.4f}), 0);
    EXPECT_EQ(s->flood_fill(-far, 0, 5), 0);
    EXPECT_TRUE(extent(*s).empty());
}

// ---- Lines and boxes.

TEST(Lines, IncludeBothEndsAndAreTheSameInEitherDirection) {
    const struct {
        float x1, y1, x2, y2;
    } lines[] = {
        {10, 10, 10, 10}, {10, 10, 50, 10}, {10, 10, 10, 50}, {10, 10, 50, 50}, {10, 10, 12, 11},
        {10, 10, 51, 27}, {10, 10, 27, 51}, {50, 10, 10, 31}, {100, 5, 3, 200}, {7.5f, 8.5f, 300.5f, 101.5f},
        {0, 0, 639, 479}, {639, 0, 0, 479}, {20, 40, 23, 30},
    };
    for (const auto& l : lines) {
        auto forward = blank();
        auto backward = blank();
        const int n = forward->draw_line(l.x1, l.y1, l.x2, l.y2, 12);
        backward->draw_line(l.x2, l.y2, l.x1, l.y1, 12);
        const auto points = lit(*forward);
        EXPECT_EQ(points, lit(*backward)) << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2;
        EXPECT_TRUE(points.count({to_pixel(l.x1), to_pixel(l.y1)}));
        EXPECT_TRUE(points.count({to_pixel(l.x2), to_pixel(l.y2)}));
        // One pixel per step of the longer axis: no gaps, no doubled pixels.
        const int steps =
            std::max(std::abs(to_pixel(l.x2) - to_pixel(l.x1)), std::abs(to_pixel(l.y2) - to_pixel(l.y1)));
        EXPECT_EQ(n, steps + 1);
        EXPECT_EQ(static_cast<int>(points.size()), steps + 1);
    }
}

TEST(Boxes, TakeCornersInEitherOrderAndIncludeTheEdges) {
    const int left = 30, top = 40, right = 57, bottom = 49;
    const std::pair<std::pair<int, int>, std::pair<int, int>> corner_orders[] = {
        {{left, top}, {right, bottom}},
        {{right, bottom}, {left, top}},
        {{right, top}, {left, bottom}},
        {{left, bottom}, {right, top}},
    };
    for (const auto& [a, b] : corner_orders) {
        auto s = blank();
        const int n = s->fill_box(static_cast<float>(a.first), static_cast<float>(a.second),
                                  static_cast<float>(b.first), static_cast<float>(b.second), 13);
        EXPECT_EQ(n, (right - left + 1) * (bottom - top + 1));
        const Box e = extent(*s);
        EXPECT_EQ(e.left, left);
        EXPECT_EQ(e.right, right);
        EXPECT_EQ(e.top, top);
        EXPECT_EQ(e.bottom, bottom);
        EXPECT_EQ(static_cast<int>(lit(*s).size()), n);
    }
    auto s = blank();
    EXPECT_EQ(s->fill_box(5, 5, 5, 5, 2), 1);  // a box of one pixel
    EXPECT_EQ(s->at(5, 5), 2);
}

TEST(Colours, OnlyTheLowFourBitsOfAColourAreKept) {
    auto s = blank();
    s->set_pixel(1, 1, 17);
    s->draw_line(2, 2, 4, 2, 31);
    EXPECT_EQ(s->at(1, 1), 1);
    EXPECT_EQ(s->at(3, 2), 15);
}

// ---- Ellipses.

TEST(Ellipse, AspectSetsTheHalfAxesOfTheOutline) {
    const struct {
        float radius, aspect;
        int horizontal, vertical;
    } cases[] = {
        {20, 1.0f, 20, 20}, {20, 0.5f, 20, 10}, {20, 0.1f, 20, 2},  {30, 0.3f, 30, 9},  {40, 0.9f, 40, 36},
        {20, 4.0f, 5, 20},  {30, 3.0f, 10, 30}, {20, 1.1f, 18, 20}, {50, 5.0f, 10, 50}, {5, 0.5f, 5, 2},  // 2.5 -> 2
        {7, 0.5f, 7, 4},                                                                                  // 3.5 -> 4
        {5, 2.0f, 2, 5},                                                                                  // 2.5 -> 2
        {7, 2.0f, 4, 7},                                                                                  // 3.5 -> 4
        {3, 0.1f, 3, 0},    {3, 10.0f, 0, 3},
    };
    for (const auto& c : cases) {
        auto s = blank();
        s->draw_ellipse(200.3f, 150.6f, c.radius, 6, c.aspect);  // centre rounds to (200, 151)
        const Box b = extent(*s);
        EXPECT_EQ(b.left, 200 - c.horizontal) << c.radius << " aspect " << c.aspect;
        EXPECT_EQ(b.right, 200 + c.horizontal) << c.radius << " aspect " << c.aspect;
        EXPECT_EQ(b.top, 151 - c.vertical) << c.radius << " aspect " << c.aspect;
        EXPECT_EQ(b.bottom, 151 + c.vertical) << c.radius << " aspect " << c.aspect;
        // The four extreme points lie on the outline.
        EXPECT_EQ(s->at(200 - c.horizontal, 151), 6);
        EXPECT_EQ(s->at(200 + c.horizontal, 151), 6);
        EXPECT_EQ(s->at(200, 151 - c.vertical), 6);
        EXPECT_EQ(s->at(200, 151 + c.vertical), 6);
    }
}

TEST(Ellipse, RadiusRoundingToZeroDrawsOnePixel) {
    for (const float radius : {0.0f, 0.3f, 0.5f, -0.5f}) {
        for (const float aspect : {1.0f, 0.1f, 5.0f}) {
            auto s = blank();
            s->draw_ellipse(10.5f, 20.5f, radius, 4, aspect);  // centre -> (10, 20)
            EXPECT_EQ(lit(*s), (std::set<std::pair<int, int>>{{10, 20}})) << radius << " aspect " << aspect;
        }
        auto s = blank();
        s->draw_ellipse(10, 20, radius, 4, Arc{4.0f, 4.1f});
        EXPECT_EQ(lit(*s).size(), 1u) << "arc of radius " << radius;
    }
}

// Draws the outline at (cx, cy), fills it from the centre in the outline's colour, and checks that the
// fill stayed inside the outline's bounding box. A leak through a gap would flood the empty screen.
void expect_closed(Screen& s, float cx, float cy, float radius, float aspect, int expect_a = -1, int expect_b = -1) {
    s.clear();
    constexpr int kColour = 14;
    const int outline = s.draw_ellipse(cx, cy, radius, kColour, aspect);
    ASSERT_GT(outline, 0);
    const int xm = to_pixel(cx), ym = to_pixel(cy);
    // The bounding box, found by walking out from the centre along the axes.
    int right = xm;
    for (int x = xm; x < kW && x <= xm + 80; ++x)
        if (s.at(x, ym) == kColour) right = x;
    int bottom = ym;
    for (int y = ym; y < kH && y <= ym + 80; ++y)
        if (s.at(xm, y) == kColour) bottom = y;
    const int a = right - xm;
    const int b = bottom - ym;
    if (expect_a >= 0) {
        ASSERT_EQ(a, expect_a) << "half-axes " << expect_a << "x" << expect_b;
        ASSERT_EQ(b, expect_b) << "half-axes " << expect_a << "x" << expect_b;
    }
    const int filled = s.flood_fill(cx, cy, kColour);
    const bool ring_clear = [&] {
        for (int x = xm - a - 1; x <= xm + a + 1; ++x)
            if (s.at(x, ym - b - 1) != 0 || s.at(x, ym + b + 1) != 0) return false;
        for (int y = ym - b - 1; y <= ym + b + 1; ++y)
            if (s.at(xm - a - 1, y) != 0 || s.at(xm + a + 1, y) != 0) return false;
        return true;
    }();
    ASSERT_TRUE(ring_clear && filled <= (2 * a + 1) * (2 * b + 1))
        << "fill leaked: radius " << radius << " aspect " << aspect << " centre " << cx << "," << cy << " half-axes "
        << a << "x" << b << ", " << filled << " pixels filled";
}

TEST(Ellipse, OutlinesAreClosedForEveryRadiusAspectAndCentreTheShowUses) {
    auto s = blank();
    const float aspects[] = {0.1f, 0.3f, 0.5f, 0.9f, 1.1f, 3.0f, 4.0f, 5.0f};
    const std::pair<float, float> centres[] = {{320, 240}, {320.5f, 240.5f}, {101.3f, 377.7f}, {450.75f, 99.25f}};
    // Quarter steps of the radius reach every rounded half-axis: each step moves a half-axis by at most 0.25.
    for (int quarter = 0; quarter <= 240; ++quarter) {
        const float radius = static_cast<float>(quarter) * 0.25f;
        for (const float aspect : aspects)
            for (const auto& [cx, cy] : centres) expect_closed(*s, cx, cy, radius, aspect);
        if (HasFatalFailure()) return;
    }
}

TEST(Ellipse, OutlinesAreClosedForEveryPairOfHalfAxesUpToSixty) {
    auto s = blank();
    for (int a = 1; a <= 60; ++a) {
        for (int b = 1; b <= 60; ++b) {
            const float radius = static_cast<float>(std::max(a, b));
            // b / a is at most 1 when a is the longer half-axis, and above 1 when b is.
            const float aspect = static_cast<float>(b) / static_cast<float>(a);
            expect_closed(*s, 320, 240, radius, aspect, a, b);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(Ellipse, OutlineIsSymmetricAboutItsCentre) {
    for (const auto& [radius, aspect] :
         std::vector<std::pair<float, float>>{{37, 0.3f}, {18, 10.0f / 18}, {60, 0.35f}, {25, 4.0f}}) {
        auto s = blank();
        s->draw_ellipse(300, 200, radius, 3, aspect);
        for (const auto& [x, y] : lit(*s)) {
            EXPECT_EQ(s->at(600 - x, y), 3);
            EXPECT_EQ(s->at(x, 400 - y), 3);
        }
    }
}

// ---- Arcs.

std::set<std::pair<int, int>> arc_points(float radius, Arc arc, float aspect = 1.0f) {
    auto s = blank();
    s->draw_ellipse(320, 240, radius, 5, arc, aspect);
    return lit(*s);
}

std::set<std::pair<int, int>> full_points(float radius, float aspect = 1.0f) {
    auto s = blank();
    s->draw_ellipse(320, 240, radius, 5, aspect);
    return lit(*s);
}

TEST(Arc, TheShowsArcLiesBelowTheCentre) {
    // From 4 to 5.4 radians counter-clockwise with y up: the lower part, from about x - 6.5 to x + 6.3.
    const auto points = arc_points(10, Arc{4.0f, 5.4f});
    ASSERT_FALSE(points.empty());
    int min_x = kW, max_x = -1;
    for (const auto& [x, y] : points) {
        EXPECT_GT(y, 240 + 6) << x << "," << y;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
    }
    EXPECT_TRUE(min_x == 313 || min_x == 314) << min_x;
    EXPECT_TRUE(max_x == 326 || max_x == 327) << max_x;
    EXPECT_TRUE(points.count({320, 250}));  // straight down
    const auto full = full_points(10);
    for (const auto& p : points) EXPECT_TRUE(full.count(p));
}

TEST(Arc, QuartersRunCounterClockwiseOnTheScreen) {
    const struct {
        float start, end;
        int sign_x, sign_y;  // screen direction of every point from the centre
    } quarters[] = {
        {0.1f, kPi / 2 - 0.1f, +1, -1},  // up and right
        {kPi / 2 + 0.1f, kPi - 0.1f, -1, -1},
        {kPi + 0.1f, 3 * kPi / 2 - 0.1f, -1, +1},
        {3 * kPi / 2 + 0.1f, 2 * kPi - 0.1f, +1, +1},
    };
    for (const auto& q : quarters) {
        const auto points = arc_points(30, Arc{q.start, q.end}, 0.5f);
        EXPECT_GT(points.size(), 10u);
        for (const auto& [x, y] : points) {
            EXPECT_GT((x - 320) * q.sign_x, 0) << q.start << ": " << x << "," << y;
            EXPECT_GT((y - 240) * q.sign_y, 0) << q.start << ": " << x << "," << y;
        }
    }
}

TEST(Arc, ShortArcsStillDrawAPixelOfTheOutline) {
    // Small circles and flat ellipses have outline pixels further apart in angle than 0.1 radians.
    for (const float radius : {1.0f, 3.0f, 10.0f, 40.0f, 60.0f})
        for (const float aspect : {1.0f, 0.1f, 0.3f, 5.0f}) {
            const auto full = full_points(radius, aspect);
            for (float start = 0; start < 6.3f; start += 0.13f) {
                const auto points = arc_points(radius, Arc{start, start + 0.1f}, aspect);
                EXPECT_GE(points.size(), 1u) << "radius " << radius << " aspect " << aspect << " from " << start;
                for (const auto& p : points) EXPECT_TRUE(full.count(p));
            }
        }
}

TEST(Arc, AShortArcShowsThePixelNearestItsMiddle) {
    // On a circle of radius 1 the arc 0.7..0.8 lies nearer the top pixel than the right one.
    EXPECT_EQ(arc_points(1, Arc{0.7f, 0.9f}), (std::set<std::pair<int, int>>{{320, 239}}));
    EXPECT_EQ(arc_points(1, Arc{0.6f, 0.7f}), (std::set<std::pair<int, int>>{{321, 240}}));
}

TEST(Arc, AnglesWrapAroundTheTurn) {
    // An arc through angle 0 holds the rightmost point and not the leftmost.
    const auto across = arc_points(20, Arc{6.0f, 0.5f});
    EXPECT_TRUE(across.count({340, 240}));
    EXPECT_FALSE(across.count({300, 240}));
    for (const auto& [x, y] : across) EXPECT_GT(x, 320);
    // Angles a whole turn apart give the same arc.
    EXPECT_EQ(arc_points(10, Arc{4.0f + 2 * kPi, 5.4f + 2 * kPi}), arc_points(10, Arc{4.0f, 5.4f}));
    // 0 to a full turn is the whole outline.
    EXPECT_EQ(arc_points(25, Arc{0.0f, 2 * kPi}, 0.5f), full_points(25, 0.5f));
}

// ---- Flood fill.

TEST(FloodFill, FillsTheWholeEmptyScreen) {
    auto s = blank();
    EXPECT_EQ(s->flood_fill(319.6f, 200, 7), kW * kH);
    for (int y = 0; y < kH; ++y)
        ASSERT_TRUE(std::all_of(s->row(y), s->row(y) + kW, [](std::uint8_t c) { return c == 7; })) << "row " << y;
}

TEST(FloodFill, StartOnTheFillColourOrOffTheScreenChangesNothing) {
    auto s = blank();
    s->fill_box(100, 100, 200, 200, 3);
    s->mark_presented();
    const auto before = lit(*s);
    for (const auto& [x, y] :
         std::vector<std::pair<float, float>>{{150, 150}, {-1, 5}, {640, 5}, {5, -1}, {5, 480}, {-0.6f, 0}}) {
        EXPECT_EQ(s->flood_fill(x, y, 3), 0) << x << "," << y;
        EXPECT_EQ(lit(*s), before);
    }
    EXPECT_FALSE(s->changed());
}

TEST(FloodFill, OnlyTheFillColourBoundsTheRegion) {
    auto s = blank();
    // A square ring of colour 5 holding an island of colour 3, the ring itself inside a ring of colour 9.
    for (const auto& [lo, hi, colour] : std::vector<std::tuple<int, int, int>>{{50, 150, 9}, {80, 120, 5}}) {
        s->draw_line(lo, lo, hi, lo, colour);
        s->draw_line(hi, lo, hi, hi, colour);
        s->draw_line(hi, hi, lo, hi, colour);
        s->draw_line(lo, hi, lo, lo, colour);
    }
    s->fill_box(95, 95, 105, 105, 3);
    const int n = s->flood_fill(90, 90, 5);
    EXPECT_EQ(n, 39 * 39);  // the whole inside, island included
    EXPECT_EQ(s->at(100, 100), 5);
    EXPECT_EQ(s->at(79, 79), 0);  // outside the 5-ring: untouched
    EXPECT_EQ(s->at(50, 50), 9);
    // Filling outside in the outer ring's colour stops at that ring.
    EXPECT_EQ(s->flood_fill(0, 0, 9), kW * kH - 101 * 101);
    EXPECT_EQ(s->at(60, 60), 0);
    EXPECT_EQ(s->at(100, 100), 5);
    // Inside the outer ring, the inner ring of another colour is filled over like its inside.
    EXPECT_EQ(s->flood_fill(60, 60, 9), 99 * 99);
    EXPECT_EQ(s->at(80, 80), 9);
    EXPECT_EQ(s->at(100, 100), 9);
}

TEST(FloodFill, DiagonalStepsOfAnOutlineHoldTheFill) {
    auto s = blank();
    // A diamond of 8-connected lines: every pixel of the outline touches the next only at a corner.
    s->draw_line(200, 100, 300, 200, 4);
    s->draw_line(300, 200, 200, 300, 4);
    s->draw_line(200, 300, 100, 200, 4);
    s->draw_line(100, 200, 200, 100, 4);
    const int n = s->flood_fill(200, 200, 4);
    EXPECT_LT(n, 100 * 100 * 2);
    EXPECT_EQ(s->at(0, 0), 0);
    EXPECT_EQ(s->at(150, 120), 0);
}

TEST(FloodFill, MatchesAPlainBreadthFirstFillOnAClutteredScreen) {
    auto s = blank();
    // Cluttered with walls of colour 6 and specks of other colours, so the spans branch everywhere.
    std::uint32_t r = 12345;
    auto next = [&r] { return (r = r * 1664525u + 1013904223u) >> 16; };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto v = next() % 100;
            if (v < 38) s->set_pixel(x, y, 6);
            else if (v < 45) s->set_pixel(x, y, 1 + static_cast<int>(v % 5));
        }
    s->set_pixel(320, 240, 0);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) std::copy(s->row(y), s->row(y) + kW, &expected[static_cast<std::size_t>(y) * kW]);
    int reached = 0;
    std::deque<std::pair<int, int>> queue{{320, 240}};
    expected[240 * kW + 320] = 6;
    ++reached;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (const auto& [nx, ny] :
             {std::pair{x + 1, y}, std::pair{x - 1, y}, std::pair{x, y + 1}, std::pair{x, y - 1}}) {
            if (nx < 0 || nx >= kW || ny < 0 || ny >= kH) continue;
            auto& p = expected[static_cast<std::size_t>(ny) * kW + nx];
            if (p == 6) continue;
            p = 6;
            ++reached;
            queue.emplace_back(nx, ny);
        }
    }
    EXPECT_EQ(s->flood_fill(320, 240, 6), reached);
    int differences = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) differences += s->at(x, y) != expected[static_cast<std::size_t>(y) * kW + x];
    EXPECT_EQ(differences, 0);
    EXPECT_GT(reached, 1000);  // the fixture really branches
}

// ---- Images.

TEST(Images, CaptureTakesTheRectangleWithItsEdgesInEitherCornerOrder) {
    auto s = blank();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) s->set_pixel(x, y, (x + 3 * y) % 16);
    ImageBuffer a, b;
    EXPECT_EQ(s->capture_image(10, 20, 14, 22, a), 15);
    EXPECT_EQ(s->capture_image(14, 20, 10, 22, b), 15);
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.height, 3);
    EXPECT_EQ(a.pixels, b.pixels);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(a.pixels[static_cast<std::size_t>(j * 5 + i)], s->at(10 + i, 20 + j));
}

TEST(Images, PutModesCombineAttributes) {
    const struct {
        int screen, image, pset, and_, xor_;
    } pairs[] = {
        {0, 0, 0, 0, 0},    {0, 15, 15, 0, 15}, {15, 0, 0, 0, 15}, {15, 15, 15, 15, 0}, {5, 3, 3, 1, 6},
        {12, 10, 10, 8, 6}, {7, 7, 7, 7, 0},    {9, 6, 6, 0, 15},  {1, 14, 14, 0, 15},  {11, 13, 13, 9, 6},
    };
    for (const auto& p : pairs) {
        for (const auto& [mode, expected] :
             {std::pair{PutMode::Pset, p.pset}, std::pair{PutMode::And, p.and_}, std::pair{PutMode::Xor, p.xor_}}) {
            auto s = blank();
            s->fill_box(0, 0, 3, 2, p.image);
            ImageBuffer image;
            s->capture_image(0, 0, 3, 2, image);
            s->fill_box(100, 100, 110, 110, p.screen);
            EXPECT_EQ(s->put_image(102, 103, image, mode), 12);
            for (int y = 100; y <= 110; ++y)
                for (int x = 100; x <= 110; ++x) {
                    const bool inside = x >= 102 && x <= 105 && y >= 103 && y <= 105;
                    ASSERT_EQ(s->at(x, y), inside ? expected : p.screen)
                        << "screen " << p.screen << " image " << p.image << " mode " << static_cast<int>(mode);
                }
        }
    }
}

TEST(Images, CaptureThenPutRestoresExactlyAndXorTwiceUndoes) {
    auto original = blank();
    std::uint32_t r = 99;
    for (int i = 0; i < 400; ++i) {
        r = r * 1103515245u + 12345u;
        original->draw_line(static_cast<float>(r % 640), static_cast<float>((r >> 10) % 480),
                            static_cast<float>((r >> 3) % 640), static_cast<float>((r >> 13) % 480),
                            static_cast<int>(r >> 28));
    }
    auto s = std::make_unique<Screen>(*original);
    ImageBuffer backup, sprite;
    s->capture_image(200, 150, 330, 260, backup);
    s->capture_image(0, 0, 60, 40, sprite);
    s->fill_box(205, 155, 320, 250, 12);  // scribble inside it
    s->put_image(200, 150, backup, PutMode::Pset);
    EXPECT_TRUE(same_pixels(*s, *original));
    s->put_image(250, 200, sprite, PutMode::Xor);
    EXPECT_FALSE(same_pixels(*s, *original));
    s->put_image(250, 200, sprite, PutMode::Xor);
    EXPECT_TRUE(same_pixels(*s, *original));
}

// ---- Small surfaces and far-away shapes. The references below walk each shape whole on an unbounded
// plane and keep what falls on the surface: what a clipped drawing must match pixel for pixel.

using Points = std::set<std::pair<int, int>>;

Points lit(const Surface& s) {
    Points points;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.at(x, y) != 0) points.emplace(x, y);
    return points;
}

// Bresenham's walk from the lexicographically first end, every step.
Points whole_line(const Surface& s, std::int64_t x, std::int64_t y, std::int64_t xe, std::int64_t ye) {
    if (std::pair{xe, ye} < std::pair{x, y}) {
        std::swap(x, xe);
        std::swap(y, ye);
    }
    const std::int64_t dx = std::abs(xe - x), sx = x < xe ? 1 : -1;
    const std::int64_t dy = -std::abs(ye - y), sy = y < ye ? 1 : -1;
    std::int64_t err = dx + dy;
    Points points;
    for (;;) {
        if (s.bounds().contains(static_cast<int>(x), static_cast<int>(y))) points.emplace(x, y);
        if (x == xe && y == ye) break;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return points;
}

// Lines with both ends on the screen are walked without a clip: pixel for pixel the walk, in every
// octant, and the count is its length.
TEST(Lines, OnTheScreenArePixelForPixelTheWalk) {
    std::uint32_t r = 17;
    auto next = [&](int range) {
        return r = r * 1103515245u + 12345u, static_cast<int>((r >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int i = 0; i < 400; ++i) {
        const int x1 = next(kW), y1 = next(kH);
        // Short lines in every direction as well as long ones.
        const int x2 = i % 2 ? next(kW) : std::clamp(x1 + next(41) - 20, 0, kW - 1);
        const int y2 = i % 2 ? next(kH) : std::clamp(y1 + next(41) - 20, 0, kH - 1);
        auto s = blank();
        const int count = s->draw_line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                       static_cast<float>(y2), 9);
        const Points want = whole_line(*s, x1, y1, x2, y2);
        ASSERT_EQ(lit(*s), want) << x1 << "," << y1 << " to " << x2 << "," << y2;
        EXPECT_EQ(count, static_cast<int>(want.size()));
    }
}

// Zingl's ellipse, every step, in 64 bits (half-axes up to 2^14, or more for flat ones); `count` is the
// number of points on the surface, repeats included.
Points whole_ellipse(const Surface& s, std::int64_t xm, std::int64_t ym, std::int64_t a, std::int64_t b,
                     int* count = nullptr) {
    Points points;
    auto point = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || x >= s.width() || y < 0 || y >= s.height()) return;
        points.emplace(x, y);
        if (count) ++*count;
    };
    std::int64_t x = -a, y = 0, e2 = b * b, err = x * (2 * e2 + x) + e2;
    do {
        point(xm - x, ym + y);
        point(xm + x, ym + y);
        point(xm + x, ym - y);
        point(xm - x, ym - y);
        e2 = 2 * err;
        if (e2 >= (x * 2 + 1) * b * b) err += (++x * 2 + 1) * b * b;
        if (e2 <= (y * 2 + 1) * a * a) err += (++y * 2 + 1) * a * a;
    } while (x <= 0);
    while (y++ < b) {
        point(xm, ym + y);
        point(xm, ym - y);
    }
    return points;
}

TEST(FarShapes, LinesFromFarAwayDrawTheirExactClippedShape) {
    struct Case {
        int x1, y1, x2, y2;
    };
    std::vector<Case> cases = {
        {8, 8, 20008, 30008},   {-30000, 7, 30000, 9},          {-20000, -30001, 20011, 30007},
        {15, -16385, 0, 16390}, {-5000, 15, 5000, -2},          {3, -40000, 3, 40000},
        {-40000, 4, 40000, 4},  {-16384, -16380, 16390, 16395}, {100000, 3, -100000, 12},
    };
    std::uint32_t r = 7;
    auto next = [&](int range) {
        return r = r * 1103515245u + 12345u, static_cast<int>((r >> 8) % (2 * range + 1)) - range;
    };
    // Random lines whose ends lie far apart on either side of a point near the fixture.
    for (int i = 0; i < 300; ++i) {
        const int px = 8 + next(12), py = 8 + next(12), x1 = next(30000), y1 = next(30000);
        cases.push_back({x1, y1, 2 * px - x1 + next(3), 2 * py - y1 + next(3)});
    }
    int crossing = 0;
    for (const auto& c : cases) {
        Surface s(16, 16);
        const int count = s.draw_line(static_cast<float>(c.x1), static_cast<float>(c.y1), static_cast<float>(c.x2),
                                      static_cast<float>(c.y2), 5);
        const Points want = whole_line(s, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit(s), want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_EQ(count, static_cast<int>(want.size()));
        crossing += !want.empty();
    }
    EXPECT_GT(crossing, 100);  // the random lines really cross the fixture
    // The screen: the line (320, 240)-(20320, 30240) crosses its last row where its slope says.
    auto screen = blank();
    screen->draw_line(320, 240, 20320, 30240, 1);
    EXPECT_EQ(screen->at(479, 479), 1);
    EXPECT_EQ(lit(*screen), whole_line(*screen, 320, 240, 20320, 30240));
}

// The walk's pixels on the surface without walking: at major step k from the first end, the minor offset
// is k minor / major rounded half up. In 128 bits, exact for ends up to 2^62 away; checked against the
// walk itself above.
Points line_by_steps(const Surface& s, std::int64_t x, std::int64_t y, std::int64_t xe, std::int64_t ye) {
    if (std::pair{xe, ye} < std::pair{x, y}) {
        std::swap(x, xe);
        std::swap(y, ye);
    }
    const __int128 dx = __int128{xe} - x, dy = ye > y ? __int128{ye} - y : __int128{y} - ye;
    const int sy = y < ye ? 1 : -1;
    Points points;
    auto point = [&](__int128 px, __int128 py) {
        if (px >= 0 && px < s.width() && py >= 0 && py < s.height())
            points.emplace(static_cast<int>(px), static_cast<int>(py));
    };
    if (dx == 0 && dy == 0) {
        point(x, y);
    } else if (dx >= dy) {
        for (int column = 0; column < s.width(); ++column) {
            const __int128 k = __int128{column} - x;
            if (k >= 0 && k <= dx) point(column, y + sy * ((2 * k * dy + dx) / (2 * dx)));
        }
    } else {
        for (int row = 0; row < s.height(); ++row) {
            const __int128 j = sy > 0 ? __int128{row} - y : __int128{y} - row;
            if (j >= 0 && j <= dy) point(x + (2 * j * dx + dy) / (2 * dy), row);
        }
    }
    return points;
}

TEST(FarShapes, LinesAreExactUpToTheirReachAndRefusedBeyondIt) {
    // The reference agrees with the walk where the walk can be taken whole.
    {
        Surface s(16, 16);
        std::uint32_t r = 3;
        auto next = [&](int range) {
            return r = r * 1103515245u + 12345u, static_cast<int>((r >> 8) % (2 * range + 1)) - range;
        };
        for (int i = 0; i < 200; ++i) {
            const int x1 = next(3000), y1 = next(3000), x2 = 16 - x1 + next(20), y2 = 16 - y1 + next(20);
            ASSERT_EQ(line_by_steps(s, x1, y1, x2, y2), whole_line(s, x1, y1, x2, y2))
                << x1 << "," << y1 << " to " << x2 << "," << y2;
        }
    }
    const float reach = static_cast<float>(Surface::kLineReach);
    const float beyond = std::nextafter(reach, std::numeric_limits<float>::infinity());
    // On a 16 x 16 fixture, lines from an end about `scale` off: half of them to an end near the fixture,
    // half to the far end's mirror through the origin (singles that far apart cannot meet at any other
    // point near it).
    const struct {
        const char* name;
        double scale;
        bool drawn;  // within the reach
    } scales[] = {
        {"1e16", 1e16, true},
        {"3e16", 3e16, true},
        {"1e17", 1e17, true},
        {"1e18", 1e18, true},
        {"the reach", Surface::kLineReach, true},
        {"1e19", 1e19, false},
        {"1e25", 1e25, false},
    };
    for (const auto& sc : scales) {
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> far(-sc.scale, sc.scale), near(-4, 20);
        int crossing = 0, refused = 0;
        for (int i = 0; i < 100; ++i) {
            float x1 = static_cast<float>(far(random)), y1 = static_cast<float>(far(random));
            if (i % 4 == 0) x1 = static_cast<float>(std::copysign(sc.scale, x1));  // some ends right at the scale
            const bool mirrored = i % 2 == 1;
            const float x2 = mirrored ? -x1 : static_cast<float>(near(random));
            const float y2 = mirrored ? -y1 : static_cast<float>(near(random));
            Surface s(16, 16);
            const int count = s.draw_line(x1, y1, x2, y2, 5);
            const bool within = std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2)}) <= reach;
            refused += !within;
            const Points want =
                within ? line_by_steps(s, std::llrint(x1), std::llrint(y1), std::llrint(x2), std::llrint(y2))
                       : Points{};
            EXPECT_EQ(lit(s), want) << sc.name << ": " << x1 << "," << y1 << " to " << x2 << "," << y2;
            EXPECT_EQ(count, static_cast<int>(want.size())) << sc.name;
            crossing += !want.empty();
        }
        if (sc.drawn) {
            EXPECT_EQ(refused, 0) << sc.name;
            EXPECT_GT(crossing, 40) << sc.name << ": the lines really cross the fixture";
        } else {
            EXPECT_GT(refused, 90) << sc.name << ": the lines really reach beyond";
        }
    }
    // The line y = 3x through the origin, its ends at the reach and just beyond it: one pixel a row,
    // the column rounding y / 3 half up; beyond, nothing.
    struct Line {
        float x1, y1, x2, y2;
        int count;
    };
    const Line steep[] = {{-reach / 3, -reach, reach / 3, reach, 16},
                          {-1e17f, -3e17f, 1e17f, 3e17f, 16},
                          {-beyond / 3, -beyond, beyond / 3, beyond, 0},
                          {-1e25f, -3e25f, 1e25f, 3e25f, 0}};
    for (const auto& l : steep) {
        Surface s(16, 16);
        EXPECT_EQ(s.draw_line(l.x1, l.y1, l.x2, l.y2, 2), l.count) << l.x1;
        Points want;
        if (l.count)
            for (int y = 0; y < 16; ++y) want.emplace((2 * y + 3) / 6, y);
        EXPECT_EQ(lit(s), want) << l.x1;
    }
    // Level and upright lines whose ends lie at the reach cross the whole fixture; beyond it, and for
    // ends that are not finite, nothing.
    const Line straight[] = {{-reach, 8, reach, 8, 16},
                             {3, reach, 3, -reach, 16},
                             {-beyond, 8, reach, 8, 0},
                             {-1e30f, 8, 1e30f, 8, 0},
                             {std::numeric_limits<float>::quiet_NaN(), 3, 8, 8, 0},
                             {std::numeric_limits<float>::infinity(), 3, 8, 8, 0}};
    for (const auto& l : straight) {
        Surface s(16, 16);
        EXPECT_EQ(s.draw_line(l.x1, l.y1, l.x2, l.y2, 2), l.count) << l.x1 << "," << l.y1;
        EXPECT_EQ(static_cast<int>(lit(s).size()), l.count);
        EXPECT_EQ(s.changed(), l.count > 0);
    }
}

// Outlines wholly on the surface are written by rows, apart from the clipped walk: point for point what
// the walk gives, round, flat (where the walk stops early and the tips are finished), thin and as large
// as the screen, and on a surface wide enough for half-axes past 2^14.
TEST(Ellipse, OutlinesOnTheSurfaceArePointForPointTheWalk) {
    const struct {
        int xm, ym, a, b;
    } cases[] = {
        {320, 240, 0, 0},   {320, 240, 0, 7},   {320, 240, 9, 0},   {320, 240, 1, 1},
        {100, 100, 40, 3},  {100, 100, 3, 40},  {320, 240, 60, 59}, {320, 240, 319, 239},
        {320, 240, 300, 2}, {200, 150, 18, 20}, {5, 5, 5, 5},
    };
    for (const auto& c : cases) {
        auto s = blank();
        const float aspect = c.a == 0 ? 100.0f : static_cast<float>(c.b) / static_cast<float>(c.a);
        const float radius = static_cast<float>(aspect > 1 ? c.b : c.a);
        const int count = s->draw_ellipse(static_cast<float>(c.xm), static_cast<float>(c.ym), radius, 4, aspect);
        int want_count = 0;
        const Points want = whole_ellipse(*s, c.xm, c.ym, c.a, c.b, &want_count);
        EXPECT_EQ(lit(*s), want) << c.a << "x" << c.b;
        EXPECT_EQ(count, want_count) << c.a << "x" << c.b;
        // Drawn again, nothing changes and nothing is marked.
        s->mark_presented();
        s->draw_ellipse(static_cast<float>(c.xm), static_cast<float>(c.ym), radius, 4, aspect);
        EXPECT_FALSE(s->changed()) << c.a << "x" << c.b;
    }
    Surface wide(2 * 16400 + 1, 3);
    const int count = wide.draw_ellipse(16400, 1, 16400, 2, 1.0f / 16400);
    int want_count = 0;
    EXPECT_EQ(lit(wide), whole_ellipse(wide, 16400, 1, 16400, 1, &want_count));
    EXPECT_EQ(count, want_count);
}

TEST(FarShapes, EllipsesFromFarAwayDrawTheirExactClippedShape) {
    const struct {
        int xm, ym, a, b;
    } cases[] = {
        {8, 5008, 5000, 5000}, {-3000, 8, 3005, 3005}, {8, -12000, 4000, 12005}, {20000, 20000, 14000, 14140},
        {8, 8, 16000, 16000},  {8, 8, 3, 9},           {-100, 12, 110, 4},       {7, 30, 40, 25},
    };
    for (const auto& c : cases) {
        Surface s(16, 16);
        const float aspect = static_cast<float>(c.b) / static_cast<float>(c.a);
        const float radius = static_cast<float>(aspect > 1 ? c.b : c.a);
        s.draw_ellipse(static_cast<float>(c.xm), static_cast<float>(c.ym), radius, 4, aspect);
        Surface whole(16, 16);
        EXPECT_EQ(lit(s), whole_ellipse(whole, c.xm, c.ym, c.a, c.b))
            << c.xm << "," << c.ym << " " << c.a << "x" << c.b;
    }
    // The screen: a circle centred at (320, 20240) with radius 20000 has its top at row 240 and leaves the
    // rows above it alone.
    auto screen = blank();
    screen->draw_ellipse(320, 20240, 20000, 1);
    EXPECT_EQ(extent(*screen).top, 240);
    EXPECT_EQ(screen->at(320, 240), 1);
    auto reference = blank();
    EXPECT_EQ(lit(*screen), whole_ellipse(*reference, 320, 20240, 20000, 20000));
}

TEST(FarShapes, HugeEllipsesStayCheapAndDrawOnlyWhatReachesTheSurface) {
    Surface s(16, 16);
    // Enclosing the surface: nothing to draw, and no walk of its million-pixel outline.
    EXPECT_EQ(s.draw_ellipse(8, 8, 1e6f, 3), 0);
    EXPECT_EQ(s.draw_ellipse(8, 8, 1e6f, 3, Arc{0, 6}), 0);
    // Beyond the largest half-axis: not drawn.
    EXPECT_EQ(s.draw_ellipse(8, 8 + 3e6f, 3e6f, 3), 0);
    EXPECT_TRUE(lit(s).empty());
    // A circle of half a million pixels whose top crosses the fixture: its top row only.
    EXPECT_GT(s.draw_ellipse(8, 500008, 500000, 3), 0);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(s.at(x, 8), 3) << x;
    EXPECT_EQ(lit(s).size(), 16u);
}

TEST(Images, OversizedCapturesAndPutsKeepTheirShape) {
    Surface s(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) s.set_pixel(x, y, 1 + (x + 2 * y) % 15);
    ImageBuffer image;
    // Three columns and two rows off each side.
    EXPECT_EQ(s.capture_image(-3, -2, 18, 17, image), 16 * 16);
    ASSERT_EQ(image.width, 22);
    ASSERT_EQ(image.height, 20);
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 22; ++i) {
            const int x = i - 3, y = j - 2;
            const int want = s.bounds().contains(x, y) ? s.at(x, y) : 0;
            ASSERT_EQ(image.pixels[static_cast<std::size_t>(j * 22 + i)], want) << i << "," << j;
        }
    // Put back one column and row further: every pixel moves by exactly that, the off-surface part is
    // left out.
    Surface t(16, 16);
    EXPECT_EQ(t.put_image(-2, -1, image, PutMode::Pset), 16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(t.at(x, y), y == 0 || x == 0 ? 0 : s.at(x - 1, y - 1)) << x << "," << y;
    // The screen: capturing from x = -10 to 639 keeps the screen's last column last.
    auto screen = blank();
    screen->fill_box(639, 0, 639, 479, 7);
    screen->fill_box(0, 0, 0, 479, 9);
    ImageBuffer wide;
    screen->capture_image(-10, 100, 639, 101, wide);
    ASSERT_EQ(wide.width, 650);
    EXPECT_EQ(wide.pixels[9], 0);
    EXPECT_EQ(wide.pixels[10], 9);
    EXPECT_EQ(wide.pixels[649], 7);
    // Wholly off the surface: the shape is kept, all 0, nothing copied.
    EXPECT_EQ(s.capture_image(100, 100, 104, 101, image), 0);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(10, 0));
    // Too large to hold: an empty buffer.
    EXPECT_EQ(s.capture_image(-1e6f, -1e6f, 1e6f, 1e6f, image), 0);
    EXPECT_EQ(image.width * image.height, 0);
    EXPECT_EQ(t.put_image(0, 0, image, PutMode::Xor), 0);
}

// Each primitive on a 16 x 7 surface against its picture:
// '.' is 0, digits and letters are attributes in hexadecimal.
TEST(SmallSurface, PrimitivesPaintTheirPixels) {
    const struct {
        const char* name;
        std::function<void(Surface&)> draw;
        const char* picture;
    } cases[] = {
        {"line", [](Surface& s) { s.draw_line(-2, 1, 17, 6, 3); },
         "................"
         "................"
         "3333............"
         "....3333........"
         "........3333...."
         "............3333"
         "................"},
        {"steep line", [](Surface& s) { s.draw_line(1, 0, 3, 6, 5); },
         ".5.............."
         ".5.............."
         "..5............."
         "..5............."
         "..5............."
         "...5............"
         "...5............"},
        {"box and pixel",
         [](Surface& s) {
             s.fill_box(14, 5, 12, 2, 0xa);
             s.set_pixel(15.5f, 0.5f, 1);
             s.set_pixel(-0.6f, 3, 1);
         },
         "................"
         "................"
         "............aaa."
         "............aaa."
         "............aaa."
         "............aaa."
         "................"},
        {"ellipse", [](Surface& s) { s.draw_ellipse(7, 3, 6, 2, 0.5f); },
         "....2222222....."
         "..22.......22..."
         ".2...........2.."
         ".2...........2.."
         ".2...........2.."
         "..22.......22..."
         "....2222222....."},
        {"filled ellipse",
         [](Surface& s) {
             s.draw_ellipse(7, 3, 6, 2, 0.5f);
             s.flood_fill(7, 3, 2);
         },
         "....2222222....."
         "..22222222222..."
         ".2222222222222.."
         ".2222222222222.."
         ".2222222222222.."
         "..22222222222..."
         "....2222222....."},
        {"glyph",
         [](Surface& s) {
             const std::array<std::uint8_t, 16> g{0xf0, 0x81, 0x3c};
             s.draw_glyph(10, -1, g, 0xc);
         },
         "..........c....."
         "............cccc"
         "................"
         "................"
         "................"
         "................"
         "................"},
    };
    for (const auto& c : cases) {
        Surface s(16, 7);
        c.draw(s);
        std::string got;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 16; ++x) got += s.at(x, y) == 0 ? '.' : "0123456789abcdef"[s.at(x, y)];
        EXPECT_EQ(got, c.picture) << c.name;
    }
}

// ---- Palette and change tracking.

TEST(Palette, DefaultsAndEntries) {
    const Palette p = default_palette();
    EXPECT_EQ(p[0], (Rgb6{0, 0, 0}));
    EXPECT_EQ(p[1], (Rgb6{0, 0, 42}));
    EXPECT_EQ(p[4], (Rgb6{42, 0, 0}));
    EXPECT_EQ(p[6], (Rgb6{42, 21, 0}));
    EXPECT_EQ(p[7], (Rgb6{42, 42, 42}));
    EXPECT_EQ(p[8], (Rgb6{21, 21, 21}));
    EXPECT_EQ(p[14], (Rgb6{63, 63, 21}));
    EXPECT_EQ(p[15], (Rgb6{63, 63, 63}));
    auto s = blank();
    s->set_palette_entry(3, 10 * 65536 + 20 * 256 + 30);
    EXPECT_EQ(s->palette()[3], (Rgb6{30, 20, 10}));
    EXPECT_TRUE(s->palette_changed());
    s->mark_presented();
    s->set_palette_entry(3, 10 * 65536 + 20 * 256 + 30);  // the same value again is no change
    EXPECT_FALSE(s->changed());
    s->reset_palette();
    EXPECT_EQ(s->palette(), default_palette());
    EXPECT_TRUE(s->palette_changed());
}

// The columns of row y where two pictures differ, first to last.
ColumnSpan difference(const Screen& before, const Screen& after, int y) {
    ColumnSpan span{kW, -1};
    for (int x = 0; x < kW; ++x)
        if (before.at(x, y) != after.at(x, y)) {
            span.left = std::min(span.left, x);
            span.right = std::max(span.right, x);
        }
    return span;
}

// Every row's change span is exactly the columns from the first to the last pixel that one drawing
// call changed: nothing that changed is left out, and a single call marks no more than that.
TEST(ChangeTracking, EachPrimitiveMarksTheColumnsItChangedInEachRow) {
    ImageBuffer stripes;
    stripes.width = 20;
    stripes.height = 3;
    for (int i = 0; i < 60; ++i) stripes.pixels.push_back(static_cast<std::uint8_t>(i % 5 == 0 ? 0 : i % 16));
    const std::array<std::uint8_t, 16> glyph{0x18, 0x24, 0x42, 0x81, 0, 0, 0xff, 0, 0x01, 0x80, 0, 0, 0, 0, 0, 0x3c};
    const ClipCase cases[] = {
        {"pixel", [](Screen& s, float, float) { return s.set_pixel(33, 44, 5); }},
        {"steep line", [](Screen& s, float, float) { return s.draw_line(10, 20, 14, 60, 1); }},
        {"flat line", [](Screen& s, float, float) { return s.draw_line(30, 22, 10, 20, 1); }},
        {"level line", [](Screen& s, float, float) { return s.draw_line(-5, 100, 700, 100, 3); }},
        {"upright line", [](Screen& s, float, float) { return s.draw_line(639, -10, 639, 600, 3); }},
        {"box over a box", [](Screen& s, float, float) { return s.fill_box(90, 90, 130, 120, 2); }},
        {"ellipse", [](Screen& s, float, float) { return s.draw_ellipse(310, 290, 45, 5, 0.4f); }},
        {"arc",
         [](Screen& s, float, float) {
             return s.draw_ellipse(300, 300, 40, 4, Arc{3.5f, 6.0f});
         }},
        {"fill inside the ellipse", [](Screen& s, float, float) { return s.flood_fill(300, 300, 7); }},
        {"fill of the open screen", [](Screen& s, float, float) { return s.flood_fill(5, 5, 9); }},
        {"pset put", [&](Screen& s, float, float) { return s.put_image(95, 95, stripes, PutMode::Pset); }},
        {"and put", [&](Screen& s, float, float) { return s.put_image(95, 99, stripes, PutMode::And); }},
        {"xor put", [&](Screen& s, float, float) { return s.put_image(625, 118, stripes, PutMode::Xor); }},
        {"glyph", [&](Screen& s, float, float) { return s.draw_glyph(100, 100, glyph, 12); }},
        {"clipped glyph", [&](Screen& s, float, float) { return s.draw_glyph(636, 470, glyph, 12); }},
        {"clear", [](Screen& s, float, float) { return s.clear(); }},
    };
    for (const auto& c : cases) {
        auto s = blank();
        // Something to draw over: a box, part of a row, the screen's corner and an outline to fill.
        s->fill_box(100, 100, 120, 110, 6);
        s->fill_box(600, 118, 639, 120, 5);
        s->draw_line(0, 100, 200, 100, 3);
        s->draw_ellipse(300, 300, 40, 3, 0.5f);
        s->mark_presented();
        const auto before = std::make_unique<Screen>(*s);
        c.draw(*s, 0, 0);
        bool any = false;
        for (int y = 0; y < kH; ++y) {
            ColumnSpan want = difference(*before, *s, y);
            // A whole text cell's row is marked across the cell when it changed at all.
            if (std::string(c.name) == "glyph" && !want.empty()) want = {100, 107};
            const ColumnSpan got = s->changed_span(y);
            any = any || !want.empty();
            if (want.empty()) {
                EXPECT_TRUE(got.empty()) << c.name << ", row " << y << ": " << got.left << ".." << got.right;
            } else {
                EXPECT_EQ(got.left, want.left) << c.name << ", row " << y;
                EXPECT_EQ(got.right, want.right) << c.name << ", row " << y;
            }
        }
        EXPECT_TRUE(any) << c.name << " changed nothing, so it shows nothing";
        EXPECT_EQ(s->changed(), any) << c.name;
        s->mark_presented();
        for (int y = 0; y < kH; ++y) EXPECT_TRUE(s->changed_span(y).empty()) << c.name << ", row " << y;
        EXPECT_FALSE(s->changed()) << c.name;
    }
}

TEST(ChangeTracking, SpansGatherEveryChangeUntilThePresent) {
    auto s = blank();
    EXPECT_TRUE(s->changed_span(0).empty());
    s->set_pixel(50, 7, 1);
    s->set_pixel(20, 7, 2);
    s->fill_box(30, 7, 35, 8, 3);
    EXPECT_EQ(s->changed_span(7).left, 20);
    EXPECT_EQ(s->changed_span(7).right, 50);
    EXPECT_EQ(s->changed_span(8).left, 30);
    EXPECT_EQ(s->changed_span(8).right, 35);
    // A pixel changed back keeps its place: the span is honest about what was written, not narrower.
    s->set_pixel(50, 7, 0);
    EXPECT_EQ(s->changed_span(7).right, 50);
    EXPECT_TRUE(s->changed_span(6).empty());
    s->mark_presented();
    EXPECT_FALSE(s->changed());
    s->set_pixel(-5, 300, 1);  // clipped: no change
    EXPECT_FALSE(s->changed());
}

TEST(ChangeTracking, DrawingWhatIsAlreadyThereIsNoChange) {
    auto s = blank();
    s->draw_line(10, 20, 30, 22, 1);
    s->draw_line(40, 20, 40, 300, 1);
    s->fill_box(0, 100, 5, 101, 2);
    s->draw_ellipse(300, 300, 20, 3, 0.5f);
    const std::array<std::uint8_t, 16> glyph{0x18, 0x24, 0x42, 0x81};
    s->draw_glyph(200, 200, glyph, 4);
    ImageBuffer image;
    s->capture_image(280, 280, 320, 320, image);
    s->mark_presented();
    s->draw_line(30, 22, 10, 20, 1);
    s->draw_line(40, 300, 40, 20, 1);
    s->fill_box(5, 101, 0, 100, 2);
    s->draw_ellipse(300, 300, 20, 3, 0.5f);
    s->put_image(280, 280, image, PutMode::Pset);
    s->put_image(280, 280, image, PutMode::And);
    s->draw_glyph(200, 200, glyph, 4);
    s->flood_fill(300, 300, 0);
    s->fill_box(600, 400, 639, 479, 0);
    s->set_pixel(400, 5, 0);
    EXPECT_FALSE(s->changed());
    // One changed pixel in a box marks that pixel only.
    s->set_pixel(3, 101, 7);
    s->mark_presented();
    s->fill_box(0, 100, 5, 101, 2);
    EXPECT_TRUE(s->changed_span(100).empty());
    EXPECT_EQ(s->changed_span(101).left, 3);
    EXPECT_EQ(s->changed_span(101).right, 3);
}

// Rows of every length a put goes through differently (bytes, words, two blocks, blocks in a loop, each
// ending in one that overlaps the one before), on the screen and cut by its left and right edges: every
// pixel is the mode's combination of the one under it and the image's, and each row's span is exactly
// the columns that changed, though some of the image's pixels leave what is under them as it was.
TEST(ChangeTracking, PutsOfEveryRowLengthCombineEachPixelAndMarkWhatChanged) {
    auto ground = blank();
    std::uint32_t r = 5;
    auto next = [&] { return r = r * 1103515245u + 12345u, r >> 16; };
    for (int y = 48; y < 58; ++y)
        for (int x = 0; x < kW; ++x)
            ground->set_pixel(static_cast<float>(x), static_cast<float>(y), static_cast<int>(next() % 16));
    auto combined = [](PutMode mode, int under, int image) {
        return mode == PutMode::Pset ? image : mode == PutMode::And ? under & image : (under ^ image) & 15;
    };
    for (const int width : {1, 5, 7, 8, 9, 15, 16, 17, 25, 31, 32, 33, 47, 48, 49, 70}) {
        for (const int left : {100, -3, kW - width + 4}) {
            for (const PutMode mode : {PutMode::Pset, PutMode::And, PutMode::Xor}) {
                ImageBuffer image{width, 3, {}};
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < width; ++x) {
                        // One pixel in three leaves what is under it: the same attribute, all bits or none.
                        const int under = x + left >= 0 && x + left < kW ? ground->at(x + left, 51 + y) : 0;
                        const int keep = mode == PutMode::Pset ? under : mode == PutMode::And ? 15 : 0;
                        image.pixels.push_back(static_cast<std::uint8_t>(next() % 3 == 0 ? keep : next() % 16));
                    }
                auto s = std::make_unique<Screen>(*ground);
                s->mark_presented();
                const int visible = std::max(0, std::min(left + width, kW) - std::max(left, 0));
                EXPECT_EQ(s->put_image(static_cast<float>(left), 51, image, mode), visible * 3);
                const std::string what = std::to_string(width) + " wide at " + std::to_string(left) + ", mode " +
                                         std::to_string(static_cast<int>(mode));
                for (int y = 48; y < 58; ++y) {
                    for (int x = 0; x < kW; ++x) {
                        const bool inside = y >= 51 && y < 54 && x >= left && x < left + width;
                        const int want =
                            inside ? combined(mode, ground->at(x, y),
                                              image.pixels[static_cast<std::size_t>((y - 51) * width + x - left)])
                                   : ground->at(x, y);
                        ASSERT_EQ(s->at(x, y), want) << what << ", pixel " << x << "," << y;
                    }
                    const ColumnSpan want = difference(*ground, *s, y), got = s->changed_span(y);
                    EXPECT_EQ(got.empty(), want.empty()) << what << ", row " << y;
                    if (!want.empty()) {
                        EXPECT_EQ(got.left, want.left) << what << ", row " << y;
                        EXPECT_EQ(got.right, want.right) << what << ", row " << y;
                    }
                }
            }
        }
    }
}

// An outline drawn again where only some of it was erased (its left half, its right half, a band of
// rows) marks exactly the columns it restores in each row: where one point of a row's pair changes and
// the other does not, the span holds only the one that changed.
TEST(ChangeTracking, AnOutlineDrawnOverPartOfItselfMarksOnlyWhatItRestores) {
    const struct {
        const char* name;
        int left, top, right, bottom;
    } erased[] = {{"left half", 0, 0, 199, kH - 1},
                  {"right half", 201, 0, kW - 1, kH - 1},
                  {"band", 0, 140, kW - 1, 160},
                  {"corner", 0, 0, 190, 150}};
    for (const auto& e : erased) {
        auto s = blank();
        s->draw_ellipse(200, 150, 60, 4, 0.7f);
        s->fill_box(static_cast<float>(e.left), static_cast<float>(e.top), static_cast<float>(e.right),
                    static_cast<float>(e.bottom), 0);
        s->mark_presented();
        const auto before = std::make_unique<Screen>(*s);
        s->draw_ellipse(200, 150, 60, 4, 0.7f);
        for (int y = 0; y < kH; ++y) {
            const ColumnSpan want = difference(*before, *s, y), got = s->changed_span(y);
            EXPECT_EQ(got.empty(), want.empty()) << e.name << ", row " << y;
            if (!want.empty()) {
                EXPECT_EQ(got.left, want.left) << e.name << ", row " << y;
                EXPECT_EQ(got.right, want.right) << e.name << ", row " << y;
            }
        }
    }
}

// ---- Runs of outlines. Small outlines of one colour drawn one after another around nearly the same
// centre are drawn together when the surface is next used; nothing may tell that from drawing each at
// once. The reference below draws each outline at once by looking at the surface after every call.

// A surface with something to draw over: pixels of every colour, among them the outlines' own.
std::unique_ptr<Surface> cluttered(int width, int height) {
    auto s = std::make_unique<Surface>(width, height);
    std::uint32_t r = 99;
    for (int i = 0; i < width * height / 3; ++i) {
        r = r * 1103515245u + 12345u;
        s->set_pixel(static_cast<float>((r >> 8) % static_cast<unsigned>(width)),
                     static_cast<float>((r >> 20) % static_cast<unsigned>(height)), static_cast<int>(r >> 27));
    }
    s->mark_presented();
    return s;
}

// Every pixel, every row's change span and the changed flag alike.
void expect_same_surface(const Surface& got, const Surface& want, const std::string& name) {
    EXPECT_EQ(got.changed(), want.changed()) << name;
    for (int y = 0; y < want.height(); ++y) {
        ASSERT_EQ(std::memcmp(got.row(y), want.row(y), static_cast<std::size_t>(want.width())), 0)
            << name << ", row " << y;
        const ColumnSpan g = got.changed_span(y), w = want.changed_span(y);
        ASSERT_EQ(g.empty(), w.empty()) << name << ", row " << y;
        if (!w.empty()) {
            EXPECT_EQ(g.left, w.left) << name << ", row " << y;
            EXPECT_EQ(g.right, w.right) << name << ", row " << y;
        }
    }
}

struct OutlineCall {
    float x, y, radius;
    int colour;
    float aspect;
};

// The head's rings: each ring, then the ring before it around the eight neighbours of its centre.
std::vector<OutlineCall> head_rings(float x, float y, float scale, int rings) {
    constexpr int kNeighbours[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    std::vector<OutlineCall> calls;
    for (int r = 1; r <= rings; ++r) {
        const int colour = 15 - (3 * r) / 10;
        calls.push_back({x, y, static_cast<float>(r) * scale, colour, 1.1f});
        for (const auto& [dx, dy] : kNeighbours)
            calls.push_back({x + static_cast<float>(dx), y + static_cast<float>(dy),
                             static_cast<float>(r - 1) * scale, colour, 1.1f});
    }
    return calls;
}

TEST(OutlineRuns, DrawTheSamePixelsSpansAndCountsAsEachOutlineAtOnce) {
    const struct {
        std::string name;
        std::vector<OutlineCall> calls;
    } cases[] = {
        {"the head in the middle", head_rings(100, 75, 0.6f, 49)},
        // Near an edge the rows are painted a pixel at a time.
        {"the head by the left edge", head_rings(30, 75, 0.6f, 49)},
        {"the head by the right edge", head_rings(168, 75, 0.6f, 49)},
        {"a small head", head_rings(40, 40, 0.25f, 30)},
        // Half-axes 14 and 15 and 29 two pixels across reach the ends of the rows' 16-column blocks.
        {"sizes on every centre two pixels around",
         [] {
             std::vector<OutlineCall> calls;
             // A run of each size: the first centre, then every centre around it.
             int colour = 3;
             for (const int radius : {12, 14, 15, 29}) {
                 ++colour;
                 calls.push_back({100, 75, static_cast<float>(radius), colour, 0.7f});
                 for (int dy = -2; dy <= 2; ++dy)
                     for (int dx = -2; dx <= 2; ++dx)
                         calls.push_back({100.0f + dx, 75.0f + dy, static_cast<float>(radius), colour, 0.7f});
             }
             return calls;
         }()},
        {"three sizes in turn, and one centre too far",
         {{100, 75, 10, 3, 1}, {101, 75, 12, 3, 1}, {99, 76, 14, 3, 1}, {100, 74, 10, 3, 1}, {103, 75, 10, 3, 1}}},
        {"colours in turn", {{100, 75, 10, 3, 1}, {101, 75, 10, 4, 1}, {100, 76, 10, 3, 1}, {100, 75, 11, 3, 1}}},
        {"the largest sizes that are kept and the first that are not",
         {{100, 75, 29, 5, 0.1f}, {101, 75, 29, 5, 0.1f}, {100, 74, 30, 5, 0.1f}, {99, 74, 30, 5, 0.1f},
          {100, 75, 63, 6, 9.0f}, {100, 76, 63, 6, 9.0f}, {100, 75, 64, 6, 9.0f}, {100, 74, 64, 6, 9.0f}}},
        {"points and flat and upright lines",
         {{100, 75, 0, 7, 1}, {101, 75, 0, 7, 1}, {100, 75, 20, 7, 0.01f}, {100, 76, 20, 7, 0.01f},
          {100, 75, 20, 7, 100}, {101, 75, 20, 7, 100}}},
        {"an outline cut by an edge between", {{100, 75, 10, 3, 1}, {190, 75, 20, 3, 1}, {101, 75, 10, 3, 1}}},
    };
    for (const auto& c : cases) {
        auto together = cluttered(200, 150), apart = cluttered(200, 150);
        for (const OutlineCall& call : c.calls) {
            const int got = together->draw_ellipse(call.x, call.y, call.radius, call.colour, call.aspect);
            const int want = apart->draw_ellipse(call.x, call.y, call.radius, call.colour, call.aspect);
            ASSERT_EQ(got, want) << c.name << ": radius " << call.radius << " at " << call.x << "," << call.y;
            apart->changed();  // a look: this one is drawn now
        }
        expect_same_surface(*together, *apart, c.name);
        // A present after the run resets what the run marked.
        together->mark_presented();
        EXPECT_FALSE(together->changed()) << c.name;
        for (int y = 0; y < together->height(); ++y) EXPECT_TRUE(together->changed_span(y).empty()) << c.name;
    }
}

TEST(OutlineRuns, EveryOtherUseOfTheSurfaceComesAfterTheOutlinesBeforeIt) {
    ImageBuffer patch{6, 3, std::vector<std::uint8_t>(18, 11)};
    const std::array<std::uint8_t, 16> glyph{0xff, 0x81, 0xff};
    ImageBuffer taken;
    // Each use touches pixels of the outlines drawn just before it (radius 10 around (100, 75): its rows
    // 75 and 65 and its columns 90 and 110).
    const struct {
        const char* name;
        std::function<int(Surface&)> use;
    } uses[] = {
        {"pixel", [](Surface& s) { return s.set_pixel(90, 75, 2); }},
        {"line", [](Surface& s) { return s.draw_line(85, 75, 115, 75, 2); }},
        {"box", [](Surface& s) { return s.fill_box(88, 70, 92, 80, 2); }},
        {"clipped outline", [](Surface& s) { return s.draw_ellipse(0, 75, 91, 2); }},
        {"arc", [](Surface& s) { return s.draw_ellipse(100, 75, 10, 2, Arc{0, 3}); }},
        {"fill", [](Surface& s) { return s.flood_fill(100, 75, 2); }},
        {"put", [&](Surface& s) { return s.put_image(88, 73, patch, PutMode::Xor); }},
        {"glyph", [&](Surface& s) { return s.draw_glyph(86, 62, glyph, 2); }},
        {"capture",
         [&](Surface& s) {
             const int count = s.capture_image(88, 64, 112, 86, taken);
             unsigned sum = 0;
             for (const std::uint8_t p : taken.pixels) sum = 3 * sum + p;
             return count + static_cast<int>(sum % 65521);
         }},
        {"colour", [](Surface& s) { return s.point_colour(110, 75); }},
        {"clear", [](Surface& s) { return s.clear(); }},
    };
    for (const auto& u : uses) {
        auto together = cluttered(200, 150), apart = cluttered(200, 150);
        for (auto* s : {together.get(), apart.get()}) {
            s->draw_ellipse(100, 75, 10, 9);
            s->draw_ellipse(101, 75, 10, 9);
            if (s == apart.get()) s->changed();
        }
        EXPECT_EQ(u.use(*together), u.use(*apart)) << u.name;
        expect_same_surface(*together, *apart, u.name);
    }
    // A copy holds the outlines too, and drawing on either leaves the other as it was.
    auto s = cluttered(200, 150);
    s->draw_ellipse(100, 75, 10, 9);
    s->draw_ellipse(100, 76, 10, 9);
    const Surface copy = *s;
    s->draw_ellipse(100, 75, 10, 4);
    // (100, 85) is the bottom of the outlines around (100, 75), (100, 86) of the one around (100, 76).
    EXPECT_EQ(copy.point_colour(100, 85), 9);
    EXPECT_EQ(copy.at(100, 86), 9);
    EXPECT_EQ(s->point_colour(100, 85), 4);
    EXPECT_EQ(s->at(100, 86), 9);
}

}  // namespace
}  // namespace vk
