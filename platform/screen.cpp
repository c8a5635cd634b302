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

// See to_pixel: beyond this, a coordinate is as good as infinitely far off.
constexpr int kCoordinateLimit = 1 << 29;

std::uint8_t attribute(int colour) { return static_cast<std::uint8_t>(colour & 15); }

// The writers are small and called for every row or pixel a primitive draws; a call costs as much as the
// work, so they are always inlined into the primitives.
#if defined(__GNUC__)
#define VK_WRITER [[gnu::always_inline]] inline
#else
#define VK_WRITER inline
#endif

// ---- Comparing rows, eight bytes at a time: rows drawn again mostly hold what they held, and fills scan
// whole rows of one colour.

// What a row of pixels is compared with: one colour throughout, or another row of bytes.
struct Constant {
    std::uint8_t value;
    std::uint64_t pattern = 0x0101010101010101ull * value;
    std::uint64_t word(int) const { return pattern; }
    std::uint8_t byte(int) const { return value; }
};
std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

struct Bytes {
    const std::uint8_t* bytes;
    std::uint64_t word(int i) const { return load_word(bytes + i); }
    std::uint8_t byte(int i) const { return bytes[i]; }
};

// The index, within an eight-byte word, of the first or the last byte that is not zero.
int first_byte(std::uint64_t x) {
    const auto bits =
        static_cast<unsigned>(std::endian::native == std::endian::little ? std::countr_zero(x) : std::countl_zero(x));
    return static_cast<int>(bits / 8);
}
int last_byte(std::uint64_t x) {
    const auto bits =
        static_cast<unsigned>(std::endian::native == std::endian::little ? std::countl_zero(x) : std::countr_zero(x));
    return 7 - static_cast<int>(bits / 8);
}

// The first index in [0, length) where `have` differs from `want`, or `length`.
// A row of eight bytes or more ends in a word that overlaps the one before it, rather than in single
// bytes: the bytes they share are already known to be equal, so the first that differs is still the
// first of the word. Likewise from the other end.
template <class Want>
int first_difference(const std::uint8_t* have, int length, const Want& want) {
    if (length < 8) {
        for (int i = 0; i < length; ++i)
            if (have[i] != want.byte(i)) return i;
        return length;
    }
    for (int i = 0; i < length - 8; i += 8)
        if (const std::uint64_t x = load_word(have + i) ^ want.word(i)) return i + first_byte(x);
    const int end = length - 8;
    if (const std::uint64_t x = load_word(have + end) ^ want.word(end)) return end + first_byte(x);
    return length;
}

// The last index in [0, length) where `have` differs from `want`, or -1.
template <class Want>
int last_difference(const std::uint8_t* have, int length, const Want& want) {
    if (length < 8) {
        for (int i = length; i > 0; --i)
            if (have[i - 1] != want.byte(i - 1)) return i - 1;
        return -1;
    }
    for (int i = length; i > 8; i -= 8)
        if (const std::uint64_t x = load_word(have + i - 8) ^ want.word(i - 8)) return i - 8 + last_byte(x);
    if (const std::uint64_t x = load_word(have) ^ want.word(0)) return last_byte(x);
    return -1;
}

// A row of an image combined with the row it is put on, eight bytes at a time (the put modes And and
// Xor; Pset is a plain Bytes).
struct Combined {
    const std::uint8_t* under;
    const std::uint8_t* image;
    PutMode mode;
    std::uint64_t word(int i) const {
        const std::uint64_t a = load_word(under + i), b = load_word(image + i);
        return mode == PutMode::And ? a & b : (a ^ b) & 0x0f0f0f0f0f0f0f0full;
    }
    std::uint8_t byte(int i) const {
        return static_cast<std::uint8_t>(mode == PutMode::And ? under[i] & image[i] : (under[i] ^ image[i]) & 15);
    }
};

// Makes `have` [0, length) equal to `want` and returns the columns from the first to the last byte that
// changed. One pass of eight-byte words without branches, and no library call for the short rows most
// drawing writes; a word is stored whether or not it changed, which costs less than asking.
// A row of eight bytes or more ends in a word that overlaps the one before it, rather than in single
// bytes: the bytes they share are written twice with the same value.
template <class Want>
VK_WRITER ColumnSpan store_differences(std::uint8_t* have, int length, const Want& want) {
    int first = -1, last = -1;
    if (length < 8) {
        for (int i = 0; i < length; ++i) {
            const std::uint8_t b = want.byte(i);
            if (have[i] != b) {
                if (first < 0) first = i;
                last = i;
                have[i] = b;
            }
        }
        return first < 0 ? ColumnSpan{} : ColumnSpan{first, last};
    }
    // Only the first and the last word that changed are remembered; their bytes are found at the end.
    int first_word = -1, last_word = -1;
    std::uint64_t first_x = 0, last_x = 0;
    auto step = [&](int i, std::uint64_t old, std::uint64_t w) {
        const std::uint64_t x = old ^ w;
        std::memcpy(have + i, &w, sizeof w);
        const bool is_first = first_word < 0 && x != 0;
        first_word = is_first ? i : first_word;
        first_x = is_first ? x : first_x;
        last_word = x != 0 ? i : last_word;
        last_x = x != 0 ? x : last_x;
    };
    // The last word is read before anything is stored: a put combines with what lay under it, and a read
    // of bytes just stored at another offset would wait for the store. Its bytes shared with the word
    // before count as changed only if they were changed there already.
    const int end = length - 8;
    const std::uint64_t final_old = load_word(have + end), final_word = want.word(end);
    for (int i = 0; i < end; i += 8) step(i, load_word(have + i), want.word(i));
    step(end, final_old, final_word);
    if (first_word < 0) return ColumnSpan{};
    return {first_word + first_byte(first_x), last_word + last_byte(last_x)};
}

// Copies `length` bytes, eight at a time, the last word overlapping: captures are short rows, for which
// a library call costs more than the copy.
VK_WRITER void copy_bytes(std::uint8_t* to, const std::uint8_t* from, int length) {
    if (length < 8) {
        for (int i = 0; i < length; ++i) to[i] = from[i];
        return;
    }
    for (int i = 0; i < length - 8; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + length - 8, from + length - 8, 8);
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

// ---- Lines.

std::int64_t floor_div(std::int64_t n, std::int64_t d) {  // d > 0
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}
std::int64_t ceil_div(std::int64_t n, std::int64_t d) {  // d > 0
    return -floor_div(-n, d);
}

// Bresenham's walk from the first end of a line that is `major` steps long on one axis and `minor`
// (<= major) on the other reaches, at major step k, the minor offset floor((2 minor k + major) /
// (2 major)): half way between two offsets it takes the further one. That closed form lets the walk
// start at the first step inside the clip and stop at the last, in exact integer arithmetic, so a line
// from far away puts the very pixels on the surface that walking it whole would. Calls run(k0, k1, m) for
// each run of major steps k0..k1 at minor offset m, with k in [k_low, k_high] and m in [m_low, m_high];
// all of them lie in [0, major] x [0, minor].
template <class Run>
void line_runs(std::int64_t major, std::int64_t minor, std::int64_t k_low, std::int64_t k_high,
               std::int64_t m_low, std::int64_t m_high, Run&& run) {
    if (minor == 0) {
        if (m_low <= 0 && 0 <= m_high && k_low <= k_high) run(k_low, k_high, 0);
        return;
    }
    const std::int64_t twice_major = 2 * major, twice_minor = 2 * minor;
    // The steps whose offset lies in [m_low, m_high], solved from the closed form.
    k_low = std::max(k_low, ceil_div(twice_major * m_low - major, twice_minor));
    k_high = std::min(k_high, floor_div(twice_major * (m_high + 1) - major - 1, twice_minor));
    if (k_low > k_high) return;
    const std::int64_t numerator = twice_minor * k_low + major;
    std::int64_t m = numerator / twice_major;
    std::int64_t rest = numerator % twice_major;
    std::int64_t start = k_low;
    for (std::int64_t k = k_low; k < k_high; ++k) {
        rest += twice_minor;
        if (rest >= twice_major) {
            rest -= twice_major;
            run(start, k, m);
            ++m;
            start = k + 1;
        }
    }
    run(start, k_high, m);
}

// Ends within this reach of the origin are walked as they are; the products in line_runs stay below
// 2^62.
constexpr double kLineReach = kCoordinateLimit;

// Brings the ends of a segment that reaches further than kLineReach in along the segment itself, in
// double precision, to the square of half the reach (Liang and Barsky's clip). False when the segment
// misses it. An end already inside stays exactly where it was; a moved end lies exactly on the square's
// edge, with only its other coordinate worked out, so ends even 1e30 away keep the line's height
// wherever the slope is not itself lost to rounding.
bool bring_in(double& x1, double& y1, double& x2, double& y2) {
    constexpr double kSquare = kLineReach / 2;
    const double dx = x2 - x1, dy = y2 - y1;
    struct Cut {
        double t;
        int edge;  // -1 none, 0 left, 1 right, 2 top, 3 bottom
    } enter{0, -1}, leave{1, -1};
    const struct {
        double p, q;
    } edges[4] = {{-dx, x1 + kSquare}, {dx, kSquare - x1}, {-dy, y1 + kSquare}, {dy, kSquare - y1}};  // p t <= q
    for (int e = 0; e < 4; ++e) {
        const auto [p, q] = edges[e];
        if (p == 0) {
            if (q < 0) return false;
            continue;
        }
        const double t = q / p;
        if (p < 0 && t > enter.t) enter = {t, e};
        if (p > 0 && t < leave.t) leave = {t, e};
    }
    if (enter.t > leave.t) return false;
    const double sx = x1, sy = y1;
    auto place = [&](const Cut& cut, double& x, double& y) {
        if (cut.edge < 0) return;
        x = cut.edge == 0 ? -kSquare : cut.edge == 1 ? kSquare : sx + cut.t * dx;
        y = cut.edge == 2 ? -kSquare : cut.edge == 3 ? kSquare : sy + cut.t * dy;
    };
    place(leave, x2, y2);
    place(enter, x1, y1);
    return true;
}

// ---- Ellipses.

// Bresenham's ellipse over the integer half-axes a and b, after A. Zingl, "A Rasterizing Algorithm for
// Drawing Curves": every step moves to an 8-neighbour, so the outline has no gap a 4-connected fill could
// pass. Points may repeat where the quadrants meet. The error term grows as a^2 b^2, so Int is 64 bits
// wide for half-axes up to 2^14 and 128 bits beyond.
template <class Int, class Point>
void ellipse_points(int xm, int ym, Int a, Int b, Point&& point) {
    Int x = -a;
    Int y = 0;
    Int e2 = b * b;
    Int err = x * (2 * e2 + x) + e2;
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

template <class Point>
void outline_points(int xm, int ym, int a, int b, Point&& point) {
    if (std::max(a, b) <= (1 << 14))
        ellipse_points<std::int64_t>(xm, ym, a, b, point);
    else
        ellipse_points<__int128>(xm, ym, a, b, point);
}

struct Outline {
    int xm, ym;  // centre
    int a, b;    // horizontal and vertical half-axes
    Rect box() const { return {xm - a, ym - b, xm + a, ym + b}; }

    // Whether the whole of `r` lies so far inside the outline that no pixel of it can fall in `r`. The
    // ellipse shrunk about its centre to s times its size lies at least (1 - s) min(a, b) inside it, which
    // is three pixels here, more than any outline pixel strays from the curve; `r` is convex, so its
    // corners decide.
    bool encloses(const Rect& r) const {
        const int small = std::min(a, b);
        if (small <= 3) return false;
        const double s = 1.0 - 3.0 / small;
        auto inside = [&](int x, int y) {
            const double u = (x - xm) / (s * a), v = (y - ym) / (s * b);
            return u * u + v * v < 1.0;
        };
        return inside(r.left, r.top) && inside(r.right, r.top) && inside(r.left, r.bottom) && inside(r.right, r.bottom);
    }
};

Outline outline(float cx, float cy, float radius, float aspect) {
    const float horizontal = aspect > 1.0f ? radius / aspect : radius;
    const float vertical = aspect > 1.0f ? radius : radius * aspect;
    return {to_pixel(cx), to_pixel(cy), std::abs(to_pixel(horizontal)), std::abs(to_pixel(vertical))};
}

float wrap_angle(float angle) {
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    angle = std::fmod(angle, kTurn);
    return angle < 0 ? angle + kTurn : angle;
}

}  // namespace

int far_pixel(float v) {
    if (std::isnan(v)) return kCoordinateLimit;
    constexpr float kLimit = static_cast<float>(kCoordinateLimit);
    // Every single beyond 2^22 rounds to itself or to a neighbour half way: nearbyint does ties to even.
    return static_cast<int>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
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

Surface::Surface(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0),
      spans_(static_cast<std::size_t>(height), ColumnSpan{width, -1}),
      palette_(default_palette()) {}

// ---- The writers (write_pixel is in the header). Rows are marked only where a pixel really changes, so
// that redrawing what is already there gives the host nothing to present; of a span or a row, only the part
// from the first to the last pixel that differs is written and marked.

VK_WRITER void Surface::write_column(int x, int y0, int y1, std::uint8_t colour) {
    if (y1 < y0) std::swap(y0, y1);
    // Pointers held in locals: a byte store may alias any member, which would reload them every pixel.
    std::uint8_t* pixel = row_ptr(y0) + x;
    ColumnSpan* span = &spans_[static_cast<std::size_t>(y0)];
    const std::size_t stride = static_cast<std::size_t>(width_);
    bool any = false;
    for (int y = y0; y <= y1; ++y, pixel += stride, ++span) {
        if (*pixel == colour) continue;
        *pixel = colour;
        span->left = std::min(span->left, x);
        span->right = std::max(span->right, x);
        any = true;
    }
    if (any) pixels_changed_ = true;
}

// A span of one colour is found from both ends, which mostly stops at the first word, and then filled by
// the library's memset, which is quicker for it than words.
VK_WRITER void Surface::fill_span(int y, int left, int right, std::uint8_t colour) {
    std::uint8_t* begin = row_ptr(y) + left;
    const int length = right - left + 1;
    const Constant want{colour};
    const int first = first_difference(begin, length, want);
    if (first == length) return;
    const int last = last_difference(begin, length, want);
    std::memset(begin + first, colour, static_cast<std::size_t>(last - first + 1));
    mark(y, left + first, left + last);
}

// A plain copy: the first and the last differing byte are found from both ends (a row that already
// holds the bytes stops there, marking nothing) and only the bytes between are copied.
VK_WRITER void Surface::write_row(int y, int left, const std::uint8_t* source, int length) {
    std::uint8_t* target = row_ptr(y) + left;
    const Bytes want{source};
    const int first = first_difference(target, length, want);
    if (first == length) return;
    const int last = last_difference(target, length, want);
    copy_bytes(target + first, source + first, last - first + 1);
    mark(y, left + first, left + last);
}

// A word is marked whole when any of it changed: the eight columns are written together, and finding
// the first and last changed byte would cost as much as the write. The rows are made by `word(r)` as
// they are written, in one pass unrolled over the cell; pointers are held in locals and the changed flag
// is set once, since a byte store may alias any member, which would reload them every row.
template <class Word>
VK_WRITER void Surface::write_words(int left, int top, const Word& word) {
    std::uint8_t* target = row_ptr(top) + left;
    ColumnSpan* span = &spans_[static_cast<std::size_t>(top)];
    const std::size_t stride = static_cast<std::size_t>(width_);
    const int right = left + 7;
    bool any = false;
#pragma GCC unroll 16
    for (int r = 0; r < kCellRows; ++r, target += stride, ++span) {
        const std::uint64_t w = word(r);
        if (load_word(target) == w) continue;
        std::memcpy(target, &w, sizeof w);
        span->left = std::min(span->left, left);
        span->right = std::max(span->right, right);
        any = true;
    }
    if (any) pixels_changed_ = true;
}

VK_WRITER void Surface::put_row(int y, int left, const std::uint8_t* source, int length, PutMode mode) {
    std::uint8_t* target = row_ptr(y) + left;
    ColumnSpan changed;
    switch (mode) {
    case PutMode::Pset: write_row(y, left, source, length); return;
    case PutMode::And: changed = store_differences(target, length, Combined{target, source, PutMode::And}); break;
    case PutMode::Xor: changed = store_differences(target, length, Combined{target, source, PutMode::Xor}); break;
    }
    if (!changed.empty()) mark(y, left + changed.left, left + changed.right);
}

// ---- The primitives.

int Surface::clear() {
    for (int y = 0; y < height_; ++y) fill_span(y, 0, width_ - 1, 0);
    return width_ * height_;
}

int Surface::point_colour(float x, float y) const {
    const int px = to_pixel(x), py = to_pixel(y);
    return bounds().contains(px, py) ? at(px, py) : -1;
}

int Surface::draw_line(float x1, float y1, float x2, float y2, int colour) {
    double ends[4] = {x1, y1, x2, y2};
    for (const double v : ends)
        if (!std::isfinite(v)) return 0;
    if (std::any_of(std::begin(ends), std::end(ends), [](double v) { return std::abs(v) > kLineReach; })) {
        if (!bring_in(ends[0], ends[1], ends[2], ends[3])) return 0;
    }
    // Rounded as to_pixel rounds: nearest, ties to even (the default rounding mode).
    int x = static_cast<int>(std::nearbyint(ends[0])), y = static_cast<int>(std::nearbyint(ends[1]));
    int xe = static_cast<int>(std::nearbyint(ends[2])), ye = static_cast<int>(std::nearbyint(ends[3]));
    // Always step from the same end, so a line drawn backwards covers the very pixels it did forwards
    // and drawing it again in the background colour leaves nothing behind.
    if (std::pair{xe, ye} < std::pair{x, y}) {
        std::swap(x, xe);
        std::swap(y, ye);
    }
    const Rect clip = Rect::spanning(x, y, xe, ye).intersect(bounds());
    if (clip.empty()) return 0;
    const std::uint8_t c = attribute(colour);
    const std::int64_t dx = std::int64_t{xe} - x, dy = std::abs(std::int64_t{ye} - y);
    const int sy = y < ye ? 1 : -1;
    // The columns and the rows of the clip as steps from the first end.
    const std::int64_t i_low = clip.left - x, i_high = clip.right - x;
    const std::int64_t j_low = sy > 0 ? clip.top - y : y - clip.bottom;
    const std::int64_t j_high = sy > 0 ? clip.bottom - y : y - clip.top;
    int count = 0;
    if (dx >= dy) {
        // Mostly across: each run is a span of one row.
        line_runs(dx, dy, i_low, i_high, j_low, j_high, [&](std::int64_t i0, std::int64_t i1, std::int64_t j) {
            fill_span(static_cast<int>(y + sy * j), static_cast<int>(x + i0), static_cast<int>(x + i1), c);
            count += static_cast<int>(i1 - i0 + 1);
        });
    } else {
        // Mostly down or up: one pixel a row.
        line_runs(dy, dx, j_low, j_high, i_low, i_high, [&](std::int64_t j0, std::int64_t j1, std::int64_t i) {
            write_column(static_cast<int>(x + i), static_cast<int>(y + sy * j0), static_cast<int>(y + sy * j1), c);
            count += static_cast<int>(j1 - j0 + 1);
        });
    }
    return count;
}

int Surface::fill_box(float x1, float y1, float x2, float y2, int colour) {
    const Rect box = Rect::spanning(to_pixel(x1), to_pixel(y1), to_pixel(x2), to_pixel(y2)).intersect(bounds());
    if (box.empty()) return 0;
    for (int y = box.top; y <= box.bottom; ++y) fill_span(y, box.left, box.right, attribute(colour));
    return box.width() * box.height();
}

int Surface::draw_ellipse(float cx, float cy, float radius, int colour, float aspect) {
    const Outline o = outline(cx, cy, radius, aspect);
    if (o.a > kMaxHalfAxis || o.b > kMaxHalfAxis) return 0;
    const Rect clip = o.box().intersect(bounds());
    if (clip.empty() || o.encloses(clip)) return 0;
    const std::uint8_t c = attribute(colour);
    int count = 0;
    if (clip == o.box()) {
        outline_points(o.xm, o.ym, o.a, o.b, [&](int x, int y) {
            write_pixel(x, y, c);
            ++count;
        });
    } else {
        outline_points(o.xm, o.ym, o.a, o.b, [&](int x, int y) {
            if (!clip.contains(x, y)) return;
            write_pixel(x, y, c);
            ++count;
        });
    }
    return count;
}

int Surface::draw_ellipse(float cx, float cy, float radius, int colour, Arc arc, float aspect) {
    const Outline o = outline(cx, cy, radius, aspect);
    if (o.a > kMaxHalfAxis || o.b > kMaxHalfAxis) return 0;
    const Rect clip = o.box().intersect(bounds());
    if (clip.empty() || o.encloses(clip)) return 0;
    const int xm = o.xm, ym = o.ym;
    const std::uint8_t c = attribute(colour);
    constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
    const float start = wrap_angle(arc.start);
    // From 0 to 2 pi is the whole outline, not nothing.
    float span = arc.end - arc.start;
    if (span < 0 || span > kTurn) span = wrap_angle(span);
    // Half a pixel of angle at each end, so that an arc about one pixel long still shows its pixel.
    const float slack = 0.5f / static_cast<float>(std::max({o.a, o.b, 1}));
    const float middle = span / 2;
    int count = 0;
    bool any_inside = false;
    float nearest_distance = kTurn;
    int nearest_x = xm, nearest_y = ym;
    outline_points(xm, ym, o.a, o.b, [&](int x, int y) {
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
        if (!clip.contains(x, y)) return;
        write_pixel(x, y, c);
        ++count;
    });
    // Where the outline's pixels lie further apart in angle than the arc is long (a small or flat
    // ellipse), the arc still shows the pixel nearest its middle.
    if (!any_inside && clip.contains(nearest_x, nearest_y)) {
        write_pixel(nearest_x, nearest_y, c);
        ++count;
    }
    return count;
}

int Surface::flood_fill(float x, float y, int colour) {
    const int sx = to_pixel(x), sy = to_pixel(y);
    const std::uint8_t c = attribute(colour);
    const Rect all = bounds();
    if (!all.contains(sx, sy) || at(sx, sy) == c) return 0;
    // Span filling with an explicit stack: no recursion, so even the whole surface is one short loop.
    std::vector<std::pair<int, int>>& seeds = seeds_;
    seeds.assign(1, {sx, sy});
    int count = 0;
    while (!seeds.empty()) {
        const auto [seed_x, seed_y] = seeds.back();
        seeds.pop_back();
        const std::uint8_t* line = row(seed_y);
        if (line[seed_x] == c) continue;
        // Every pixel between the nearest pixels of the fill colour differs from it, so the whole span is
        // written and is a change.
        const int left = find_same_backward(line, seed_x, c) + 1;
        const int right = find_same(line, seed_x + 1, width_, c) - 1;
        std::memset(row_ptr(seed_y) + left, c, static_cast<std::size_t>(right - left + 1));
        mark(seed_y, left, right);
        count += right - left + 1;
        // One seed at the start of every run of other colours above and below the span.
        for (const int ny : {seed_y - 1, seed_y + 1}) {
            if (ny < all.top || ny > all.bottom) continue;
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

int Surface::capture_image(float x1, float y1, float x2, float y2, ImageBuffer& buffer) const {
    const Rect wanted = Rect::spanning(to_pixel(x1), to_pixel(y1), to_pixel(x2), to_pixel(y2));
    const long long size = static_cast<long long>(wanted.width()) * wanted.height();
    if (size > kMaxCapture) {
        buffer = ImageBuffer{};
        return 0;
    }
    buffer.width = wanted.width();
    buffer.height = wanted.height();
    const Rect taken = wanted.intersect(bounds());
    // Whatever lies off the surface is 0; when every byte is copied over, the buffer need not be cleared.
    if (taken == wanted)
        buffer.pixels.resize(static_cast<std::size_t>(size));
    else
        buffer.pixels.assign(static_cast<std::size_t>(size), 0);
    if (taken.empty()) return 0;
    for (int y = taken.top; y <= taken.bottom; ++y)
        copy_bytes(&buffer.pixels[static_cast<std::size_t>(y - wanted.top) * static_cast<std::size_t>(buffer.width) +
                                  static_cast<std::size_t>(taken.left - wanted.left)],
                   row(y) + taken.left, taken.width());
    return taken.width() * taken.height();
}

int Surface::put_image(float x, float y, const ImageBuffer& buffer, PutMode mode) {
    const Rect image = Rect{0, 0, buffer.width - 1, buffer.height - 1}.moved(to_pixel(x), to_pixel(y));
    const Rect put = image.intersect(bounds());
    if (put.empty()) return 0;
    for (int row_y = put.top; row_y <= put.bottom; ++row_y)
        put_row(row_y, put.left,
                &buffer.pixels[static_cast<std::size_t>(row_y - image.top) * static_cast<std::size_t>(buffer.width) +
                               static_cast<std::size_t>(put.left - image.left)],
                put.width(), mode);
    return put.width() * put.height();
}

int Surface::draw_glyph(int left, int top, const std::array<std::uint8_t, 16>& rows, int colour) {
    const Rect cell{left, top, left + 7, top + 15};
    // Each glyph row becomes eight bytes at once.
    const std::uint64_t ink = 0x0101010101010101ull * attribute(colour);
    auto bits = [&](int y) { return load_word(kGlyphMasks[rows[static_cast<std::size_t>(y - top)]].data()) & ink; };
    // The clip of a cell that lies on the surface is the cell itself, and text always does: that case
    // is asked first, so that the intersection is worked out only for a cell cut by an edge.
    if (bounds().contains(cell)) {
        // The whole cell: a word a row, made, written and marked in one pass.
        write_words(left, top, [&](int r) { return bits(top + r); });
        return 8 * 16;
    }
    const Rect drawn = cell.intersect(bounds());
    if (drawn.empty()) return 0;
    for (int y = drawn.top; y <= drawn.bottom; ++y) {
        std::uint8_t bytes[16]{};  // room for the word reads of a row writer
        const std::uint64_t word = bits(y);
        std::memcpy(bytes, &word, sizeof word);
        write_row(y, drawn.left, bytes + (drawn.left - left), drawn.width());
    }
    return drawn.width() * drawn.height();
}

void Surface::set_palette_entry(int attribute_index, std::int32_t value) {
    const Rgb6 colour{static_cast<std::uint8_t>(value & 63), static_cast<std::uint8_t>((value >> 8) & 63),
                      static_cast<std::uint8_t>((value >> 16) & 63)};
    Rgb6& entry = palette_[static_cast<std::size_t>(attribute_index & 15)];
    if (entry == colour) return;
    entry = colour;
    palette_changed_ = true;
}

void Surface::reset_palette() {
    const Palette defaults = default_palette();
    if (palette_ == defaults) return;
    palette_ = defaults;
    palette_changed_ = true;
}

void Surface::mark_presented() {
    std::fill(spans_.begin(), spans_.end(), ColumnSpan{width_, -1});
    pixels_changed_ = false;
    palette_changed_ = false;
}

Rect drawn_bounds(const Surface& surface) {
    Rect drawn{surface.width(), surface.height(), -1, -1};
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            if (surface.at(x, y) == 0) continue;
            drawn = {std::min(drawn.left, x), std::min(drawn.top, y), std::max(drawn.right, x),
                     std::max(drawn.bottom, y)};
        }
    }
    return drawn;
}

}  // namespace vk
