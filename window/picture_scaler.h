// Turning the show's 640 x 480 attributes into a window's pixels: through the palette, centred between
// black bars, each pixel a whole-factor block; or, where the largest whole factor would leave the
// picture much smaller than the window, fitted to it by a "sharp bilinear" scale. Kept apart from SDL so
// it can be checked pixel by pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/colour_8bit.h"
#include "platform/screen.h"

namespace vk {

// Where the picture lies in a window of `width` x `height`, and how it is scaled. The largest whole
// factor that fits (at least 1) is kept while it fills at least 80 % of the limiting side; below that
// the picture is fitted to that side, keeping its 4:3 shape (`scale` 0). `left` and `top` are negative
// when the window is smaller than the picture at 1x.
struct Placement {
    int scale = 1;  // the whole factor, or 0 for a sharp fit
    int left = 0, top = 0;
    int width = Screen::kWidth, height = Screen::kHeight;  // the picture's size in the window
    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement place_picture(int width, int height);

// A window's pixel memory: `bytes_per_pixel` 1 to 4, rows `pitch` bytes apart. `channel_masks` are the
// bits of each colour channel (red, green, blue, alpha; 0 for none) in a pixel value, for blending.
struct PixelTarget {
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0, bytes_per_pixel = 4;
    ChannelMasks channel_masks = {0xFF0000, 0xFF00, 0xFF, 0};
};

// The columns of each picture row that are to be drawn (the screen's change spans, or whole rows).
using RowSpans = std::array<ColumnSpan, Screen::kHeight>;

// A rectangle of the target, in its pixels.
struct TargetRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const TargetRect&, const TargetRect&) = default;
};

// One output pixel of a sharp fit along one axis: the first source pixel it covers, and that pixel's
// share of it out of kWhole (the rest is the next source pixel's).
struct FitCover {
    static constexpr int kWhole = 4096;  // a blend weight that takes all of the first colour
    int first = 0;
    int weight = kWhole;
};

class PictureScaler {
public:
    // Writes what `spans` marks of `picture` (640 x 480 attributes, row by row) into `target`, each
    // attribute as `colours[attribute & 15]` (a pixel value in the target's format), and returns the
    // rectangles of the target it wrote: one per run of rows, as wide as the run's widest span. Only
    // pixels those spans reach are written (in a sharp fit that includes the blended edge next to a
    // span); the bars and the rest are left as they are.
    const std::vector<TargetRect>& draw(const std::uint8_t* picture, const RowSpans& spans,
                                        const std::array<std::uint32_t, 16>& colours, const PixelTarget& target);

private:
    void draw_whole(const std::uint8_t* picture, const RowSpans& spans, const std::array<std::uint32_t, 16>& colours,
                    const PixelTarget& target, const Placement& p);
    void draw_fitted(const std::uint8_t* picture, const RowSpans& spans, const std::array<std::uint32_t, 16>& colours,
                     const PixelTarget& target, const Placement& p);
    void add_rect(int left, int top, int right, int bottom);  // both ends included, in target pixels

    std::vector<std::uint8_t> line_;  // one scaled row in the target's format
    std::vector<std::uint32_t> upper_, lower_;  // a sharp fit's two source rows, fitted across
    std::vector<FitCover> across_;               // a sharp fit's cover of each output column, for its width
    std::vector<TargetRect> rects_;
};

}  // namespace vk
