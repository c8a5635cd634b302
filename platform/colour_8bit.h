// The one conversion of the palette's 6-bit components to the 8 bits of a window, a picture or a video,
// and the one packing of such a colour into a pixel value of a given format.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "platform/screen.h"

namespace vk {

// An 8-bit colour component from a 6-bit one: round(v * 255 / 63).
inline std::uint8_t component_8bit(std::uint8_t six_bit) {
    // v * 255 / 63 never falls on a half, so adding half the divisor rounds it to nearest.
    return static_cast<std::uint8_t>((std::min<int>(six_bit, 63) * 255 + 31) / 63);
}

// The bits of each channel in a pixel value: red, green, blue and alpha (0 for none).
using ChannelMasks = std::array<std::uint32_t, 4>;
inline constexpr ChannelMasks kArgbMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};  // 0xAARRGGBB

// A palette colour as an opaque pixel value with these channels, as SDL_MapRGB makes it: each 8-bit
// component cut to its channel's width, and every alpha bit set.
inline std::uint32_t pixel_value(Rgb6 colour, const ChannelMasks& masks) {
    const auto channel = [](std::uint32_t mask, std::uint8_t value) -> std::uint32_t {
        if (mask == 0) return 0;
        const int bits = std::min(std::popcount(mask), 8);
        return (static_cast<std::uint32_t>(value) >> (8 - bits)) << std::countr_zero(mask);
    };
    return channel(masks[0], component_8bit(colour.red)) | channel(masks[1], component_8bit(colour.green)) |
           channel(masks[2], component_8bit(colour.blue)) | masks[3];
}

}  // namespace vk
