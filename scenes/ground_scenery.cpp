#include <cmath>

#include "platform/show_math.h"
#include "scenes/scenes.h"

namespace vk {

namespace {
// k = floor(2.9 r) picks a star colour: 8 (dim), 7 (grey) or 15 (bright), about a third each.
std::int16_t star_colour_from(float r) {
    const int k = static_cast<int>(std::floor(2.9f * r));
    return k == 0 ? 8 : k == 1 ? 7 : 15;
}
}  // namespace

void draw_star_field(Platform& io, ShowState& show) {
    for (int i = 1; i <= kStarCount; ++i) {
        show.star_x[i] = 640 * io.random_unit();
        show.star_y[i] = 350 * io.random_unit();
        show.star_colour[i] = star_colour_from(io.random_unit());
        io.set_pixel(show.star_x[i], show.star_y[i], show.star_colour[i]);
    }
}

void draw_ground_scenery(Platform& io) {
    // A 10 x 10 tile of colours 6 and 8, drawn in the corner column by column and captured.
    ImageBuffer ground_tile;
    for (int x = 1; x <= 10; ++x) {
        for (int y = 1; y <= 10; ++y) {
            const auto t = static_cast<std::int16_t>(6 + 2 * std::floor(2 * io.random_unit()));
            io.set_pixel(static_cast<float>(x), static_cast<float>(y), t);
        }
    }
    io.capture_image(1, 1, 10, 10, ground_tile);

    // Columns of overlapping blocks whose tops follow one period of a cosine: a hill in the middle. Each
    // block is one colour combined with the tile by And, which leaves a speckle of 6 and 8 on black.
    const float s = 4 + 3 * io.random_unit();
    for (float x = 1; x <= 628; x = x + s) {
        const float h = 15 * io.random_unit() + 70 * show_cos(x / 100) - 10;
        const float w = 6 + 3 * io.random_unit();
        for (float y = h + 360; y <= 460; y = y + w) {
            const auto b = static_cast<std::int16_t>(std::nearbyint(7 + io.random_unit()));
            io.fill_box(x, y, x + 9, y + 9, b);
            io.put_image(x, y, ground_tile, PutMode::And);
        }
    }

    io.fill_box(1, 1, 10, 10, 0);  // wipe the tile's pattern from the corner

    // Extra stars, only on black sky, and only in about half the shows.
    const float star_gate = 3 * io.random_unit();
    for (int i = 1; i <= 200; ++i) {
        const float x = 640 * io.random_unit();
        const float y = 400 * io.random_unit();
        const std::int16_t m = star_colour_from(io.random_unit());
        const bool dark = io.point_colour(x, y) == 0;
        const bool dark_right_up = io.point_colour(x + 2, y - 1) == 0;
        const bool dark_right_down = io.point_colour(x + 1, y + 2) == 0;
        if (dark && dark_right_up && dark_right_down && star_gate > 1.5f) io.set_pixel(x, y, m);
    }

    // The curtain rises: default colours, with 6 a very dark warm grey.
    io.reset_palette();
    io.set_palette_entry(6, 10 * 65536 + 11 * 256 + 12);
}

}  // namespace vk
