// The window's icon: the show's own flying saucer on a transparent ground. The picture comes in as data,
// made at build time by tools/make_icons from the show's figure, so the window program draws no figure.
#pragma once

#include <cstdint>
#include <vector>

namespace vk {

inline constexpr int kWindowIconSide = 64;
// Row by row, 0xAARRGGBB; the black around the saucer transparent. Defined in the generated source.
extern const std::uint32_t kWindowIconArgb[kWindowIconSide * kWindowIconSide];

struct Icon {
    int size = 0;                     // width and height, in pixels
    std::vector<std::uint32_t> argb;  // row by row, 0xAARRGGBB
};

Icon saucer_icon();

}  // namespace vk
