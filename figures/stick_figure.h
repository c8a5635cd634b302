// A small stick figure, drawn from its head point (x, y) downward; pose 1 spreads the limbs, any other
// pose draws them close. It covers x - 3 to x + 3 and y - 1 to y + 10.
#pragma once

#include "platform/platform.h"

namespace vk {

void draw_stick_figure(Platform& io, float x, float y, std::int16_t colour, float pose);

}  // namespace vk
