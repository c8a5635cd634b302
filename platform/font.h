// The 8 x 16 glyphs of the printable ASCII characters, from the VGA console font, compiled in.
#pragma once

#include <array>
#include <cstdint>

namespace vk {

using Glyph = std::array<std::uint8_t, 16>;  // one byte a row, leftmost pixel in the top bit

inline constexpr int kPrintableCount = 95;  // ' ' to '~'
extern const std::array<Glyph, kPrintableCount> kPrintableGlyphs;

// The glyph of a character; anything outside printable ASCII is a blank cell.
inline const Glyph& glyph_for(char c) {
    static constexpr Glyph kBlank{};
    const int index = static_cast<unsigned char>(c) - ' ';
    return index >= 0 && index < kPrintableCount ? kPrintableGlyphs[static_cast<std::size_t>(index)] : kBlank;
}

}  // namespace vk
