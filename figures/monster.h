// The title's monster: a head shaded in rings from colour 15 at the centre to 0 at the rim, two large
// black eyes, a tiny nose with two nostrils, a wide flat mouth. Centre (x, y), size factor s.
#pragma once

#include "platform/platform.h"

namespace vk {

void draw_monster(Platform& io, float x, float y, float s);
void draw_monster_head(Platform& io, float x, float y, float s);
void draw_monster_face(Platform& io, float x, float y, float s);
void fill_monster_face(Platform& io, float x, float y, float s);

// The colour of each head ring, from the running single-precision shade; entry 0 is unused.
std::array<std::int16_t, 50> monster_ring_colours();

}  // namespace vk
