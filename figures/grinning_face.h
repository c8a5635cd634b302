// A small grinning face in outline: round head, slit eyes, a grin split into teeth by five bars. The head
// is centred at (x + 21, y + 16) with radius 10.
#pragma once

#include "platform/platform.h"

namespace vk {

void draw_grinning_face(Platform& io, float x, float y, std::int16_t colour);

}  // namespace vk
