// The state that outlives a scene. There is exactly one, made by run_show and handed to the routines
// that share it; everything else belongs to the routine that uses it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

namespace vk {

enum class FlightMode : std::int16_t { Cruise = 0, Approach = 1 };

inline constexpr int kStarCount = 200;  // entries 1..200 of the star arrays; entry 0 is never used

struct ShowState {
    ShowState();

    float saucer_size = 0;
    float saucer_x = 0;
    float saucer_y = 0;
    std::int16_t pulsing = 0;
    float drawn_size = 0;  // the size at which the saucer was last drawn in full
    FlightMode flight_mode = FlightMode::Cruise;
    float path_phase = 0;
    float wobble_phase = 0;
    ImageBuffer saucer_image;      // the saucer alone on black, 25 x 20
    ImageBuffer background_image;  // the 25 x 20 rectangle under the latest saucer frame
    std::array<float, kStarCount + 1> star_x{};
    std::array<float, kStarCount + 1> star_y{};
    std::array<std::int16_t, kStarCount + 1> star_colour{};
};

}  // namespace vk
