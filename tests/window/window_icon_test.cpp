// The window's icon is the show's saucer on a transparent ground.
#include "window/window_icon.h"

#include <gtest/gtest.h>

#include <set>

namespace vk {
namespace {

TEST(WindowIcon, TheSaucerInItsColoursOnTransparency) {
    const Icon icon = saucer_icon();
    ASSERT_EQ(icon.size, 64);
    ASSERT_EQ(icon.argb.size(), 64u * 64u);
    std::set<std::uint32_t> colours;
    int opaque = 0, left = 64, right = -1;
    for (int y = 0; y < icon.size; ++y) {
        for (int x = 0; x < icon.size; ++x) {
            const std::uint32_t p = icon.argb[static_cast<std::size_t>(y) * 64 + x];
            if (p == 0) continue;
            ASSERT_EQ(p >> 24, 0xFFu) << "pixel " << x << "," << y << " is neither opaque nor clear";
            ++opaque;
            colours.insert(p);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // The corners are the ground around the saucer.
    for (const std::size_t corner : {0u, 63u, 63u * 64u, 64u * 64u - 1u}) EXPECT_EQ(icon.argb[corner], 0u);
    EXPECT_TRUE(colours.count(0xFFFF5555u)) << "no light red body";
    EXPECT_TRUE(colours.count(0xFFFFFFFFu)) << "no white dome";
    EXPECT_GE(colours.size(), 4u) << "no lights of other colours";
    EXPECT_GT(opaque, 600);
    // Wide and centred: the body spans most of the icon, as far from either side.
    EXPECT_GE(right - left + 1, 50);
    EXPECT_LE(std::abs(left - (63 - right)), 1);
}

// The white dome must hold on a white title bar: no light pixel of the figure meets the transparent
// ground, a dark outline lies between them all round.
TEST(WindowIcon, ADarkOutlineKeepsTheFigureApartFromAnyBackground) {
    const Icon icon = saucer_icon();
    const auto at = [&](int x, int y) -> std::uint32_t {
        if (x < 0 || y < 0 || x >= icon.size || y >= icon.size) return 0;
        return icon.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.size) + static_cast<std::size_t>(x)];
    };
    const auto brightness = [](std::uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
    int edge = 0;
    for (int y = 0; y < icon.size; ++y) {
        for (int x = 0; x < icon.size; ++x) {
            const std::uint32_t p = at(x, y);
            if (p == 0) continue;
            const bool on_ground = at(x - 1, y) == 0 || at(x + 1, y) == 0 || at(x, y - 1) == 0 || at(x, y + 1) == 0;
            if (!on_ground) continue;
            ++edge;
            EXPECT_LT(brightness(p), 3 * 64u) << "pixel " << x << "," << y << " meets the ground without an outline";
        }
    }
    EXPECT_GT(edge, 100);
}

}  // namespace
}  // namespace vk
