// The one conversion of the palette's 6-bit components to the 8 bits of a window, a picture or a video.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vk {

// An 8-bit colour component from a 6-bit one: round(v * 255 / 63).
inline std::uint8_t component_8bit(std::uint8_t six_bit) {
    // v * 255 / 63 never falls on a half, so adding half the divisor rounds it to nearest.
    return static_cast<std::uint8_t>((std::min<int>(six_bit, 63) * 255 + 31) / 63);
}

}  // namespace vk
