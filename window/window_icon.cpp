#include "window/window_icon.h"

#include <algorithm>

#include "figures/saucer.h"
#include "platform/headless_host.h"
#include "window/picture_scaler.h"

namespace vk {

namespace {
constexpr int kIconSize = 64;
constexpr float kSaucerSize = 12;  // 58 pixels wide
}  // namespace

Icon saucer_icon() {
    HeadlessHost host;  // a virtual clock: the saucer's silent pause costs nothing
    Platform io(host, 0.5f);  // always the same lights
    io.set_screen_mode();
    const float cx = 320, cy = 240;
    draw_saucer(io, cx, cy, kSaucerSize);
    const Screen& screen = io.screen();
    // The saucer's bounding box, centred in the icon.
    const Rect drawn = drawn_bounds(screen);
    const int left = drawn.left, right = drawn.right, top = drawn.top, bottom = drawn.bottom;
    Icon icon{kIconSize, std::vector<std::uint32_t>(static_cast<std::size_t>(kIconSize) * kIconSize, 0)};
    if (right < left) return icon;
    const int x0 = (left + right + 1) / 2 - kIconSize / 2, y0 = (top + bottom + 1) / 2 - kIconSize / 2;
    const Palette& palette = screen.palette();
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const int sx = x0 + x, sy = y0 + y;
            if (sx < 0 || sx >= Screen::kWidth || sy < 0 || sy >= Screen::kHeight) continue;
            const int attribute = screen.at(sx, sy);
            if (attribute == 0) continue;
            const Rgb6 c = palette[static_cast<std::size_t>(attribute)];
            icon.argb[static_cast<std::size_t>(y) * kIconSize + x] = 0xFF000000u | std::uint32_t{component_8bit(c.red)} << 16 |
                                                                     std::uint32_t{component_8bit(c.green)} << 8 |
                                                                     component_8bit(c.blue);
        }
    }
    // A dark outline two pixels wide, as the installed icons have, so the white dome holds on a light
    // title bar or panel.
    constexpr std::uint32_t kOutline = 0xFF181820u;
    const std::vector<std::uint32_t> figure = icon.argb;
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kIconSize && y < kIconSize && figure[static_cast<std::size_t>(y) * kIconSize + x] != 0;
    };
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            if (opaque(x, y)) continue;
            bool touches = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) touches = touches || (dx * dx + dy * dy <= 5 && opaque(x + dx, y + dy));
            if (touches) icon.argb[static_cast<std::size_t>(y) * kIconSize + x] = kOutline;
        }
    }
    return icon;
}

}  // namespace vk
