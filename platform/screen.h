// Raster surfaces of colour attributes 0..15 shown through a 16-entry palette; the screen is the 640 x 480
// one.
//
// One clip rule: every primitive works out the rectangle it may touch, intersects it with the surface's
// bounds once at the top (a line or an outline wholly on the surface, as nearly all are, skips that) and
// returns at once when nothing is left; below that, it writes only through the writers: a pixel, a span
// of one colour across a row or down a column, a text cell's rows, an outline's points by rows, and rows
// of an image combined in the put mode; the flood fill writes and marks its spans itself. Small outlines
// wholly on the surface are drawn late, a run of one colour around one centre together by rows, before
// anything else uses the surface (see PendingOutlines): no caller can tell. Every rectangle includes
// both corners; coordinates and radii arrive as singles and are rounded to the nearest pixel, ties to
// even. Lines (with ends up to kLineReach away) and ellipses are clipped in exact
// integer arithmetic, so the pixels they put on the surface are those of the whole shape, wherever its
// far parts lie. Each drawing call returns the number of pixels it touched, so the pace of the show can
// charge for them (see pace.h). The surface also remembers, for each row, the span of columns that
// changed since the last present, so a host converts and sends only those; every writer finds what it
// changes from the same compare that writes it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/rect.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vk {

struct Rgb6 {
    std::uint8_t red = 0, green = 0, blue = 0;  // each 0..63
    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};
using Palette = std::array<Rgb6, 16>;

// The default 16 colours: bits give red 4, green 2, blue 1; 6 is brown; 8..15 are the bright half.
Palette default_palette();

enum class PutMode : std::int16_t { Pset, And, Xor };

// A captured rectangle.
struct ImageBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row by row
};

// An arc of an ellipse, in radians counter-clockwise from the positive x axis as seen on the screen.
struct Arc {
    float start = 0;
    float end = 0;
};

// Columns [left, right] of one row that changed since the last present; empty when left > right.
struct ColumnSpan {
    int left = 0;
    int right = -1;
    bool empty() const { return left > right; }
};

// Round a single to a pixel coordinate: nearest, ties to even. Values beyond +-2^29 (and NaN) are taken
// as +-2^29: that far off, no rectangle, pixel, image or ellipse a surface draws can reach its pixels, and
// sums and widths of such coordinates cannot overflow. Lines use the rounded ends only to see whether both
// lie on the surface or the line lies wholly beside it; otherwise they take their ends unrounded, since a
// line from that far away can still cross the surface.
int far_pixel(float v);  // to_pixel beyond +-2^22
inline int to_pixel(float v) {
    if (std::fabs(v) <= 4194304.0f) {  // NaN fails the test too
#if defined(__SSE__)
        // The conversion rounds in the current mode, nearest with ties to even by default, exactly as
        // nearbyint would: one instruction.
        return _mm_cvt_ss2si(_mm_set_ss(v));
#else
        // Adding and taking away 1.5 * 2^23 leaves no fraction bits, so the addition itself rounds in
        // the current mode, exactly as nearbyint would, without a library call; it holds for every |v|
        // up to 2^22.
        constexpr float kRounder = 12582912.0f;
        return static_cast<int>((v + kRounder) - kRounder);
#endif
    }
    return far_pixel(v);
}

// The points of a small outline, worked out once from its half-axes a (up to kMaxA) and b (below kMaxRows):
// bit 31 + i and bit 31 - i of mask[y] are set when its walk puts a point at column xm + i or xm - i of
// rows ym + y and ym - y. `points` is the number of points the walk puts down, repeats included, as a
// drawing call counts them.
// Small outlines are drawn late where a run's rows are painted sixteen columns at a time (SSE2). The page's
// module leaves that out: there its code would add 1.7 KB to a first load that must stay under 70 KB
// gzipped, and the page draws fast enough without it.
#if defined(__SSE2__)
inline constexpr bool kOutlinesDrawnLate = true;
#else
inline constexpr bool kOutlinesDrawnLate = false;
#endif

struct OutlineRows {
    static constexpr int kMaxA = 29;
    static constexpr int kMaxRows = 64;
    int a = -1, b = -1;
    int points = 0;
    std::array<std::uint64_t, kMaxRows> mask{};
};

class Surface {
public:
    // The largest half-axis an ellipse is drawn with: its outline is walked in full, about four steps
    // per pixel of half-axis; larger ellipses are not drawn.
    static constexpr int kMaxHalfAxis = 1 << 20;
    // The most pixels a capture holds: 64 screens. A larger rectangle captures nothing.
    static constexpr long long kMaxCapture = 64LL * 640 * 480;
    // Lines are exact, pixel for pixel the walk of the whole line, for ends up to 2^60 (about 1.15e18)
    // from the origin on either axis, whose clip is worked out in 128-bit integers; a line with an end
    // further off (or not finite) is not drawn at all, and draw_line returns 0.
    static constexpr double kLineReach = 1152921504606846976.0;

    Surface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return {0, 0, width_ - 1, height_ - 1}; }
    // bounds().contains(x, y), in two unsigned compares.
    bool on_surface(int x, int y) const {
        return static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(height_);
    }

    // ---- Drawing; each returns the number of pixels it touched.
    int clear();
    int set_pixel(float x, float y, int colour) {
        const int px = to_pixel(x), py = to_pixel(y);
        if (!drawable(px, py)) {
            finish_outlines();
            if (!on_surface(px, py)) return 0;
        }
        std::uint8_t& pixel = row_ptr(py)[px];
        const auto c = static_cast<std::uint8_t>(colour & 15);
        if (pixel == c) return 1;
        pixel = c;
        // The span is stored only when it grows: pixels set one after another along a row would
        // otherwise chain each mark to the store before it.
        ColumnSpan& span = spans_[static_cast<std::size_t>(py)];
        if (px < span.left) span.left = px;
        if (px > span.right) span.right = px;
        touch_rows(py, py);
        pixels_changed_ = true;
        return 1;
    }
    int draw_line(float x1, float y1, float x2, float y2, int colour);  // see kLineReach
    int fill_box(float x1, float y1, float x2, float y2, int colour);
    // Aspect a <= 1: horizontal half-axis = radius, vertical = radius * a; a > 1: horizontal = radius / a,
    // vertical = radius. The outline moves to an 8-neighbour at every step, so it is closed for a
    // 4-connected fill at every size.
    int draw_ellipse(float cx, float cy, float radius, int colour, float aspect = 1.0f);
    int draw_ellipse(float cx, float cy, float radius, int colour, Arc arc, float aspect = 1.0f);
    // Paints the 4-connected region around (x, y) of pixels that are not `colour`.
    int flood_fill(float x, float y, int colour);
    // The buffer takes the rectangle's own size wherever it lies; pixels off the surface are 0.
    int capture_image(float x1, float y1, float x2, float y2, ImageBuffer& buffer) const;
    // Only the image's pixels that land on the surface are combined; the rest is left out, nothing shifts.
    int put_image(float x, float y, const ImageBuffer& buffer, PutMode mode);
    // Paints one 8 x 16 cell: the glyph's set bits (most significant bit leftmost) in `colour`, the rest 0.
    int draw_glyph(int left, int top, const std::array<std::uint8_t, 16>& rows, int colour);

    // ---- Reading.
    int point_colour(float x, float y) const;  // -1 off the surface
    std::uint8_t at(int x, int y) const {
        finish_outlines();
        return pixels_[index(x, y)];
    }
    const std::uint8_t* row(int y) const {
        finish_outlines();
        return &pixels_[index(0, y)];
    }

    // ---- Palette. `value` is blue * 65536 + green * 256 + red, each component 0..63.
    void set_palette_entry(int attribute, std::int32_t value);
    void reset_palette();
    const Palette& palette() const { return palette_; }

    // ---- What changed since the last present.
    // The span runs from the first to the last column of the row whose pixel was given a new value since
    // the last present. It covers every pixel that now differs from what was presented; it can be wider
    // only in three honest ways: pixels between two changed ones are inside it whether or not they
    // changed, a pixel changed and then changed back keeps its place in it, and a row of a text cell
    // that changed at all is marked across the cell's eight columns, which are written together.
    // Writing what a row already holds marks nothing.
    ColumnSpan changed_span(int y) const {
        finish_outlines();
        return spans_[static_cast<std::size_t>(y)];
    }
    // The columns of row y a host must present to show the surface as it now is: its changed span, or the
    // whole row when the palette changed, since every pixel may then show another colour.
    ColumnSpan span_to_present(int y) const { return palette_changed_ ? ColumnSpan{0, width_ - 1} : changed_span(y); }
    bool palette_changed() const { return palette_changed_; }
    bool changed() const {
        finish_outlines();
        return palette_changed_ || pixels_changed_;
    }
    void mark_presented();

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    std::uint8_t* row_ptr(int y) { return &pixels_[index(0, y)]; }

    // The writers every primitive but the flood fill ends in; their arguments lie on the surface. A pixel,
    // a span of one colour across a row or down a column, and a text cell's rows (an outline's points and
    // an image's rows are written by routines of screen.cpp that are handed the pixels and the spans).
    void write_pixel(int x, int y, std::uint8_t colour) {
        std::uint8_t& pixel = row_ptr(y)[x];
        if (pixel == colour) return;
        pixel = colour;
        mark(y, x, x);
    }
    void fill_span(int y, int left, int right, std::uint8_t colour);  // both ends included
    void write_column(int x, int y0, int y1, std::uint8_t colour);    // rows y0..y1 in either order
    // A line on the surface that is more down (or up, as sy says) than across: one pixel a row.
    void steep_line(int x, int y, int ye, int dx, int dy, int sy, std::uint8_t colour);
    // Eight bytes (as they lie in memory) from column `left` of each of the kCellRows rows from `top`
    // down, row r's being word(r).
    static constexpr int kCellRows = 16;
    template <class Word>
    void write_words(int left, int top, const Word& word);
    // Lines with an end off the surface: clip_line rounds and orders the ends, clipped_runs walks the
    // part on the surface in Int arithmetic (64 bits for ends near the surface, 128 beyond).
    int clip_line(float x1, float y1, float x2, float y2, std::uint8_t colour);
    template <class Int>
    int clipped_runs(std::int64_t x, std::int64_t y, std::int64_t xe, std::int64_t ye, std::uint8_t colour);
    void mark(int y, int left, int right) {
        ColumnSpan& span = spans_[static_cast<std::size_t>(y)];
        span.left = left < span.left ? left : span.left;
        span.right = right > span.right ? right : span.right;
        touch_rows(y, y);
        pixels_changed_ = true;
    }
    // Rows top..bottom may hold marks: a present resets only the rows marks may be in, which for most
    // pictures of the show are a few of the 480.
    void touch_rows(int top, int bottom) {
        if (top < marked_top_) marked_top_ = top;
        if (bottom > marked_bottom_) marked_bottom_ = bottom;
    }
    // A writer changed pixels in rows top..bottom and marked them.
    void changed_rows(int top, int bottom) {
        touch_rows(top, bottom);
        pixels_changed_ = true;
    }

    // Small outlines wholly on the surface are drawn late: a run of them in one colour, of up to two
    // sizes, whose centres lie within two pixels of the first one's (as the head draws a ring and then the
    // ring before it again around the eight neighbours of its centre) is kept as the set of those centres
    // for each size, and drawn at once as the union of its outlines, row by row, the first time anything
    // else draws, reads the pixels or the change spans, or presents. One colour over the same pixels in
    // any order gives the same pixels, the same changed columns and so the same spans, so nothing can tell
    // the difference; each drawing call still returns its own count. Hence the pixels and the marks are
    // mutable: a look finishes them.
    struct PendingOutlines {
        struct Size {
            std::size_t rows = 0;  // its entry of outline_rows_
            unsigned members = 0;  // bit 5 (dy + 2) + (dx + 2): an outline centred (dx, dy) from the first
        };
        int xm = 0, ym = 0;  // the first centre
        std::uint8_t colour = 0;
        int sizes = 0;  // none pending when 0
        std::array<Size, 2> size{};
    };
    void finish_outlines() const {
        if constexpr (kOutlinesDrawnLate)
            if (pending_.sizes != 0) draw_pending_outlines();
    }
    // on_surface(x, y) while no outline is pending, and false while one is: the one compare that keeps a
    // pixel or a line's end on the surface also sends them to finish the outlines first, so that pixels
    // and lines, the show's commonest calls, pay nothing for the outlines' being late.
    bool drawable(int x, int y) const {
        return static_cast<unsigned>(x) < static_cast<unsigned>(drawable_width_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(height_);
    }
    void draw_pending_outlines() const;
    // Keeps an outline for later, with the run pending or in a new one (drawing the pending run first):
    // its count, or -1 for a size kept by no entry, which is drawn at once.
    int defer_outline(int xm, int ym, int a, int b, std::uint8_t colour);
    std::size_t outline_rows_entry(int a, int b);

    int width_;
    int height_;
    mutable std::vector<std::uint8_t> pixels_;
    // An unmarked row holds {width, -1}, so marking is a plain min and max.
    mutable std::vector<ColumnSpan> spans_;
    // Every row with a mark lies in marked_top_..marked_bottom_ (empty: top beyond bottom).
    mutable int marked_top_ = 0, marked_bottom_ = -1;
    mutable bool pixels_changed_ = false;
    mutable PendingOutlines pending_;
    mutable int drawable_width_;  // width_, or 0 while outlines are pending
    // The points of the outline sizes drawn last, replaced in turn (never one a pending run holds): a run
    // draws one or two sizes, and the head draws each size as a ring and again, with the next ring,
    // around its neighbours.
    std::array<OutlineRows, 4> outline_rows_;
    std::size_t next_outline_rows_ = 0;
    // The flood fill's stack, kept to save its allocations: where to fill from, and the span of row
    // from_y (empty when there is none) whose scan found it.
    struct FillSeed {
        int x, y;
        int from_y, from_left, from_right;
    };
    std::vector<FillSeed> seeds_;
    Palette palette_;
    bool palette_changed_ = false;
};

// The show's screen.
class Screen : public Surface {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    Screen() : Surface(kWidth, kHeight) {}
};

// The smallest rectangle holding every pixel of `surface` that is not attribute 0 (empty when there is none):
// where a figure drawn on a blank surface lies.
Rect drawn_bounds(const Surface& surface);

}  // namespace vk
