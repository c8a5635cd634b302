#include "figures/saucer.h"

#include <algorithm>
#include <cmath>

#include "show/key_rules.h"

namespace vk {

namespace {
// How far the frame rectangle reaches from the saucer's centre.
constexpr float kFrameLeft = 12, kFrameRight = 12, kFrameTop = 12, kFrameBottom = 7;

std::int16_t random_colour(Platform& io) {
    return static_cast<std::int16_t>(std::nearbyint(14 * io.random_unit() + 1));
}
}  // namespace

// The rectangle is counted from the rounded centre, where the ellipses are drawn: rounding each corner on
// its own gives 19 or 21 rows at a y ending in .5 (ties go to the even row), and at an x near .5 x + 12
// can round down a column while the body still reaches the centre + 12. The light row runs to x + 12 in
// singles, which can round one column further than the body; the rectangle then takes that column too,
// so it is 25 columns wide, now and then 26.
SaucerFrame saucer_frame(float x, float y) {
    const float centre_x = std::nearbyint(x), centre_y = std::nearbyint(y);
    return {centre_x - kFrameLeft, centre_y - kFrameTop,
            std::max(centre_x + kFrameRight, std::nearbyint(x + kFrameRight)), centre_y + kFrameBottom};
}

void draw_light_row(Platform& io, float x, float y, float half_width) {
    for (float i = x - half_width; i <= x + half_width; i = i + 1) io.set_pixel(i, y, random_colour(io));
}

void draw_saucer(Platform& io, float x, float y, float s) {
    const float dome_y = y - s / 2;
    io.draw_ellipse(x, dome_y, 7 * s / 5, 15, 3.0f);   // dome, outer outline
    io.draw_ellipse(x, dome_y, 5 * s / 6, 15, 4.0f);   // dome, middle outline
    io.draw_ellipse(x, dome_y, s, 15, 5.0f);           // dome, inner outline
    io.draw_ellipse(x, y, 12 * s / 5, 12, 0.3f);       // body outline
    io.flood_fill(x, y, 12);                           // body; also covers the dome's lower part
    io.draw_ellipse(x, y, 12 * s / 5, 0, 0.1f);        // seam
    io.draw_ellipse(x, y, 12 * s / 5, 9, 0.3f);        // rim
    draw_light_row(io, x, y, light_half_width(s));
    silent_pause(io);
}

void draw_saucer_frame(Platform& io, ShowState& show, float x, float y, float s, float& drawn_size) {
    const auto [left, top, right, bottom] = saucer_frame(x, y);
    io.capture_image(left, top, right, bottom, show.background_image);
    if (s != drawn_size) {
        draw_saucer(io, x, y, s);
    } else {
        // Quick frame: the saucer of the latest frame, combined over the landscape.
        io.put_image(left, top, show.saucer_image, PutMode::Xor);
        silent_pause(io);
        draw_light_row(io, x, y, 11 * s / 5);  // seen in the next frame
    }
    // Xor with the background leaves the saucer alone on black; keep that, then restore the landscape.
    io.put_image(left, top, show.background_image, PutMode::Xor);
    io.capture_image(left, top, right, bottom, show.saucer_image);
    io.put_image(left, top, show.background_image, PutMode::Pset);
    drawn_size = s;
}

}  // namespace vk
