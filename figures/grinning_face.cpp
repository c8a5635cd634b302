#include "figures/grinning_face.h"

namespace vk {

namespace {
constexpr Arc kLip{4.0f, 5.4f};  // below the centre, from the lower left to the lower right
}

void draw_grinning_face(Platform& io, float x, float y, std::int16_t colour) {
    io.draw_ellipse(x + 21, y + 16, 10, colour);         // head
    io.draw_ellipse(x + 17, y + 12, 3, colour, 0.5f);    // left eye
    io.draw_ellipse(x + 25, y + 12, 3, colour, 0.5f);    // right eye
    io.draw_ellipse(x + 21, y + 10, 10, colour, kLip);   // upper lip
    io.draw_ellipse(x + 21, y + 14, 10, colour, kLip);   // lower lip
    // Teeth: bars across the band between the lips, each three one-pixel arcs stacked.
    for (float t = 0; t <= 1.4f; t = t + 0.3f) {
        const Arc bar{t + 4, t + 4.1f};
        io.draw_ellipse(x + 21, y + 11, 10, colour, bar);
        io.draw_ellipse(x + 21, y + 12, 10, colour, bar);
        io.draw_ellipse(x + 21, y + 13, 10, colour, bar);
    }
}

}  // namespace vk
