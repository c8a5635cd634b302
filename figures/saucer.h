// The flying saucer, drawn from its centre (x, y) and a size s; every dimension is a multiple of s.
#pragma once

#include "platform/platform.h"
#include "show/show_state.h"

namespace vk {

// The complete saucer straight onto the screen, with new lights, then a silent pause.
void draw_saucer(Platform& io, float x, float y, float s);

// One frame of the flight: shows the saucer over the landscape for one silent pause and takes it away
// again, leaving the screen exactly as it was. When s equals `drawn_size` the saucer is not drawn again
// but combined from `show.saucer_image` (a quick frame); `drawn_size` becomes s.
void draw_saucer_frame(Platform& io, ShowState& show, float x, float y, float s, float& drawn_size);

// The row of lights along the saucer's middle, from x - half_width to x + half_width on row y.
void draw_light_row(Platform& io, float x, float y, float half_width);

}  // namespace vk
