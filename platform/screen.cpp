#include "platform/screen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

#include "platform/show_math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vk {

namespace {

// See to_pixel: beyond this, a coordinate is as good as infinitely far off.
constexpr int kCoordinateLimit = 1 << 29;

std::uint8_t attribute(int colour) { return static_cast<std::uint8_t>(colour & 15); }

// The writers are small and called for every row or pixel a primitive draws; a call costs as much as the
// work, so they are always inlined into the primitives.
#if defined(__GNUC__)
#define VK_WRITER [[gnu::always_inline]] inline
#define VK_INLINE_LAMBDA __attribute__((always_inline))
#else
#define VK_WRITER inline
#define VK_INLINE_LAMBDA
#endif

// ---- Comparing rows, eight or (with SSE2) sixteen bytes at a time: rows drawn again mostly hold what
// they held, and fills scan whole rows of one colour.

// What a row of pixels is compared with: one colour throughout.
struct Constant {
    std::uint8_t value;
    std::uint64_t pattern = 0x0101010101010101ull * value;
};
std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
#if defined(__SSE2__)
__m128i load_block(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// The bytes of a block that differ from `want`'s, as the bits of a mask, the lowest first.
unsigned differing_bytes(__m128i have, __m128i want) {
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(have, want))) & 0xffffu;
}
#endif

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

#if defined(__SSE2__)
// Rows from this long on are compared a block at a time; shorter ones, the most that lines and boxes
// draw, a word at a time, which costs less to set up. Without SSE2 every row goes a word at a time.
constexpr int kLongRow = 64;
#endif

// The first index in [0, length) where `have` differs from `want`, or `length`.
// A row of a word or a block or more ends in one that overlaps the one before it, rather than in single
// bytes: the bytes they share are already known to be equal, so the first that differs is still the
// first of the last one. Likewise from the other end.
int first_difference(const std::uint8_t* have, int length, const Constant& want) {
    if (length < 8) {
        for (int i = 0; i < length; ++i)
            if (have[i] != want.value) return i;
        return length;
    }
#if defined(__SSE2__)
    if (length >= kLongRow) {
        const __m128i block = _mm_set1_epi8(static_cast<char>(want.value));
        for (int i = 0; i < length - 16; i += 16)
            if (const unsigned x = differing_bytes(load_block(have + i), block)) return i + std::countr_zero(x);
        const int end = length - 16;
        if (const unsigned x = differing_bytes(load_block(have + end), block)) return end + std::countr_zero(x);
        return length;
    }
#endif
    for (int i = 0; i < length - 8; i += 8)
        if (const std::uint64_t x = load_word(have + i) ^ want.pattern) return i + first_byte(x);
    const int end = length - 8;
    if (const std::uint64_t x = load_word(have + end) ^ want.pattern) return end + first_byte(x);
    return length;
}

// The last index in [0, length) where `have` differs from `want`, or -1.
int last_difference(const std::uint8_t* have, int length, const Constant& want) {
    if (length < 8) {
        for (int i = length; i > 0; --i)
            if (have[i - 1] != want.value) return i - 1;
        return -1;
    }
#if defined(__SSE2__)
    if (length >= kLongRow) {
        const __m128i block = _mm_set1_epi8(static_cast<char>(want.value));
        for (int i = length; i > 16; i -= 16)
            if (const unsigned x = differing_bytes(load_block(have + i - 16), block))
                return i - 16 + 31 - std::countl_zero(x);
        if (const unsigned x = differing_bytes(load_block(have), block)) return 31 - std::countl_zero(x);
        return -1;
    }
#endif
    for (int i = length; i > 8; i -= 8)
        if (const std::uint64_t x = load_word(have + i - 8) ^ want.pattern) return i - 8 + last_byte(x);
    if (const std::uint64_t x = load_word(have) ^ want.pattern) return last_byte(x);
    return -1;
}

// What a put mode makes of the bytes under an image and the image's own, a byte, a word or (with SSE2)
// sixteen bytes at a time.
template <PutMode mode>
std::uint8_t combine(std::uint8_t under, std::uint8_t image) {
    if constexpr (mode == PutMode::Pset) return image;
    if constexpr (mode == PutMode::And) return static_cast<std::uint8_t>(under & image);
    return static_cast<std::uint8_t>((under ^ image) & 15);
}
template <PutMode mode>
std::uint64_t combine(std::uint64_t under, std::uint64_t image) {
    if constexpr (mode == PutMode::Pset) return image;
    if constexpr (mode == PutMode::And) return under & image;
    return (under ^ image) & 0x0f0f0f0f0f0f0f0full;
}
#if defined(__SSE2__)
template <PutMode mode>
__m128i combine(__m128i under, __m128i image) {
    if constexpr (mode == PutMode::Pset) return image;
    if constexpr (mode == PutMode::And) return _mm_and_si128(under, image);
    return _mm_and_si128(_mm_xor_si128(under, image), _mm_set1_epi8(15));
}
#endif

// How a row of a given length is gone through: bytes one by one below a word, words below a block, two
// blocks overlapping for up to two blocks, and blocks in a loop beyond. A put's or capture's rows all
// have the same length, so it is chosen once for all of them.
enum class RowKind { Bytes, Words, TwoBlocks, Blocks };
#if defined(__SSE2__)
constexpr int kBlock = 16;
#else
constexpr int kBlock = 0;  // no blocks: words throughout
#endif
RowKind row_kind(int length) {
    if (length < 8) return RowKind::Bytes;
    if (kBlock == 0 || length < kBlock) return RowKind::Words;
    return length <= 2 * kBlock ? RowKind::TwoBlocks : RowKind::Blocks;
}

// Combines `image` [0, length) into `have` by the put mode and returns the columns from the first to
// the last byte that changed: one pass that stores every word or block whether or not it changed, which
// costs less than asking, and finds the changed bytes from the same comparison. No library call, since
// the rows drawn are short. A row of a word or more ends in a word or block that overlaps the one before
// it, rather than in single bytes; that last one is read before anything is stored, since it must
// combine with what lay under the image (and a read of bytes just stored at another offset would wait
// for the store).
template <PutMode mode, RowKind kind>
VK_WRITER ColumnSpan store_row(std::uint8_t* have, const std::uint8_t* image, int length) {
    int first = length, last = -1;
    if constexpr (kind == RowKind::Bytes) {
        for (int i = 0; i < length; ++i) {
            const std::uint8_t b = combine<mode>(have[i], image[i]);
            if (have[i] != b) {
                first = std::min(first, i);
                last = i;
                have[i] = b;
            }
        }
        return {first, last};
    }
#if defined(__SSE2__)
    // The bytes of a block that the mode changes, as the bits of a mask, the lowest first.
    auto changed_bytes = [](__m128i old, __m128i w) { return differing_bytes(old, w); };
    if constexpr (kind == RowKind::TwoBlocks) {
        // The blocks at 0 and at length - 16 together make one mask of the row's changed bytes.
        const int end = length - kBlock;
        const __m128i old0 = load_block(have), old1 = load_block(have + end);
        const __m128i w0 = combine<mode>(old0, load_block(image)), w1 = combine<mode>(old1, load_block(image + end));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(have), w0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(have + end), w1);
        const std::uint32_t changed = changed_bytes(old0, w0) | changed_bytes(old1, w1) << end;
        if (changed == 0) return {first, last};
        return {std::countr_zero(changed), 31 - std::countl_zero(changed)};
    }
    if constexpr (kind == RowKind::Blocks) {
        auto step = [&](int i, __m128i old, __m128i img) {
            const __m128i w = combine<mode>(old, img);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(have + i), w);
            const unsigned changed = changed_bytes(old, w);
            if (changed == 0) return;
            first = std::min(first, i + std::countr_zero(changed));
            last = std::max(last, i + 31 - std::countl_zero(changed));
        };
        const int end = length - kBlock;
        const __m128i final_old = load_block(have + end), final_image = load_block(image + end);
        for (int i = 0; i < end; i += kBlock) step(i, load_block(have + i), load_block(image + i));
        step(end, final_old, final_image);
        return {first, last};
    }
#endif
    if constexpr (kind == RowKind::Words) {
        auto step = [&](int i, std::uint64_t old, std::uint64_t img) {
            const std::uint64_t w = combine<mode>(old, img);
            std::memcpy(have + i, &w, sizeof w);
            const std::uint64_t changed = old ^ w;
            if (changed == 0) return;
            first = std::min(first, i + first_byte(changed));
            last = std::max(last, i + last_byte(changed));
        };
        const int end = length - 8;
        const std::uint64_t final_old = load_word(have + end), final_image = load_word(image + end);
        for (int i = 0; i < end; i += 8) step(i, load_word(have + i), load_word(image + i));
        step(end, final_old, final_image);
    }
    return {first, last};
}

template <PutMode mode>
VK_WRITER ColumnSpan store_row(std::uint8_t* have, const std::uint8_t* image, int length) {
    switch (row_kind(length)) {
    case RowKind::Bytes: return store_row<mode, RowKind::Bytes>(have, image, length);
    case RowKind::Words: return store_row<mode, RowKind::Words>(have, image, length);
    case RowKind::TwoBlocks: return store_row<mode, RowKind::TwoBlocks>(have, image, length);
    case RowKind::Blocks: break;
    }
    return store_row<mode, RowKind::Blocks>(have, image, length);
}

// Puts `rows` rows of an image, `length` bytes each, from `target` down; marks the columns that changed
// in each row, from column `left`, in the spans from `span` down. True when anything changed.
template <PutMode mode, RowKind kind>
bool put_rows(std::uint8_t* target, std::size_t stride, ColumnSpan* span, int left, int length, int rows,
              const std::uint8_t* image, std::size_t image_stride) {
    bool any = false;
    for (int r = 0; r < rows; ++r, target += stride, image += image_stride, ++span) {
        const ColumnSpan changed = store_row<mode, kind>(target, image, length);
        if (changed.empty()) continue;
        span->left = std::min(span->left, left + changed.left);
        span->right = std::max(span->right, left + changed.right);
        any = true;
    }
    return any;
}

template <PutMode mode>
bool put_rows(std::uint8_t* target, std::size_t stride, ColumnSpan* span, int left, int length, int rows,
              const std::uint8_t* image, std::size_t image_stride) {
    switch (row_kind(length)) {
    case RowKind::Bytes:
        return put_rows<mode, RowKind::Bytes>(target, stride, span, left, length, rows, image, image_stride);
    case RowKind::Words:
        return put_rows<mode, RowKind::Words>(target, stride, span, left, length, rows, image, image_stride);
    case RowKind::TwoBlocks:
        return put_rows<mode, RowKind::TwoBlocks>(target, stride, span, left, length, rows, image, image_stride);
    case RowKind::Blocks: break;
    }
    return put_rows<mode, RowKind::Blocks>(target, stride, span, left, length, rows, image, image_stride);
}

// Copies `rows` rows of `length` bytes a word or block at a time, the last one overlapping: captures are
// short rows, for which a library call costs more than the copy.
template <RowKind kind>
void copy_rows(std::uint8_t* to, std::size_t to_stride, const std::uint8_t* from, std::size_t from_stride, int length,
               int rows) {
    for (int r = 0; r < rows; ++r, to += to_stride, from += from_stride) {
        if constexpr (kind == RowKind::Bytes) {
            for (int i = 0; i < length; ++i) to[i] = from[i];
        } else {
            constexpr int size = kind == RowKind::Words ? 8 : 16;
            if constexpr (kind != RowKind::TwoBlocks)
                for (int i = 0; i < length - size; i += size) std::memcpy(to + i, from + i, size);
            else std::memcpy(to, from, size);
            std::memcpy(to + length - size, from + length - size, size);
        }
    }
}

void copy_rows(std::uint8_t* to, std::size_t to_stride, const std::uint8_t* from, std::size_t from_stride, int length,
               int rows) {
    switch (row_kind(length)) {
    case RowKind::Bytes: return copy_rows<RowKind::Bytes>(to, to_stride, from, from_stride, length, rows);
    case RowKind::Words: return copy_rows<RowKind::Words>(to, to_stride, from, from_stride, length, rows);
    case RowKind::TwoBlocks: return copy_rows<RowKind::TwoBlocks>(to, to_stride, from, from_stride, length, rows);
    case RowKind::Blocks: return copy_rows<RowKind::Blocks>(to, to_stride, from, from_stride, length, rows);
    }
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

template <class Int>
Int floor_div(Int n, Int d) {  // d > 0
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}
template <class Int>
Int ceil_div(Int n, Int d) {  // d > 0
    return -floor_div(-n, d);
}

// Bresenham's walk from the first end of a line that is `major` steps long on one axis and `minor`
// (<= major) on the other reaches, at major step k, the minor offset floor((2 minor k + major) /
// (2 major)): half way between two offsets it takes the further one. That closed form lets the walk
// start at the first step inside the clip and stop at the last, in exact integer arithmetic, so a line
// from far away puts the very pixels on the surface that walking it whole would. Calls run(k0, k1, m) for
// each run of major steps k0..k1 at minor offset m, with k in [k_low, k_high] and m in [m_low, m_high];
// all of them lie in [0, major] x [0, minor]. Int holds 2 major (m_high + 1) + major; the runs it passes
// on lie within the clip, so their steps are taken as ints.
template <class Int, class Run>
void line_runs(Int major, Int minor, Int k_low, Int k_high, Int m_low, Int m_high, Run&& run) {
    if (minor == 0) {
        if (m_low <= 0 && 0 <= m_high && k_low <= k_high) run(k_low, k_high, Int{0});
        return;
    }
    const Int twice_major = 2 * major, twice_minor = 2 * minor;
    // The steps whose offset lies in [m_low, m_high], solved from the closed form.
    k_low = std::max(k_low, ceil_div(twice_major * m_low - major, twice_minor));
    k_high = std::min(k_high, floor_div(twice_major * (m_high + 1) - major - 1, twice_minor));
    if (k_low > k_high) return;
    const Int numerator = twice_minor * k_low + major;
    Int m = numerator / twice_major;
    Int rest = numerator % twice_major;
    Int start = k_low;
    for (Int k = k_low; k < k_high; ++k) {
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

// Ends within this reach of the origin on either axis are walked in 64 bits: 2 major (m_high + 1)
// stays below 2^62.
constexpr double kShortReach = kCoordinateLimit;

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
    if (std::max(a, b) <= (1 << 14)) ellipse_points<std::int64_t>(xm, ym, a, b, point);
    else ellipse_points<__int128>(xm, ym, a, b, point);
}

// Very flat ellipses stop their walk early: their tips, straight above and below the centre from row y
// on, are written here. Returns whether any pixel changed; `count` grows by the points written.
template <class Int>
bool outline_tips(std::uint8_t* below, std::uint8_t* above, std::size_t stride, ColumnSpan* spans, int xm, int ym,
                  Int y, Int b, std::uint8_t c, int& count) {
    bool any = false;
    auto tip = [&](std::uint8_t* p, int row) {
        if (*p == c) return;
        *p = c;
        spans[row].left = std::min(spans[row].left, xm);
        spans[row].right = std::max(spans[row].right, xm);
        any = true;
    };
    while (y++ < b) {
        below += stride;
        above -= stride;
        tip(below, ym + static_cast<int>(y));
        tip(above, ym - static_cast<int>(y));
        count += 2;
    }
    return any;
}

// The whole outline on the surface: Zingl's walk as in ellipse_points, its four points a step written
// in pairs by row, and the columns changed in the two rows it is on gathered in registers until the walk
// leaves them, since marking each point in memory would chain every mark to the one before it. Returns
// whether any pixel changed; `count` is the number of points, as ellipse_points gives them.
template <class Int>
bool whole_outline(std::uint8_t* pixels, std::size_t stride, ColumnSpan* spans, int xm, int ym, Int a, Int b,
                   std::uint8_t c, int& count) {
    Int x = -a;
    Int y = 0;
    // The error's steps, (2x + 1) b^2 and (2y + 1) a^2, kept up to date by adding rather than multiplied
    // out at every step.
    const Int bb = b * b, aa = a * a;
    Int err = x * (2 * bb + x) + bb;
    Int step_x = (2 * x + 1) * bb, step_y = aa;
    std::uint8_t* below =
        pixels + static_cast<std::size_t>(ym) * stride + static_cast<std::size_t>(xm);  // row ym + y, column xm
    std::uint8_t* above = below;                                                        // row ym - y
    constexpr int kNone = std::numeric_limits<int>::max();
    int below_left = kNone, below_right = -1, above_left = kNone, above_right = -1;
    bool any = false;
    auto pair = [&](std::uint8_t* row, int& left, int& right) {
        const int dx = static_cast<int>(x);  // <= 0
        const bool changed_left = row[dx] != c, changed_right = row[-dx] != c;
        row[dx] = c;
        row[-dx] = c;
        if (!(changed_left | changed_right)) return;
        const int l = xm + dx, r = xm - dx;
        left = std::min(left, changed_left ? l : r);
        right = std::max(right, changed_right ? r : l);
    };
    auto flush = [&] {
        auto put = [&](int row, int& left, int& right) {
            if (left > right) return;
            ColumnSpan& span = spans[row];
            span.left = std::min(span.left, left);
            span.right = std::max(span.right, right);
            left = kNone;
            right = -1;
            any = true;
        };
        put(ym + static_cast<int>(y), below_left, below_right);
        put(ym - static_cast<int>(y), above_left, above_right);
    };
    int steps = 0;
    do {
        pair(below, below_left, below_right);
        pair(above, above_left, above_right);
        ++steps;
        const Int e2 = 2 * err;
        if (e2 >= step_x) {
            ++x;
            step_x += 2 * bb;
            err += step_x;
        }
        if (e2 <= step_y) {
            flush();
            ++y;
            step_y += 2 * aa;
            err += step_y;
            below += stride;
            above -= stride;
        }
    } while (x <= 0);
    flush();
    count = 4 * steps;
    const bool tips = outline_tips(below, above, stride, spans, xm, ym, y, b, c, count);
    return any || tips;
}

// The points of the outline of half-axes a (up to OutlineRows::kMaxA) and b (below kMaxRows) from the
// walk of ellipse_points, a quadrant's points mirrored into each row's mask.
void walk_rows(int a, int b, OutlineRows& rows) {
    rows.a = a;
    rows.b = b;
    rows.mask.fill(0);
    auto point = [&](std::int64_t x, std::int64_t y) {
        rows.mask[static_cast<std::size_t>(y)] |= (std::uint64_t{1} << (31 + x)) | (std::uint64_t{1} << (31 - x));
    };
    int steps = 0, tips = 0;
    std::int64_t x = -a, y = 0;
    const std::int64_t aa = std::int64_t{a} * a, bb = std::int64_t{b} * b;
    std::int64_t err = x * (2 * bb + x) + bb;
    do {
        point(x, y);
        ++steps;
        const std::int64_t e2 = 2 * err;
        if (e2 >= (x * 2 + 1) * bb) {
            ++x;
            err += (x * 2 + 1) * bb;
        }
        if (e2 <= (y * 2 + 1) * aa) {
            ++y;
            err += (y * 2 + 1) * aa;
        }
    } while (x <= 0);
    while (y++ < b) {
        point(0, y);
        ++tips;
    }
    rows.points = 4 * steps + 2 * tips;
}

// A pending run of outlines as drawn: its first centre, colour, and for each size the rows and members.
struct PendingRun {
    int xm, ym;
    std::uint8_t colour;
    int sizes;
    std::array<const OutlineRows*, 2> rows;
    std::array<unsigned, 2> members;
};

// Paints the pixels centre[j - 31] for each bit j of `wanted` in colour c; returns the bits of those that
// changed.
std::uint64_t paint_bits(std::uint8_t* centre, std::uint64_t wanted, std::uint8_t c) {
    std::uint64_t changed = 0;
    for (; wanted != 0; wanted &= wanted - 1) {
        const int j = std::countr_zero(wanted);
        std::uint8_t& pixel = centre[j - 31];
        changed |= std::uint64_t{pixel != c} << j;
        pixel = c;
    }
    return changed;
}

#if defined(__SSE2__)
// For each byte value, the eight bytes whose bit is set as 0xff, the rest 0, lowest bit first.
constexpr std::array<std::uint64_t, 256> kBitBytes = [] {
    std::array<std::uint64_t, 256> bytes{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned i = 0; i < 8; ++i)
            if (bits & (1u << i)) bytes[bits] |= std::uint64_t{0xff} << (8 * i);
    return bytes;
}();
#endif

// The same for the 64 pixels from `first` on, all on the surface, 16 at a time with SSE2 from block
// first_block to the one as far from the end (no bit of `wanted` lies outside them): each block is read
// whole, its wanted bytes replaced and written back whole, without a branch; the compare gives the
// changed ones. Without SSE2, a pixel at a time.
std::uint64_t paint_bits_wide(std::uint8_t* first, std::uint64_t wanted, std::uint8_t c, int first_block) {
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi8(static_cast<char>(c));
    std::uint64_t changed = 0;
    for (int k = first_block; k < 4 - first_block; ++k) {
        const auto bits = static_cast<unsigned>(wanted >> (16 * k)) & 0xffffu;
        const __m128i mask = _mm_set_epi64x(static_cast<long long>(kBitBytes[bits >> 8]),
                                            static_cast<long long>(kBitBytes[bits & 0xffu]));
        auto* block = reinterpret_cast<__m128i*>(first + 16 * k);
        const __m128i old = _mm_loadu_si128(block);
        changed |= std::uint64_t{differing_bytes(old, colour) & bits} << (16 * k);
        _mm_storeu_si128(block, _mm_or_si128(_mm_andnot_si128(mask, old), _mm_and_si128(mask, colour)));
    }
    return changed;
#else
    (void)first_block;
    return paint_bits(first + 31, wanted, c);
#endif
}

// Each row's wanted columns for the union of `run` into wanted_rows (row y from the first centre at
// y + reach): every outline row of a size, shifted across once for all the rows of centres that take the
// same shifts, and ORed into each row it falls on.
void gather_rows(const PendingRun& run, int reach, std::uint64_t* wanted_rows) {
    std::fill_n(wanted_rows, 2 * reach + 1, std::uint64_t{0});
    for (int i = 0; i < run.sizes; ++i) {
        const OutlineRows& rows = *run.rows[static_cast<std::size_t>(i)];
        std::array<unsigned, 5> five{};  // five[dy + 2]: bit dx + 2 for each member
        for (std::size_t k = 0; k < 5; ++k) five[k] = run.members[static_cast<std::size_t>(i)] >> (5 * k) & 31u;
        for (std::size_t k = 0; k < 5; ++k) {
            if (five[k] == 0) continue;
            const unsigned shifts = five[k];
            std::uint64_t by[5];
            for (unsigned d = 0; d < 5; ++d) by[d] = (shifts >> d & 1u) ? ~std::uint64_t{0} : 0;
            // The rows of centres from this one down that take the same shifts, taken with it.
            int centres[5], n = 0;
            for (std::size_t j = k; j < 5; ++j) {
                if (five[j] != shifts) continue;
                centres[n++] = static_cast<int>(j) - 2 + reach;
                five[j] = 0;
            }
            for (int own = 0; own <= rows.b; ++own) {
                const std::uint64_t mask = rows.mask[static_cast<std::size_t>(own)];
                const std::uint64_t across = (mask >> 2 & by[0]) | (mask >> 1 & by[1]) | (mask & by[2]) |
                                             (mask << 1 & by[3]) | (mask << 2 & by[4]);
                for (int m = 0; m < n; ++m) {
                    wanted_rows[centres[m] + own] |= across;
                    wanted_rows[centres[m] - own] |= across;
                }
            }
        }
    }
}

// The union of the outlines of each size of `run`, all wholly on the surface, in its colour: row by row,
// each row's pixels from the masks of the outlines' rows that fall on it, shifted by their centres, and
// marked from the columns of those that changed. Widens [top, bottom] to the rows that changed; returns
// whether any did.
bool outline_union(std::uint8_t* pixels, std::size_t stride, ColumnSpan* spans, const PendingRun& run, int& top,
                   int& bottom) {
    int reach = 0, wide_a = 0;
    for (int i = 0; i < run.sizes; ++i) {
        reach = std::max(reach, run.rows[static_cast<std::size_t>(i)]->b + 2);
        wide_a = std::max(wide_a, run.rows[static_cast<std::size_t>(i)]->a + 2);
    }
    std::array<std::uint64_t, 2 * OutlineRows::kMaxRows + 4> wanted_rows;
    gather_rows(run, reach, wanted_rows.data());
    const int xm = run.xm, ym = run.ym;
    const std::uint8_t c = run.colour;
    // All 64 columns of the rows' masks lie on the surface: the rows are painted 16 columns at a time,
    // only the middle 32 where the outlines are that narrow.
    const bool wide = xm >= 31 && xm + 32 < static_cast<int>(stride);
    const int first_block = wide_a <= 15 ? 1 : 0;
    bool any = false;
    for (int y = -reach; y <= reach; ++y) {
        const std::uint64_t wanted = wanted_rows[static_cast<std::size_t>(y + reach)];
        if (wanted == 0) continue;
        // Bit j is column xm - 31 + j.
        std::uint8_t* centre = pixels + static_cast<std::size_t>(ym + y) * stride + static_cast<std::size_t>(xm);
        const std::uint64_t changed =
            wide ? paint_bits_wide(centre - 31, wanted, c, first_block) : paint_bits(centre, wanted, c);
        if (changed == 0) continue;
        ColumnSpan& span = spans[ym + y];
        span.left = std::min(span.left, xm - 31 + std::countr_zero(changed));
        span.right = std::max(span.right, xm + 32 - std::countl_zero(changed));
        top = std::min(top, ym + y);
        bottom = std::max(bottom, ym + y);
        any = true;
    }
    return any;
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
      drawable_width_(width),
      palette_(default_palette()) {}

// ---- The writers (write_pixel is in the header). Rows are marked only where a pixel really changes, so
// that redrawing what is already there gives the host nothing to present; of a span or a row, only the part
// from the first to the last pixel that differs is written and marked.

VK_WRITER void Surface::write_column(int x, int y0, int y1, std::uint8_t colour) {
    if (y1 < y0) std::swap(y0, y1);
    // Pointers held in locals: a byte store may alias any member, which would reload them every pixel.
    // A row's span is stored only where it grows, which a column mostly finds it need not.
    std::uint8_t* pixel = row_ptr(y0) + x;
    ColumnSpan* span = &spans_[static_cast<std::size_t>(y0)];
    const std::size_t stride = static_cast<std::size_t>(width_);
    bool any = false;
    for (const std::uint8_t* end = pixel + static_cast<std::size_t>(y1 - y0 + 1) * stride; pixel != end;
         pixel += stride, ++span) {
        if (*pixel == colour) continue;
        *pixel = colour;
        if (x < span->left) span->left = x;
        if (x > span->right) span->right = x;
        any = true;
    }
    if (any) changed_rows(y0, y1);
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
    if (any) changed_rows(top, top + kCellRows - 1);
}

// ---- The primitives.

int Surface::clear() {
    finish_outlines();
    for (int y = 0; y < height_; ++y) fill_span(y, 0, width_ - 1, 0);
    return width_ * height_;
}

int Surface::point_colour(float x, float y) const {
    const int px = to_pixel(x), py = to_pixel(y);
    return on_surface(px, py) ? at(px, py) : -1;
}

int Surface::draw_line(float x1, float y1, float x2, float y2, int colour) {
    const std::uint8_t c = attribute(colour);
    int x = to_pixel(x1), y = to_pixel(y1), xe = to_pixel(x2), ye = to_pixel(y2);
    // Nearly every line the show draws has both ends on the screen and needs no clip; most of the rest
    // lie wholly off it, beside one edge, which the rounded ends show at once (to_pixel keeps the order
    // of what it rounds, NaN aside, which clip_line refuses).
    if (!drawable(x, y) || !drawable(xe, ye)) {
        finish_outlines();
        if (!on_surface(x, y) || !on_surface(xe, ye)) {
            if (std::max(x, xe) < 0 || std::min(x, xe) >= width_ || std::max(y, ye) < 0 ||
                std::min(y, ye) >= height_)
                return 0;
            return clip_line(x1, y1, x2, y2, c);
        }
    }
    // Always step from the same end, so a line drawn backwards covers the very pixels it did forwards
    // and drawing it again in the background colour leaves nothing behind.
    if (std::pair{xe, ye} < std::pair{x, y}) {
        std::swap(x, xe);
        std::swap(y, ye);
    }
    // The walk of line_runs from the first end to the last, unclipped, in ints.
    const int dx = xe - x, dy = std::abs(ye - y), sy = y < ye ? 1 : -1;
    if (dx >= dy) {
        // Mostly across: each run is a span of one row.
        int rest = dx, start = x;
        for (int k = x; k < xe; ++k) {
            rest += 2 * dy;
            if (rest >= 2 * dx) {
                rest -= 2 * dx;
                fill_span(y, start, k, c);
                y += sy;
                start = k + 1;
            }
        }
        fill_span(y, start, xe, c);
        return dx + 1;
    }
    if (dx == 0) {
        write_column(x, y, ye, c);
        return dy + 1;
    }
    steep_line(x, y, ye, dx, dy, sy, c);
    return dy + 1;
}

// Mostly down or up: one pixel a row, written and marked as the walk goes. Pointers are held in locals
// and the changed flag is set once, since a byte store may alias any member.
void Surface::steep_line(int x, int y, int ye, int dx, int dy, int sy, std::uint8_t c) {
    std::uint8_t* pixel = row_ptr(y) + x;
    ColumnSpan* span = &spans_[static_cast<std::size_t>(y)];
    const std::ptrdiff_t stride = sy * static_cast<std::ptrdiff_t>(width_);
    int rest = dy;
    bool any = false;
    for (int j = 0;; ++j) {
        if (*pixel != c) {
            *pixel = c;
            if (x < span->left) span->left = x;
            if (x > span->right) span->right = x;
            any = true;
        }
        if (j == dy) break;
        pixel += stride;
        span += sy;
        rest += 2 * dx;
        if (rest >= 2 * dy) {
            rest -= 2 * dy;
            ++x;
            ++pixel;
        }
    }
    if (any) changed_rows(std::min(y, ye), std::max(y, ye));
}

int Surface::clip_line(float x1, float y1, float x2, float y2, std::uint8_t c) {
    const double ends[4] = {x1, y1, x2, y2};
    for (const double v : ends)
        if (!(std::abs(v) <= kLineReach)) return 0;  // NaN and infinities too
    // Rounded as to_pixel rounds: nearest, ties to even (the default rounding mode).
    std::int64_t x = static_cast<std::int64_t>(std::nearbyint(ends[0])),
                 y = static_cast<std::int64_t>(std::nearbyint(ends[1]));
    std::int64_t xe = static_cast<std::int64_t>(std::nearbyint(ends[2])),
                 ye = static_cast<std::int64_t>(std::nearbyint(ends[3]));
    if (std::pair{xe, ye} < std::pair{x, y}) {
        std::swap(x, xe);
        std::swap(y, ye);
    }
    const bool short_reach =
        std::all_of(std::begin(ends), std::end(ends), [](double v) { return std::abs(v) <= kShortReach; });
    return short_reach ? clipped_runs<std::int64_t>(x, y, xe, ye, c) : clipped_runs<__int128>(x, y, xe, ye, c);
}

template <class Int>
int Surface::clipped_runs(std::int64_t x, std::int64_t y, std::int64_t xe, std::int64_t ye, std::uint8_t c) {
    // The clip: the line's box on the surface, as steps from the first end.
    const std::int64_t left = std::max<std::int64_t>(x, 0), right = std::min<std::int64_t>(xe, width_ - 1);
    const std::int64_t top = std::max<std::int64_t>(std::min(y, ye), 0),
                       bottom = std::min<std::int64_t>(std::max(y, ye), height_ - 1);
    if (left > right || top > bottom) return 0;
    const int sy = y < ye ? 1 : -1;
    const Int dx = Int{xe} - x, dy = sy > 0 ? Int{ye} - y : Int{y} - ye;
    const Int i_low = left - x, i_high = right - x;
    const Int j_low = sy > 0 ? top - y : y - bottom;
    const Int j_high = sy > 0 ? bottom - y : y - top;
    // Within the clip every step and offset is a pixel of the surface, so the sums are ints.
    auto column_at = [&](Int i) { return static_cast<int>(x + i); };
    auto row_at = [&](Int j) { return static_cast<int>(sy > 0 ? y + j : y - j); };
    int count = 0;
    if (dx >= dy) {
        line_runs<Int>(dx, dy, i_low, i_high, j_low, j_high, [&](Int i0, Int i1, Int j) {
            fill_span(row_at(j), column_at(i0), column_at(i1), c);
            count += static_cast<int>(i1 - i0 + 1);
        });
    } else {
        line_runs<Int>(dy, dx, j_low, j_high, i_low, i_high, [&](Int j0, Int j1, Int i) {
            write_column(column_at(i), row_at(j0), row_at(j1), c);
            count += static_cast<int>(j1 - j0 + 1);
        });
    }
    return count;
}

int Surface::fill_box(float x1, float y1, float x2, float y2, int colour) {
    finish_outlines();
    const Rect box = Rect::spanning(to_pixel(x1), to_pixel(y1), to_pixel(x2), to_pixel(y2)).intersect(bounds());
    if (box.empty()) return 0;
    for (int y = box.top; y <= box.bottom; ++y) fill_span(y, box.left, box.right, attribute(colour));
    return box.width() * box.height();
}

int Surface::draw_ellipse(float cx, float cy, float radius, int colour, float aspect) {
    const Outline o = outline(cx, cy, radius, aspect);
    if (o.a > kMaxHalfAxis || o.b > kMaxHalfAxis) return 0;
    const std::uint8_t c = attribute(colour);
    int count = 0;
    // An outline wholly on the surface, as nearly all are, needs no clip (and its box's corners lie
    // outside it, so it cannot enclose its own box).
    if (bounds().contains(o.box())) {
        if constexpr (kOutlinesDrawnLate)
            if (const int points = defer_outline(o.xm, o.ym, o.a, o.b, c); points >= 0) return points;
        finish_outlines();
        const bool any = std::max(o.a, o.b) <= (1 << 14)
                             ? whole_outline<std::int64_t>(pixels_.data(), static_cast<std::size_t>(width_),
                                                           spans_.data(), o.xm, o.ym, o.a, o.b, c, count)
                             : whole_outline<__int128>(pixels_.data(), static_cast<std::size_t>(width_), spans_.data(),
                                                       o.xm, o.ym, o.a, o.b, c, count);
        if (any) changed_rows(o.box().top, o.box().bottom);
        return count;
    }
    const Rect clip = o.box().intersect(bounds());
    if (clip.empty() || o.encloses(clip)) return 0;
    finish_outlines();
    outline_points(o.xm, o.ym, o.a, o.b, [&](int x, int y) {
        if (!clip.contains(x, y)) return;
        write_pixel(x, y, c);
        ++count;
    });
    return count;
}

std::size_t Surface::outline_rows_entry(int a, int b) {
    for (std::size_t i = 0; i < outline_rows_.size(); ++i)
        if (outline_rows_[i].a == a && outline_rows_[i].b == b) return i;
    std::size_t i = next_outline_rows_++ % outline_rows_.size();
    // Not the entry of a size pending (a run of one size takes a second).
    if (pending_.sizes != 0 && pending_.size[0].rows == i) i = next_outline_rows_++ % outline_rows_.size();
    walk_rows(a, b, outline_rows_[i]);
    return i;
}

int Surface::defer_outline(int xm, int ym, int a, int b, std::uint8_t colour) {
    if (a > OutlineRows::kMaxA || b >= OutlineRows::kMaxRows) return -1;
    PendingOutlines& run = pending_;
    if (run.sizes != 0 && (run.colour != colour || std::abs(xm - run.xm) > 2 || std::abs(ym - run.ym) > 2))
        draw_pending_outlines();
    if (run.sizes == 0) {
        run = {xm, ym, colour, 0, {}};
        drawable_width_ = 0;
    }
    const unsigned member = 1u << (5 * (ym - run.ym + 2) + xm - run.xm + 2);
    for (int i = 0; i < run.sizes; ++i) {
        PendingOutlines::Size& size = run.size[static_cast<std::size_t>(i)];
        const OutlineRows& rows = outline_rows_[size.rows];
        if (rows.a != a || rows.b != b) continue;
        size.members |= member;
        return rows.points;
    }
    if (run.sizes == 2) {
        draw_pending_outlines();
        return defer_outline(xm, ym, a, b, colour);
    }
    const std::size_t entry = outline_rows_entry(a, b);
    run.size[static_cast<std::size_t>(run.sizes++)] = {entry, member};
    return outline_rows_[entry].points;
}

// Out of line: the callers only test whether a run is pending, which costs them a compare.
[[gnu::noinline]] void Surface::draw_pending_outlines() const {
    const PendingOutlines run = pending_;
    pending_.sizes = 0;
    drawable_width_ = width_;
    const auto stride = static_cast<std::size_t>(width_);
    if (run.sizes == 1 && std::has_single_bit(run.size[0].members)) {
        // One outline alone: its walk costs less than working out rows.
        const OutlineRows& rows = outline_rows_[run.size[0].rows];
        const int k = std::countr_zero(run.size[0].members), xm = run.xm + k % 5 - 2, ym = run.ym + k / 5 - 2;
        int count = 0;
        if (whole_outline<std::int64_t>(pixels_.data(), stride, spans_.data(), xm, ym, rows.a, rows.b, run.colour,
                                        count)) {
            marked_top_ = std::min(marked_top_, ym - rows.b);
            marked_bottom_ = std::max(marked_bottom_, ym + rows.b);
            pixels_changed_ = true;
        }
        return;
    }
    const PendingRun drawn{run.xm,
                           run.ym,
                           run.colour,
                           run.sizes,
                           {&outline_rows_[run.size[0].rows], &outline_rows_[run.size[1].rows]},
                           {run.size[0].members, run.size[1].members}};
    int top = marked_top_, bottom = marked_bottom_;
    if (outline_union(pixels_.data(), stride, spans_.data(), drawn, top, bottom)) {
        marked_top_ = top;
        marked_bottom_ = bottom;
        pixels_changed_ = true;
    }
}

int Surface::draw_ellipse(float cx, float cy, float radius, int colour, Arc arc, float aspect) {
    const Outline o = outline(cx, cy, radius, aspect);
    if (o.a > kMaxHalfAxis || o.b > kMaxHalfAxis) return 0;
    const Rect clip = o.box().intersect(bounds());
    if (clip.empty() || o.encloses(clip)) return 0;
    finish_outlines();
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
        const float angle =
            (x == xm && y == ym) ? start : show_atan2(static_cast<float>(ym - y), static_cast<float>(x - xm));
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
    finish_outlines();
    const int sx = to_pixel(x), sy = to_pixel(y);
    const std::uint8_t c = attribute(colour);
    const Rect all = bounds();
    if (!all.contains(sx, sy) || at(sx, sy) == c) return 0;
    // Span filling with an explicit stack: no recursion, so even the whole surface is one short loop.
    // A seed remembers the span it was found from, one row over: that span is all of the fill colour, so
    // its row is looked at only beside it, which saves scanning the row just filled again.
    std::vector<FillSeed>& seeds = seeds_;
    seeds.assign(1, {sx, sy, sy, 1, 0});
    int count = 0;
    while (!seeds.empty()) {
        const FillSeed seed = seeds.back();
        seeds.pop_back();
        const std::uint8_t* line = row(seed.y);
        if (line[seed.x] == c) continue;
        // Every pixel between the nearest pixels of the fill colour differs from it, so the whole span is
        // written and is a change.
        const int left = find_same_backward(line, seed.x, c) + 1;
        const int right = find_same(line, seed.x + 1, width_, c) - 1;
        std::memset(row_ptr(seed.y) + left, c, static_cast<std::size_t>(right - left + 1));
        mark(seed.y, left, right);
        count += right - left + 1;
        // One seed at the start of every run of other colours above and below the span.
        for (const int ny : {seed.y - 1, seed.y + 1}) {
            if (ny < all.top || ny > all.bottom) continue;
            const std::uint8_t* next = row(ny);
            auto scan = [&](int from, int to) VK_INLINE_LAMBDA {  // columns from..to
                for (int nx = from;;) {
                    nx = find_other(next, nx, to + 1, c);
                    if (nx > to) break;
                    seeds.push_back({nx, ny, seed.y, left, right});
                    nx = find_same(next, nx + 1, to + 1, c);
                }
            };
            // The columns to look at: the span's, less those of the span this seed was found from.
            if (ny != seed.from_y || seed.from_left > seed.from_right) {
                scan(left, right);
                continue;
            }
            if (left < seed.from_left) scan(left, std::min(right, seed.from_left - 1));
            if (right > seed.from_right) scan(std::max(left, seed.from_right + 1), right);
        }
    }
    return count;
}

int Surface::capture_image(float x1, float y1, float x2, float y2, ImageBuffer& buffer) const {
    finish_outlines();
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
    if (bounds().contains(wanted)) buffer.pixels.resize(static_cast<std::size_t>(size));
    else buffer.pixels.assign(static_cast<std::size_t>(size), 0);
    if (taken.empty()) return 0;
    std::uint8_t* to =
        &buffer.pixels[static_cast<std::size_t>(taken.top - wanted.top) * static_cast<std::size_t>(buffer.width) +
                       static_cast<std::size_t>(taken.left - wanted.left)];
    copy_rows(to, static_cast<std::size_t>(buffer.width), row(taken.top) + taken.left, static_cast<std::size_t>(width_),
              taken.width(), taken.height());
    return taken.width() * taken.height();
}

int Surface::put_image(float x, float y, const ImageBuffer& buffer, PutMode mode) {
    finish_outlines();
    const Rect image = Rect{0, 0, buffer.width - 1, buffer.height - 1}.moved(to_pixel(x), to_pixel(y));
    const Rect put = image.intersect(bounds());
    if (put.empty()) return 0;
    std::uint8_t* target = row_ptr(put.top) + put.left;
    const std::size_t stride = static_cast<std::size_t>(width_), image_stride = static_cast<std::size_t>(buffer.width);
    ColumnSpan* span = &spans_[static_cast<std::size_t>(put.top)];
    const std::uint8_t* source = &buffer.pixels[static_cast<std::size_t>(put.top - image.top) * image_stride +
                                                static_cast<std::size_t>(put.left - image.left)];
    const int length = put.width(), rows = put.height();
    bool any = false;
    switch (mode) {
    case PutMode::Pset:
        any = put_rows<PutMode::Pset>(target, stride, span, put.left, length, rows, source, image_stride);
        break;
    case PutMode::And:
        any = put_rows<PutMode::And>(target, stride, span, put.left, length, rows, source, image_stride);
        break;
    case PutMode::Xor:
        any = put_rows<PutMode::Xor>(target, stride, span, put.left, length, rows, source, image_stride);
        break;
    }
    if (any) changed_rows(put.top, put.bottom);
    return length * rows;
}

int Surface::draw_glyph(int left, int top, const std::array<std::uint8_t, 16>& rows, int colour) {
    finish_outlines();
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
        const ColumnSpan changed =
            store_row<PutMode::Pset>(row_ptr(y) + drawn.left, bytes + (drawn.left - left), drawn.width());
        if (!changed.empty()) mark(y, drawn.left + changed.left, drawn.left + changed.right);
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
    finish_outlines();
    if (marked_top_ <= marked_bottom_) {
        std::fill(spans_.begin() + marked_top_, spans_.begin() + marked_bottom_ + 1, ColumnSpan{width_, -1});
    }
    marked_top_ = height_;
    marked_bottom_ = -1;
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
