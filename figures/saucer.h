// The flying saucer, drawn from its centre (x, y) and a size s; every dimension is a multiple of s.
#pragma once

#include "platform/platform.h"
#include "platform/screen.h"
#include "show/show_state.h"

namespace vk {

// The landing spot: the approach of the flight steers there, and the landed saucer stands there at its
// landed size through the beam, the closing scene and up to the star drift.
inline constexpr float kLandingX = 305, kLandingY = 150, kLandedSize = 5;

// The rectangle that holds the saucer centred at (x, y) at every size up to 5: 25 x 20 pixels from
// (x - 12, y - 12) to (x + 12, y + 7), counted from the rounded centre, now and then a column wider.
struct SaucerFrame {
    float left, top, right, bottom;
};
SaucerFrame saucer_frame(float x, float y);

// Half the length of the row of lights along the middle of the saucer drawn in full at size s.
inline constexpr float light_half_width(float s) { return 12 * s / 5; }

// The complete saucer straight onto the screen, with new lights, then a silent pause.
void draw_saucer(Platform& io, float x, float y, float s);

// One frame of the flight: shows the saucer over the landscape for one silent pause and takes it away
// again, leaving the screen exactly as it was. When s equals `drawn_size` the saucer is not drawn again
// but combined from the show's `saucer_image` (a quick frame); `drawn_size` becomes s. `saucer_image`
// keeps the saucer alone on black, `background_image` what lay under it, both for the whole run.
void draw_saucer_frame(Platform& io, ShowState& show, float x, float y, float s, float& drawn_size);

// The row of lights along the saucer's middle, from x - half_width to x + half_width on row y.
void draw_light_row(Platform& io, float x, float y, float half_width);

}  // namespace vk
