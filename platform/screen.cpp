#include "platform/screen.h"

#include <algorithm>
#include <bit>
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

// Whether every pixel of the box from (left, top) to (right, bottom) lies on the screen, so the loops
// over it can skip the per-pixel clip test.
bool box_on_screen(int left, int top, int right, int bottom) {
    return on_screen(left, top) && on_screen(right, bottom);
}

// What a row of pixels is compared with: one colour throughout, or another row of bytes.
struct Constant {
    std::uint8_t value;
    std::uint64_t pattern = 0x0101010101010101ull * value;
    std::uint64_t word(int) const { return pattern; }
    std::uint8_t byte(int) const { return value; }
};
struct Bytes {
    const std::uint8_t* bytes;
    std::uint64_t word(int i) const {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, sizeof w);
        return w;
    }
    std::uint8_t byte(int i) const { return bytes[i]; }
};

std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The index, within an eight-byte word, of the first or the last byte that is not zero.
int first_byte(std::uint64_t x) {
    return (std::endian::native == std::endian::little ? std::countr_zero(x) : std::countl_zero(x)) / 8;
}
int last_byte(std::uint64_t x) {
    return 7 - (std::endian::native == std::endian::little ? std::countl_zero(x) : std::countr_zero(x)) / 8;
}

// The first index in [0, length) where `have` differs from `want`, or `length`; eight bytes at a time,
// since rows drawn again mostly hold what they held and fills scan whole rows of one colour.
template <class Want>
int first_difference(const std::uint8_t* have, int length, const Want& want) {
    int i = 0;
    for (; i + 8 <= length; i += 8)
        if (const std::uint64_t x = load_word(have + i) ^ want.word(i)) return i + first_byte(x);
    for (; i < length; ++i)
        if (have[i] != want.byte(i)) return i;
    return length;
}

// The last index in [0, length) where `have` differs from `want`, or -1.
template <class Want>
int last_difference(const std::uint8_t* have, int length, const Want& want) {
    int i = length;
    for (; i >= 8; i -= 8)
        if (const std::uint64_t x = load_word(have + i - 8) ^ want.word(i - 8)) return i - 8 + last_byte(x);
    for (; i > 0; --i)
        if (have[i - 1] != want.byte(i - 1)) return i - 1;
    return -1;
}

// The first index in [from, to) whose byte is not `value`, or `to`.
int find_other(const std::uint8_t* row, int from, int to, std::uint8_t value) {
    return from + first_difference(row + from, to - from, Constant{value});
}

// The first index in [from, to) whose byte is `value`, or `to`.
int find_same(const std::uint8_t* row, int from, int to, std::uint8_t value) {
    if (from >= to) return to;
    const void* hit = std::memchr(row + from, value, static_cast<std::size_t>(to - from));
    return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit) - row) : to;
}

// The last index in [0, before) whose byte is `value`, or -1.
int find_same_backward(const std::uint8_t* row, int before, std::uint8_t value) {
    for (int i = before - 1; i >= 0; --i) {
        if (row[i] == value) return i;
    }
    return -1;
}

// For each byte value of a glyph row, its eight pixels as 0xff (set) or 0 (clear), leftmost first.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kGlyphMasks = [] {
    std::array<std::array<std::uint8_t, 8>, 256> masks{};
    for (int bits = 0; bits < 256; ++bits)
        for (int i = 0; i < 8; ++i) masks[bits][i] = (bits & (0x80 >> i)) ? 0xff : 0;
    return masks;
}();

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
    // Adding and taking away 1.5 * 2^23 leaves no fraction bits, so the addition itself rounds in the
    // default mode, nearest with ties to even, exactly as nearbyint would, without a library call; it
    // holds for every |v| up to 2^22, well above the clamp.
    constexpr float kRounder = 12582912.0f;
    return static_cast<int>((v + kRounder) - kRounder);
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

Screen::Screen() : palette_(default_palette()) { spans_.fill(ColumnSpan{kWidth, -1}); }

// Rows are marked only where a pixel really changes, so that redrawing what is already there gives the
// host nothing to present.
void Screen::plot(int x, int y, std::uint8_t colour) {
    std::uint8_t& pixel = row_ptr(y)[x];
    if (pixel == colour) return;
    pixel = colour;
    mark(y, x, x);
}

// Only the part from the first to the last pixel that differs is written and marked.
void Screen::fill_span(int y, int left, int right, std::uint8_t colour) {
    std::uint8_t* begin = row_ptr(y) + left;
    const int length = right - left + 1;
    const Constant want{colour};
    const int first = first_difference(begin, length, want);
    if (first == length) return;
    const int last = last_difference(begin, length, want);
    std::memset(begin + first, colour, static_cast<std::size_t>(last - first + 1));
    mark(y, left + first, left + last);
}

void Screen::write_row(int y, int left, const std::uint8_t* source, int length) {
    std::uint8_t* begin = row_ptr(y) + left;
    const Bytes want{source};
    const int first = first_difference(begin, length, want);
    if (first == length) return;
    const int last = last_difference(begin, length, want);
    std::memcpy(begin + first, source + first, static_cast<std::size_t>(last - first + 1));
    mark(y, left + first, left + last);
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
    // Straight lines are the beam's and the scenery's: walk them directly, clipped once.
    if (x == xe) {
        if (x < 0 || x >= kWidth) return 0;
        const int top = std::max(y, 0), bottom = std::min(ye, kHeight - 1);
        for (int row = top; row <= bottom; ++row) plot(x, row, c);
        return std::max(bottom - top + 1, 0);
    }
    if (y == ye) {
        if (y < 0 || y >= kHeight) return 0;
        const int left = std::max(x, 0), right = std::min(xe, kWidth - 1);
        if (left > right) return 0;
        fill_span(y, left, right, c);
        return right - left + 1;
    }
    const int dx = std::abs(xe - x), sx = x < xe ? 1 : -1;
    const int dy = -std::abs(ye - y), sy = y < ye ? 1 : -1;
    int err = dx + dy;
    int count = 0;
    // A line lies within the box of its ends: with both ends on the screen, no pixel needs the clip test.
    const bool inside = on_screen(x, y) && on_screen(xe, ye);
    for (;;) {
        if (inside || on_screen(x, y)) {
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
    const int xm = to_pixel(cx), ym = to_pixel(cy);
    int count = 0;
    if (box_on_screen(xm - a, ym - b, xm + a, ym + b)) {
        ellipse_points(xm, ym, a, b, [&](int x, int y) {
            plot(x, y, c);
            ++count;
        });
        return count;
    }
    ellipse_points(xm, ym, a, b, [&](int x, int y) {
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
        const int left = find_same_backward(line, seed_x, c) + 1;
        const int right = find_same(line, seed_x + 1, kWidth, c) - 1;
        // Every pixel of the span differs from the fill colour, so the whole span is a change.
        std::memset(line + left, c, static_cast<std::size_t>(right - left + 1));
        mark(seed_y, left, right);
        count += right - left + 1;
        // One seed at the start of every run of other colours above and below the span.
        for (const int ny : {seed_y - 1, seed_y + 1}) {
            if (ny < 0 || ny >= kHeight) continue;
            const std::uint8_t* next = row(ny);
            for (int nx = left;;) {
                nx = find_other(next, nx, right + 1, c);
                if (nx > right) break;
                seeds.emplace_back(nx, ny);
                nx = find_same(next, nx + 1, right + 1, c);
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
    const auto size = static_cast<std::size_t>(buffer.width) * buffer.height;
    if (box_on_screen(left, top, left + buffer.width - 1, top + buffer.height - 1)) {
        // Every byte is copied over, so the buffer need not be cleared first.
        buffer.pixels.resize(size);
        for (int j = 0; j < buffer.height; ++j)
            std::memcpy(&buffer.pixels[static_cast<std::size_t>(j) * buffer.width], row(top + j) + left,
                        static_cast<std::size_t>(buffer.width));
        return buffer.width * buffer.height;
    }
    buffer.pixels.assign(size, 0);
    // Whatever lies off the screen stays 0.
    const int from = std::max(0, -left), to = std::min(buffer.width, kWidth - left);
    for (int j = 0; j < buffer.height && to > from; ++j) {
        const int y = top + j;
        if (y < 0 || y >= kHeight) continue;
        std::memcpy(&buffer.pixels[static_cast<std::size_t>(j) * buffer.width + from], row(y) + left + from,
                    static_cast<std::size_t>(to - from));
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
        const std::uint8_t* target = row(py);
        const int from = std::max(0, -left), to = std::min(buffer.width, kWidth - left);
        if (mode == PutMode::Pset) {
            if (to > from) write_row(py, left + from, source + from, to - from);
        } else {
            // Combined a block at a time into a scratch row, each block a plain pass the compiler can
            // widen, then written like a copy.
            constexpr int kBlock = 256;
            std::array<std::uint8_t, kBlock> combined;
            for (int i = from; i < to; i += kBlock) {
                const int n = std::min(kBlock, to - i);
                const std::uint8_t* under = target + left + i;
                if (mode == PutMode::And)
                    for (int k = 0; k < n; ++k) combined[k] = combine(under[k], source[i + k], PutMode::And);
                else
                    for (int k = 0; k < n; ++k) combined[k] = combine(under[k], source[i + k], PutMode::Xor);
                write_row(py, left + i, combined.data(), n);
            }
        }
        if (to > from) count += to - from;
    }
    return count;
}

int Screen::draw_glyph(int left, int top, const std::array<std::uint8_t, 16>& rows, int colour) {
    const std::uint8_t c = attribute(colour);
    if (box_on_screen(left, top, left + 7, top + 15)) {
        // A whole cell: each glyph row becomes eight bytes at once, written only where they differ.
        const std::uint64_t ink = 0x0101010101010101ull * c;
        for (int j = 0; j < 16; ++j) {
            std::uint64_t mask;
            std::memcpy(&mask, kGlyphMasks[rows[j]].data(), sizeof mask);
            const std::uint64_t cell = mask & ink;
            std::uint8_t bytes[8];
            std::memcpy(bytes, &cell, sizeof cell);
            write_row(top + j, left, bytes, 8);
        }
        return 8 * 16;
    }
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
    spans_.fill(ColumnSpan{kWidth, -1});
    pixels_changed_ = false;
    palette_changed_ = false;
}

}  // namespace vk
