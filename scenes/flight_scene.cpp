/*
 * Flies the saucer frame by frame, with ShowState carrying its position, size, phases and mode
 * between frames. Each pass draws first, then moves the saucer, then polls for a key, so a change
 * shows in the next frame. Escape only sets the mode; the next pass draws once more and hands over
 * to approach, whose own loop ends the scene.
 */
#include <cmath>
#include <string>

#include "figures/saucer.h"
#include "show/key_rules.h"
#include "platform/show_math.h"
#include "scenes/scenes.h"

namespace vk {

namespace {
constexpr float kPathCentreX = 300, kPathAmplitudeX = 250;
constexpr float kPathStep = 0.01f, kPhaseWrap = 6.28f;
constexpr float kWobbleStep = 0.01f;
constexpr float kPathCentreY = 150, kPathAmplitudeY = 70;
constexpr float kApproachSizeOffset = 0.9f;

// An axis exactly on target stays put; one 0.4 short steps to 0.6 past and back, still inside the
// landing box while the other catches up.
float sign(float v) { return v < 0 ? -1.0f : v > 0 ? 1.0f : 0.0f; }

bool in_landing_box(const ShowState& show) {
    return std::fabs(show.saucer_x - kLandingX) < 5 && show.saucer_y > kLandingY - 10 && show.saucer_y < kLandingY + 10;
}

void cruise_step(Platform& io, ShowState& show) {
    show.saucer_x = kPathAmplitudeX * show_cos(show.path_phase) + kPathCentreX;
    show.path_phase = show.path_phase + kPathStep;
    if (show.path_phase > kPhaseWrap) show.path_phase = 0;
    show.wobble_phase = show.wobble_phase + kWobbleStep * io.random_unit();
    if (show.wobble_phase > kPhaseWrap) show.wobble_phase = 0;
    // Mixes the new saucer_x with the previous frame's saucer_y, so x must be set first; the
    // result stays within 80 to 220.
    show.saucer_y =
        kPathAmplitudeY * show_cos(show.saucer_x / 50 + show.saucer_y / 200 + show.wobble_phase) + kPathCentreY;
}

// One pixel a frame in x and y towards the landing spot, the size still pulsing; keys are not read.
void approach(Platform& io, ShowState& show) {
    do {
        show.saucer_size = 2 * show_cos(show.saucer_x / 20 + kApproachSizeOffset + show.saucer_y / 20) + 3;
        draw_saucer_frame(io, show, show.saucer_x, show.saucer_y, show.saucer_size, show.drawn_size);
        show.saucer_x = show.saucer_x + sign(kLandingX - show.saucer_x);
        show.saucer_y = show.saucer_y + sign(kLandingY - show.saucer_y);
    } while (!in_landing_box(show));
}
}  // namespace

void run_flight_scene(Platform& io, ShowState& show) {
    for (;;) {
        draw_saucer_frame(io, show, show.saucer_x, show.saucer_y, show.saucer_size, show.drawn_size);
        if (show.flight_mode == FlightMode::Cruise) cruise_step(io, show);
        if (show.flight_mode == FlightMode::Approach) {
            approach(io, show);
            return;
        }
        // Swings between 1 and 5; when pulsing stops, the size keeps its last value.
        if (show.pulsing == 1) show.saucer_size = 2 * show_cos(show.saucer_x / 20 + show.saucer_y / 20) + 3;

        const std::string key = io.poll_key();
        if (key == keys::kRightArrow) {
            show.pulsing = 1;
        } else if (key == keys::kLeftArrow) {
            show.pulsing = 0;
        } else if (key == keys::kEscape) {
            show.flight_mode = FlightMode::Approach;
        } else if (key == keys::kQuestion) {
            show_credit(io);
        } else if (key == keys::kLand) {
            // Ends the scene without an approach, the saucer left where the last step put it.
            return;
        }
    }
}

}  // namespace vk
