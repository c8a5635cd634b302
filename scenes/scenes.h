// The scenes of the show, each run once by run_show in this order.
#pragma once

#include <string>

#include "platform/platform.h"
#include "show/show_state.h"

namespace vk {

// Title: palette ramp, stars, band, grinning face, up to 150 monsters, title, swaying marquee.
void run_title_scene(Platform& io);
// Turns palette attributes 1..15 black, so what is drawn next stays out of sight.
void blank_palette(Platform& io);
// Moves `text` one place: left when direction is 1 (the first character wraps to the end), else right.
void rotate_text(std::string& text, std::int16_t direction);

// The 200 stored stars and the night landscape, drawn while the palette is black; the last step brings
// the palette back and the finished landscape comes into view at once.
void draw_star_field(Platform& io, ShowState& show);
void draw_ground_scenery(Platform& io);

// The saucer cruises until Escape sends it to its landing spot or "B" ends the flight.
void run_flight_scene(Platform& io, ShowState& show);

// A shimmering beam from the landed saucer down to the hill, until a key or more than 10 s.
void run_beam_scene(Platform& io);

// Twenty figures walk away under the saucer, then the part-two line.
void run_closing_scene(Platform& io);

// The saucer vanishes and the stored stars rise off the top of the screen.
void run_star_drift(Platform& io, ShowState& show);

}  // namespace vk
