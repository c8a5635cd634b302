/*
 * Scales each marked row once into `line_` and copies that line to the window as many times as the
 * scale asks, so the palette lookup is not repeated for the copies. place_picture settles scale
 * and corner, and draw_rows clips the copies to the window on all four sides.
 */
#include "platform/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vk {

namespace {
constexpr int kWidth = Screen::kWidth;
constexpr int kHeight = Screen::kHeight;
}  // namespace

Placement place_picture(int width, int height) {
    Placement p;
    // For 1920 x 1080 the factors are 3 and 2, so the scale is 2 and the corner (320, 60). A
    // window under 640 x 480 would give 0, which the lower bound lifts to 1.
    p.scale = std::max(1, std::min(width / kWidth, height / kHeight));
    p.left = (width - kWidth * p.scale) / 2;
    p.top = (height - kHeight * p.scale) / 2;
    return p;
}

void PictureScaler::draw_rows(const std::uint8_t* picture, const std::bitset<kHeight>& rows,
                              const std::array<std::uint32_t, 16>& colours, const PixelTarget& target) {
    const Placement p = place_picture(target.width, target.height);
    const int bytes = target.bytes_per_pixel;
    const int skip = std::max(0, -p.left);  // scaled columns left of a window narrower than the picture
    // In a window 500 wide, `left` is -70: 70 columns are skipped and min(500, 570) - 0 = 500 are
    // copied.
    const int visible = std::min(target.width, p.left + kWidth * p.scale) - std::max(0, p.left);
    // Must come before scaling: `cell` in scale_row holds four bytes, and a negative `visible`
    // would turn into a huge copy length.
    if (visible <= 0 || bytes < 1 || bytes > 4) return;
    line_.resize(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(p.scale) * static_cast<std::size_t>(bytes));
    for (int y = 0; y < kHeight; ++y) {
        if (!rows[static_cast<std::size_t>(y)]) continue;
        scale_row(picture + static_cast<std::size_t>(y) * kWidth, colours, p.scale, bytes);
        for (int k = 0; k < p.scale; ++k) {
            const int dy = p.top + y * p.scale + k;
            // Rows above or below a window lower than the picture have no memory in the target.
            if (dy < 0 || dy >= target.height) continue;
            std::memcpy(target.pixels + static_cast<std::ptrdiff_t>(dy) * target.pitch + std::max(0, p.left) * bytes,
                        line_.data() + static_cast<std::size_t>(skip) * static_cast<std::size_t>(bytes),
                        static_cast<std::size_t>(visible) * static_cast<std::size_t>(bytes));
        }
    }
}

void PictureScaler::scale_row(const std::uint8_t* source, const std::array<std::uint32_t, 16>& colours, int scale,
                              int bytes) {
    std::uint8_t* out = line_.data();
    if (bytes == 4) {
        for (int x = 0; x < kWidth; ++x) {
            // The mask keeps any attribute byte inside the 16 colours.
            const std::uint32_t value = colours[source[x] & 15];
            for (int k = 0; k < scale; ++k, out += 4) std::memcpy(out, &value, 4);
        }
        return;
    }
    for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t value = colours[source[x] & 15];
        // The pixel's bytes as they lie in memory: the value's low bytes on a little-endian machine,
        // and for three bytes a pixel the order SDL itself writes.
        std::uint8_t cell[4];
        // The low bytes come first here, so copying all four serves 1, 2 and 3 bytes a pixel
        // alike; the loop below takes only the first `bytes`.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(cell, &value, 4);
        } else if (bytes == 3) {
            cell[0] = static_cast<std::uint8_t>(value >> 16);
            cell[1] = static_cast<std::uint8_t>(value >> 8);
            cell[2] = static_cast<std::uint8_t>(value);
        } else {
            const auto narrow16 = static_cast<std::uint16_t>(value);
            const auto narrow8 = static_cast<std::uint8_t>(value);
            if (bytes == 2) std::memcpy(cell, &narrow16, 2);
            else cell[0] = narrow8;
        }
        for (int k = 0; k < scale; ++k, out += bytes) std::memcpy(out, cell, static_cast<std::size_t>(bytes));
    }
}

}  // namespace vk
