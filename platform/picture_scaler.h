// Turning the show's 640 x 480 attributes into a window's pixels: through the palette, each pixel a
// whole-factor block, centred with black bars. Kept apart from SDL so it can be checked pixel by pixel.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/colour_8bit.h"
#include "platform/screen.h"

namespace vk {

// Where the picture lies in a window of `width` x `height`: the largest whole scale that fits (at
// least 1), centred. `left` and `top` are negative when the window is smaller than the picture.
struct Placement {
    int scale = 1, left = 0, top = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement place_picture(int width, int height);

// A window's pixel memory: `bytes_per_pixel` 1 to 4, rows `pitch` bytes apart.
struct PixelTarget {
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0, bytes_per_pixel = 4;
};

class PictureScaler {
public:
    // Writes the rows of `picture` (640 x 480 attributes, row by row) marked in `rows` into `target`,
    // each attribute as `colours[attribute & 15]` (a pixel value in the target's format). Only the
    // pixels of those rows' blocks are written; the bars and the other rows are left as they are.
    void draw_rows(const std::uint8_t* picture, const std::bitset<Screen::kHeight>& rows,
                   const std::array<std::uint32_t, 16>& colours, const PixelTarget& target);

private:
    void scale_row(const std::uint8_t* source, const std::array<std::uint32_t, 16>& colours, int scale, int bytes);

    std::vector<std::uint8_t> line_;  // one scaled row in the target's format
};

}  // namespace vk
