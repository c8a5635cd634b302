#include "platform/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

namespace vk {

namespace {

// Far enough off the screen that nothing of a shape placed there can reach it, near enough that the
// arithmetic below cannot overflow and a loop over such a shape stays short.
constexpr float kCoordinateLimit = 16384.0f;

std::uint8_t attribute(int colour) { return static_cast<std::uint8_t>(colour & 15); }

bool on_screen(int x, int y) { return x >= 0 && x < Screen::kWidth && y >= 0 && y < Screen::kHeight; }

// The single place where the put modes are told apart.
std::uint8_t combine(std::uint8_t screen, std::uint8_t image, PutMode mode) {
    switch (mode) {
    case PutMode::Pset: return image;
    case PutMode::And: return static_cast<std::uint8_t>(screen & image);
    case PutMode::Xor: return static_cast<std::uint8_t>((screen ^ image) & 15);
    }
    return image;
}

// Bresenham's ellipse over the integer half-axes a and b, after A. Zingl, "A Rasterizing Algorithm for
// Drawing Curves": every step moves to an 8-neighbour, so the outline has no gap a 4-connected fill could
// pass. Points may repeat where the quadrants meet.
template <class Point>
void ellipse_points(int xm, int ym, std::int64_t a, std::int64_t b, Point&& point) {
    std::int64_t x = -a;
    std::int64_t y = 0;
    std::int64_t e2 = b * b;
    std::int64_t err = x * (2 * e2 + x) + e2;
    do {
        point(static_cast<int>(xm - x), static_cast<int>(ym + y));
        point(static_cast<int>(xm + x), static_cast<int>(ym + y));
        point(static_cast<int>(xm + x), static_cast<int>(ym - y));
        point(static_cast<int>(xm - x), static_cast<int>(ym - y));
        e2 = 2 * err;
        if (e2 >= (x * 2 + 1) * b * b) {
            ++x;
            err += (x * 2 + 1) * b * b;
        }
        if (e2 <= (y * 2 + 1) * a * a) {
            ++y;
            err += (y * 2 + 1) * a * a;
        }
    } while (x <= 0);
    // Very flat ellipses stop early; finish the tips.
    while (y++ < b) {
        point(xm, static_cast<int>(ym + y));
        point(xm, static_cast<int>(ym - y));
    }
}

struct HalfAxes {
    int a;  // horizontal
    int b;  // vertical
};

HalfAxes half_axes(float radius, float aspect) {
    const float horizontal = aspect > 1.0f ? radius / aspect : radius;
    const float vertical = aspect > 1.0f ? radius : radius * aspect;
    return {std::abs(to_pixel(horizontal)), std::abs(to_pixel(vertical))};
}

float wrap_angle(float angle) {
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    angle = std::fmod(angle, kTurn);
    return angle < 0 ? angle + kTurn : angle;
}

}  // namespace

int to_pixel(float v) {
    if (std::isnan(v)) return static_cast<int>(kCoordinateLimit);
    v = std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
    return static_cast<int>(std::nearbyint(v));  // the default rounding mode: nearest, ties to even
}

Palette default_palette() {
    Palette p{};
    for (int a = 0; a < 16; ++a) {
        const int base = a < 8 ? 0 : 21;
        auto level = [&](int bit) { return static_cast<std::uint8_t>(base + ((a & bit) ? 42 : 0)); };
        p[a] = {level(4), level(2), level(1)};
    }
    p[6] = {42, 21, 0};
    return p;
}

Screen::Screen() : palette_(default_palette()) {}

// Rows are marked only where a pixel really changes, so that redrawing what is already there gives the
// host nothing to present.
void Screen::plot(int x, int y, std::uint8_t colour) {
    std::uint8_t& pixel = row_ptr(y)[x];
    if (pixel == colour) return;
    pixel = colour;
    changed_rows_.set(static_cast<std::size_t>(y));
}

void Screen::fill_span(int y, int left, int right, std::uint8_t colour) {
    std::uint8_t* begin = row_ptr(y) + left;
    std::uint8_t* end = row_ptr(y) + right + 1;
    // The span is all `colour` when its first pixel is and every pixel equals the one after it.
    const auto length = static_cast<std::size_t>(end - begin);
    if (*begin == colour && std::memcmp(begin, begin + 1, length - 1) == 0) return;
    std::memset(begin, colour, length);
    changed_rows_.set(static_cast<std::size_t>(y));
}

int Screen::clear() {
    for (int y = 0; y < kHeight; ++y) fill_span(y, 0, kWidth - 1, 0);
    return kWidth * kHeight;
}

int Screen::set_pixel(float x, float y, int colour) {
    const int px = to_pixel(x), py = to_pixel(y);
    if (!on_screen(px, py)) return 0;
    plot(px, py, attribute(colour));
    return 1;
}

int Screen::point_colour(float x, float y) const {
    const int px = to_pixel(x), py = to_pixel(y);
    return on_screen(px, py) ? at(px, py) : -1;
}

int Screen::draw_line(float x1, float y1, float x2, float y2, int colour) {
    int x = to_pixel(x1), y = to_pixel(y1);
    int xe = to_pixel(x2), ye = to_pixel(y2);
    // Always step from the same end, so a line drawn backwards covers the very pixels it did forwards
    // and drawing it again in the background colour leaves nothing behind.
    if (std::pair{xe, ye} < std::pair{x, y}) {
        std::swap(x, xe);
        std::swap(y, ye);
    }
    const std::uint8_t c = attribute(colour);
    const int dx = std::abs(xe - x), sx = x < xe ? 1 : -1;
    const int dy = -std::abs(ye - y), sy = y < ye ? 1 : -1;
    int err = dx + dy;
    int count = 0;
    for (;;) {
        if (on_screen(x, y)) {
            plot(x, y, c);
            ++count;
        }
        if (x == xe && y == ye) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return count;
}

int Screen::fill_box(float x1, float y1, float x2, float y2, int colour) {
    const int left = std::max(std::min(to_pixel(x1), to_pixel(x2)), 0);
    const int right = std::min(std::max(to_pixel(x1), to_pixel(x2)), kWidth - 1);
    const int top = std::max(std::min(to_pixel(y1), to_pixel(y2)), 0);
    const int bottom = std::min(std::max(to_pixel(y1), to_pixel(y2)), kHeight - 1);
    if (left > right || top > bottom) return 0;
    for (int y = top; y <= bottom; ++y) fill_span(y, left, right, attribute(colour));
    return (right - left + 1) * (bottom - top + 1);
}

int Screen::draw_ellipse(float cx, float cy, float radius, int colour, float aspect) {
    const auto [a, b] = half_axes(radius, aspect);
    const std::uint8_t c = attribute(colour);
    int count = 0;
    ellipse_points(to_pixel(cx), to_pixel(cy), a, b, [&](int x, int y) {
        if (!on_screen(x, y)) return;
        plot(x, y, c);
        ++count;
    });
    return count;
}

int Screen::draw_ellipse(float cx, float cy, float radius, int colour, Arc arc, float aspect) {
    const auto [a, b] = half_axes(radius, aspect);
    const int xm = to_pixel(cx), ym = to_pixel(cy);
    const std::uint8_t c = attribute(colour);
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    const float start = wrap_angle(arc.start);
    // From 0 to 2 pi is the whole outline, not nothing.
    float span = arc.end - arc.start;
    if (span < 0 || span > kTurn) span = wrap_angle(span);
    // Half a pixel of angle at each end, so that an arc about one pixel long still shows its pixel.
    const float slack = 0.5f / static_cast<float>(std::max({a, b, 1}));
    const float middle = span / 2;
    int count = 0;
    bool any_inside = false;
    float nearest_distance = kTurn;
    int nearest_x = xm, nearest_y = ym;
    ellipse_points(xm, ym, a, b, [&](int x, int y) {
        // Angles grow counter-clockwise on the screen, where y grows downward.
        const float angle = (x == xm && y == ym) ? start
                                                 : std::atan2(static_cast<float>(ym - y), static_cast<float>(x - xm));
        const float from_start = wrap_angle(angle - start + slack);
        if (from_start > span + 2 * slack) {
            const float past_end = from_start - slack - middle;
            const float distance = std::min(std::abs(past_end), kTurn - std::abs(past_end));
            if (distance < nearest_distance) {
                nearest_distance = distance;
                nearest_x = x;
                nearest_y = y;
            }
            return;
        }
        any_inside = true;
        if (!on_screen(x, y)) return;
        plot(x, y, c);
        ++count;
    });
    // Where the outline's pixels lie further apart in angle than the arc is long (a small or flat
    // ellipse), the arc still shows the pixel nearest its middle.
    if (!any_inside && on_screen(nearest_x, nearest_y)) {
        plot(nearest_x, nearest_y, c);
        ++count;
    }
    return count;
}

int Screen::flood_fill(float x, float y, int colour) {
    const int sx = to_pixel(x), sy = to_pixel(y);
    const std::uint8_t c = attribute(colour);
    if (!on_screen(sx, sy) || at(sx, sy) == c) return 0;
    // Span filling with an explicit stack: no recursion, so even the whole screen is one short loop.
    std::vector<std::pair<int, int>> seeds{{sx, sy}};
    int count = 0;
    while (!seeds.empty()) {
        const auto [seed_x, seed_y] = seeds.back();
        seeds.pop_back();
        std::uint8_t* line = row_ptr(seed_y);
        if (line[seed_x] == c) continue;
        int left = seed_x, right = seed_x;
        while (left > 0 && line[left - 1] != c) --left;
        while (right < kWidth - 1 && line[right + 1] != c) ++right;
        std::memset(line + left, c, static_cast<std::size_t>(right - left + 1));
        changed_rows_.set(static_cast<std::size_t>(seed_y));
        count += right - left + 1;
        for (const int ny : {seed_y - 1, seed_y + 1}) {
            if (ny < 0 || ny >= kHeight) continue;
            const std::uint8_t* next = row(ny);
            for (int nx = left; nx <= right; ++nx) {
                if (next[nx] != c && (nx == left || next[nx - 1] == c)) seeds.emplace_back(nx, ny);
            }
        }
    }
    return count;
}

int Screen::capture_image(float x1, float y1, float x2, float y2, ImageBuffer& buffer) const {
    const int left = std::min(to_pixel(x1), to_pixel(x2)), right = std::max(to_pixel(x1), to_pixel(x2));
    const int top = std::min(to_pixel(y1), to_pixel(y2)), bottom = std::max(to_pixel(y1), to_pixel(y2));
    buffer.width = std::min(right - left + 1, kWidth);
    buffer.height = std::min(bottom - top + 1, kHeight);
    buffer.pixels.assign(static_cast<std::size_t>(buffer.width) * buffer.height, 0);
    for (int j = 0; j < buffer.height; ++j) {
        for (int i = 0; i < buffer.width; ++i) {
            if (on_screen(left + i, top + j))
                buffer.pixels[static_cast<std::size_t>(j) * buffer.width + i] = at(left + i, top + j);
        }
    }
    return buffer.width * buffer.height;
}

int Screen::put_image(float x, float y, const ImageBuffer& buffer, PutMode mode) {
    const int left = to_pixel(x), top = to_pixel(y);
    int count = 0;
    for (int j = 0; j < buffer.height; ++j) {
        const int py = top + j;
        if (py < 0 || py >= kHeight) continue;
        const std::uint8_t* source = &buffer.pixels[static_cast<std::size_t>(j) * buffer.width];
        std::uint8_t* target = row_ptr(py);
        const int from = std::max(0, -left), to = std::min(buffer.width, kWidth - left);
        bool row_changed = false;
        for (int i = from; i < to; ++i) {
            const std::uint8_t value = combine(target[left + i], source[i], mode);
            row_changed |= value != target[left + i];
            target[left + i] = value;
        }
        if (row_changed) changed_rows_.set(static_cast<std::size_t>(py));
        if (to > from) count += to - from;
    }
    return count;
}

int Screen::draw_glyph(int left, int top, const std::array<std::uint8_t, 16>& rows, int colour) {
    const std::uint8_t c = attribute(colour);
    int count = 0;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 8; ++i) {
            if (!on_screen(left + i, top + j)) continue;
            plot(left + i, top + j, (rows[j] & (0x80 >> i)) ? c : 0);
            ++count;
        }
    }
    return count;
}

void Screen::set_palette_entry(int attribute_index, std::int32_t value) {
    const Rgb6 colour{static_cast<std::uint8_t>(value & 63), static_cast<std::uint8_t>((value >> 8) & 63),
                      static_cast<std::uint8_t>((value >> 16) & 63)};
    Rgb6& entry = palette_[static_cast<std::size_t>(attribute_index & 15)];
    if (entry == colour) return;
    entry = colour;
    palette_changed_ = true;
}

void Screen::reset_palette() {
    const Palette defaults = default_palette();
    if (palette_ == defaults) return;
    palette_ = defaults;
    palette_changed_ = true;
}

void Screen::mark_presented() {
    changed_rows_.reset();
    palette_changed_ = false;
}

}  // namespace vk
