/*
 * Draws the figure as a small ellipse and five lines from one vertical axis; the pose moves only
 * the limb ends.
 */
#include "figures/stick_figure.h"

namespace vk {

void draw_stick_figure(Platform& io, float x, float y, std::int16_t colour, float pose) {
    const bool spread = pose == 1;
    io.draw_ellipse(x, y, 1, colour);                                          // head
    io.draw_line(x, y, x, y + 5, colour);                                      // body
    io.draw_line(x, y + 5, x + (spread ? 3 : 1), y + 10, colour);              // right leg
    io.draw_line(x, y + 5, x - (spread ? 3 : 1), y + 10, colour);              // left leg
    // From (100, 50) the hand ends at (103, 54) when spread, at (101, 55) otherwise.
    io.draw_line(x, y + 2, x + (spread ? 3 : 1), y + (spread ? 4 : 5), colour);  // right arm
    io.draw_line(x, y + 2, x - (spread ? 3 : 1), y + (spread ? 4 : 5), colour);  // left arm
}

}  // namespace vk
