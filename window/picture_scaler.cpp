#include "window/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vk {

namespace {

constexpr int kWidth = Screen::kWidth;
constexpr int kHeight = Screen::kHeight;
constexpr int kWhole = FitCover::kWhole;

// Output pixel i of `out` covers source pixels [i * in / out, (i + 1) * in / out), measured here in
// units of 1/out of a source pixel. Since out >= in, it meets at most two source pixels.
FitCover cover(int i, int in, int out) {
    const int start = i * in, end = start + in;
    const int first = start / out;
    const int boundary = (first + 1) * out;
    if (end <= boundary) return {first, kWhole};
    return {first, ((boundary - start) * kWhole + in / 2) / in};
}

std::uint32_t blend(std::uint32_t a, std::uint32_t b, int weight, const std::array<std::uint32_t, 4>& masks) {
    if (weight >= kWhole || a == b) return a;
    std::uint32_t out = a;
    for (const std::uint32_t mask : masks) {
        if (mask == 0) continue;
        const int shift = std::countr_zero(mask);
        const std::uint32_t fa = (a & mask) >> shift, fb = (b & mask) >> shift;
        const std::uint32_t f =
            (fa * static_cast<std::uint32_t>(weight) + fb * static_cast<std::uint32_t>(kWhole - weight) + kWhole / 2) /
            kWhole;
        out = (out & ~mask) | ((f << shift) & mask);
    }
    return out;
}

// Writes one pixel value as its bytes lie in memory: the value's low bytes on a little-endian machine,
// and for three bytes a pixel the order SDL itself writes.
void store(std::uint8_t* out, std::uint32_t value, int bytes) {
    if (bytes == 4) {
        std::memcpy(out, &value, 4);
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, static_cast<std::size_t>(bytes));
    } else if (bytes == 3) {
        out[0] = static_cast<std::uint8_t>(value >> 16);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value);
    } else if (bytes == 2) {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(out, &narrow, 2);
    } else {
        out[0] = static_cast<std::uint8_t>(value);
    }
}

// Each colour as two 4-byte pixels side by side, as they lie in memory.
using PixelPairs = std::array<std::uint64_t, 16>;
PixelPairs pixel_pairs(const std::array<std::uint32_t, 16>& colours) {
    PixelPairs pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::uint32_t pair[2] = {colours[i], colours[i]};
        std::memcpy(&pairs[i], pair, sizeof pair);
    }
    return pairs;
}

// Columns `first` to `last` of a source row as 4-byte pixels at twice their width: each source pixel one
// 8-byte store of its two pixels.
void scale_row_2x(const std::uint8_t* source, int first, int last, const PixelPairs& pairs, std::uint8_t* out) {
    for (int x = first; x <= last; ++x, out += 8) std::memcpy(out, &pairs[source[x] & 15], 8);
}

// The same at any whole factor `s`.
void scale_row_32(const std::uint8_t* source, int first, int last, int s, const std::array<std::uint32_t, 16>& colours,
                  std::uint8_t* out) {
    const std::size_t block = static_cast<std::size_t>(s) * 4;
    for (int x = first; x <= last; ++x, out += block) {
        const std::uint32_t value = colours[source[x] & 15];
        for (int k = 0; k < s; ++k) std::memcpy(out + k * 4, &value, 4);
    }
}

ColumnSpan united(ColumnSpan a, ColumnSpan b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::max(a.right, b.right)};
}

}  // namespace

Placement place_picture(int width, int height) {
    Placement p;
    p.scale = std::max(1, std::min(width / kWidth, height / kHeight));
    const bool width_limits = width * kHeight <= height * kWidth;
    // The whole factor keeps to at least 4/5 of the limiting side (5 * scale >= 4 * fit).
    const bool whole = width < kWidth || height < kHeight ||
                       (width_limits ? 5 * p.scale * kWidth >= 4 * width : 5 * p.scale * kHeight >= 4 * height);
    if (whole) {
        p.width = kWidth * p.scale;
        p.height = kHeight * p.scale;
    } else {
        p.scale = 0;
        p.width = width_limits ? width : height * kWidth / kHeight;
        p.height = width_limits ? width * kHeight / kWidth : height;
    }
    p.left = (width - p.width) / 2;
    p.top = (height - p.height) / 2;
    return p;
}

const std::vector<TargetRect>& PictureScaler::draw(const std::uint8_t* picture, const RowSpans& spans,
                                                   const std::array<std::uint32_t, 16>& colours,
                                                   const PixelTarget& target) {
    rects_.clear();
    if (target.bytes_per_pixel < 1 || target.bytes_per_pixel > 4 || target.width <= 0 || target.height <= 0)
        return rects_;
    const Placement p = place_picture(target.width, target.height);
    if (p.scale > 0) draw_whole(picture, spans, colours, target, p);
    else draw_fitted(picture, spans, colours, target, p);
    return rects_;
}

void PictureScaler::add_rect(int left, int top, int right, int bottom) {
    if (!rects_.empty()) {
        TargetRect& last = rects_.back();
        if (last.y + last.h == top) {
            const int x0 = std::min(last.x, left), x1 = std::max(last.x + last.w - 1, right);
            last = {x0, last.y, x1 - x0 + 1, bottom - last.y + 1};
            return;
        }
    }
    rects_.push_back({left, top, right - left + 1, bottom - top + 1});
}

void PictureScaler::draw_whole(const std::uint8_t* picture, const RowSpans& spans,
                               const std::array<std::uint32_t, 16>& colours, const PixelTarget& target,
                               const Placement& p) {
    const int s = p.scale, bytes = target.bytes_per_pixel;
    line_.resize(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(s) * static_cast<std::size_t>(bytes));
    const PixelPairs pairs = pixel_pairs(colours);
    for (int y = 0; y < kHeight; ++y) {
        const ColumnSpan span = spans[static_cast<std::size_t>(y)];
        if (span.empty()) continue;
        const int first = std::max(span.left, 0), last = std::min(span.right, kWidth - 1);
        // The span's blocks, clipped to a window narrower than the picture.
        const int x0 = std::max(0, p.left + first * s), x1 = std::min(target.width - 1, p.left + (last + 1) * s - 1);
        const int y0 = std::max(0, p.top + y * s), y1 = std::min(target.height - 1, p.top + (y + 1) * s - 1);
        if (x0 > x1 || y0 > y1) continue;
        const std::uint8_t* source = picture + static_cast<std::size_t>(y) * kWidth;
        std::uint8_t* const top = target.pixels + static_cast<std::ptrdiff_t>(y0) * target.pitch + x0 * bytes;
        const std::size_t length = static_cast<std::size_t>(x1 - x0 + 1) * static_cast<std::size_t>(bytes);
        if (bytes == 4 && x0 == p.left + first * s && x1 == p.left + (last + 1) * s - 1) {
            // The usual window: the span's first row of blocks straight into the target.
            if (s == 2) scale_row_2x(source, first, last, pairs, top);
            else scale_row_32(source, first, last, s, colours, top);
        } else {
            std::uint8_t* out = line_.data();
            for (int x = first; x <= last; ++x) {
                const std::uint32_t value = colours[source[x] & 15];
                for (int k = 0; k < s; ++k, out += bytes) store(out, value, bytes);
            }
            const std::size_t skip =
                static_cast<std::size_t>(x0 - (p.left + first * s)) * static_cast<std::size_t>(bytes);
            std::memcpy(top, line_.data() + skip, length);
        }
        for (int dy = y0 + 1; dy <= y1; ++dy)
            std::memcpy(target.pixels + static_cast<std::ptrdiff_t>(dy) * target.pitch + x0 * bytes, top, length);
        add_rect(x0, y0, x1, y1);
    }
}

// Sharp bilinear: conceptually the picture is scaled up by the next whole factor and then down to fit by
// area averaging. Since the blocks of the first step are flat, that is the same as averaging the source
// pixels each output pixel covers, and as the output is larger than the source, each output pixel
// covers at most two source pixels along each axis: every source pixel stays a flat block with at most
// one blended row and column at its edges.
void PictureScaler::draw_fitted(const std::uint8_t* picture, const RowSpans& spans,
                                const std::array<std::uint32_t, 16>& colours, const PixelTarget& target,
                                const Placement& p) {
    const int bytes = target.bytes_per_pixel;
    upper_.resize(static_cast<std::size_t>(p.width));
    lower_.resize(static_cast<std::size_t>(p.width));
    // Each output column's cover depends only on the fitted width: worked out once for each width.
    if (across_.size() != static_cast<std::size_t>(p.width)) {
        across_.resize(static_cast<std::size_t>(p.width));
        for (int x = 0; x < p.width; ++x) across_[static_cast<std::size_t>(x)] = cover(x, kWidth, p.width);
    }
    auto fit_across = [&](std::vector<std::uint32_t>& out, int row, int from, int to) {
        const std::uint8_t* source = picture + static_cast<std::size_t>(row) * kWidth;
        for (int x = from; x <= to; ++x) {
            const FitCover c = across_[static_cast<std::size_t>(x)];
            const std::uint32_t a = colours[source[c.first] & 15];
            const std::uint32_t b = c.weight < kWhole ? colours[source[c.first + 1] & 15] : a;
            out[static_cast<std::size_t>(x)] = blend(a, b, c.weight, target.channel_masks);
        }
    };
    for (int y = 0; y < p.height; ++y) {
        const int dy = p.top + y;
        if (dy < 0 || dy >= target.height) continue;
        const FitCover down = cover(y, kHeight, p.height);
        const bool two_rows = down.weight < kWhole;
        ColumnSpan span = spans[static_cast<std::size_t>(down.first)];
        if (two_rows) span = united(span, spans[static_cast<std::size_t>(down.first + 1)]);
        if (span.empty()) continue;
        const int first = std::max(span.left, 0), last = std::min(span.right, kWidth - 1);
        // The output columns that cover any of the span's source columns.
        const int from = std::max(0, first * p.width / kWidth);
        const int to = std::min(p.width - 1, ((last + 1) * p.width + kWidth - 1) / kWidth - 1);
        fit_across(upper_, down.first, from, to);
        if (two_rows) fit_across(lower_, down.first + 1, from, to);
        std::uint8_t* out = target.pixels + static_cast<std::ptrdiff_t>(dy) * target.pitch + (p.left + from) * bytes;
        for (int x = from; x <= to; ++x, out += bytes) {
            const std::uint32_t a = upper_[static_cast<std::size_t>(x)];
            store(out, two_rows ? blend(a, lower_[static_cast<std::size_t>(x)], down.weight, target.channel_masks) : a,
                  bytes);
        }
        add_rect(p.left + from, dy, p.left + to, dy);
    }
}

}  // namespace vk
