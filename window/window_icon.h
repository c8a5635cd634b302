// The window's icon: the show's own flying saucer, drawn by the show's figure on a screen of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace vk {

struct Icon {
    int size = 0;                      // width and height, in pixels
    std::vector<std::uint32_t> argb;   // row by row, 0xAARRGGBB; the black around the saucer transparent
};

Icon saucer_icon();

}  // namespace vk
