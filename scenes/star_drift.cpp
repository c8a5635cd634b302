#include "figures/saucer.h"
#include "scenes/scenes.h"

namespace vk {

namespace {
constexpr float kGoneY = -10;
}  // namespace

void run_star_drift(Platform& io, ShowState& show) {
    // The saucer vanishes: the landed saucer's frame rectangle gets its background back.
    const SaucerFrame landed = saucer_frame(kLandingX, kLandingY);
    io.put_image(landed.left, landed.top, show.background_image, PutMode::Pset);

    std::int16_t stars_removed = 0;
    while (stars_removed < kStarCount) {
        for (std::int16_t i = 1; i <= kStarCount - stars_removed; ++i) {
            io.set_pixel(show.star_x[i], show.star_y[i], 0);
            show.star_y[i] = show.star_y[i] - 1;
            io.set_pixel(show.star_x[i], show.star_y[i], show.star_colour[i]);
            if (show.star_y[i] < kGoneY) {
                // The last star still in the sky takes this entry; it keeps this entry's colour.
                const int last = kStarCount - stars_removed;
                show.star_y[i] = show.star_y[last];
                show.star_x[i] = show.star_x[last];
                ++stars_removed;
            }
        }
    }
}

}  // namespace vk
