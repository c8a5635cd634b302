#include "figures/monster.h"

#include <cmath>

namespace vk {

namespace {
constexpr float kHeadAspect = 1.1f;
constexpr float kEyeAspect = 0.9f;
constexpr float kMouthAspect = 0.1f;

// The previous ring is drawn again around these neighbouring centres, so no pixel between two rings
// stays unpainted.
constexpr std::array<std::array<float, 2>, 8> kNeighbours = {
    {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}}};
}  // namespace

std::array<std::int16_t, 50> monster_ring_colours() {
    std::array<std::int16_t, 50> colours{};
    float shade = 0;
    std::size_t ring = 1;
    for (float r = 1; r <= 49; r = r + 1, ++ring) {
        shade = shade + 0.3f;  // a running sum, not 0.3 * r: ring 15 must come out as 10
        colours[ring] = static_cast<std::int16_t>(std::nearbyint(15 - shade));
    }
    return colours;
}

void draw_monster_head(Platform& io, float x, float y, float s) {
    const auto ring_colours = monster_ring_colours();
    std::size_t ring = 1;
    for (float r = 1; r <= 49; r = r + 1, ++ring) {
        const std::int16_t k = ring_colours[ring];
        io.draw_ellipse(x, y, r * s, k, kHeadAspect);
        for (const auto& [dx, dy] : kNeighbours) io.draw_ellipse(x + dx, y + dy, (r - 1) * s, k, kHeadAspect);
    }
}

void draw_monster_face(Platform& io, float x, float y, float s) {
    io.draw_ellipse(x, y, 2 * s, 14, kHeadAspect);                    // nose
    io.flood_fill(x, y, 14);
    io.draw_ellipse(x - 5 * s, y + 5 * s, 2 * s, 0);                  // left nostril
    io.draw_ellipse(x + 20 * s, y - 20 * s, 15 * s, 0, kEyeAspect);   // right eye
    io.draw_ellipse(x - 20 * s, y - 20 * s, 15 * s, 0, kEyeAspect);   // left eye
    io.draw_ellipse(x + 5 * s, y + 5 * s, 2 * s, 0);                  // right nostril
    io.draw_ellipse(x, y + 25 * s, 20 * s, 0, kMouthAspect);          // mouth
}

void fill_monster_face(Platform& io, float x, float y, float s) {
    io.flood_fill(x - 20 * s, y - 20 * s, 0);  // left eye
    io.flood_fill(x + 20 * s, y - 20 * s, 0);  // right eye
    io.flood_fill(x, y + 25 * s, 0);           // mouth
    io.flood_fill(x - 5 * s, y + 5 * s, 0);    // left nostril
    io.flood_fill(x + 5 * s, y + 5 * s, 0);    // right nostril
}

void draw_monster(Platform& io, float x, float y, float s) {
    draw_monster_head(io, x, y, s);
    draw_monster_face(io, x, y, s);
    fill_monster_face(io, x, y, s);
    io.set_pixel(x - 20 * s, y - 20 * s, 1);                        // left pupil
    io.set_pixel(x + 20 * s, y - 20 * s, 1);                        // right pupil
    io.draw_ellipse(x, y + 25 * s, 21 * s, 3, kMouthAspect);        // the mouth's rim
    io.draw_ellipse(x + 20 * s, y - 20 * s, 15 * s, 4, kEyeAspect);  // right eye's rim over its black outline
    io.draw_ellipse(x - 20 * s, y - 20 * s, 15 * s, 4, kEyeAspect);  // left eye's rim
}

}  // namespace vk
