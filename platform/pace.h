// What drawing costs in the show's time. On today's machines the show would flash past, so every
// drawing, text and palette call advances the show's clock by a fixed cost per call and per pixel; the
// window host then sleeps to keep real time in step, and the headless host just counts. These constants
// set the pace of every scene.
#pragma once

#include "platform/clock.h"

namespace vk::pace {

inline constexpr Nanos kCall = 60'000;          // any drawing, text or palette call
inline constexpr Nanos kPlottedPixel = 6'000;   // a pixel of a point, line, outline or fill
inline constexpr Nanos kCopiedPixel = 200;      // a pixel of a block: clear, box, capture, put, text cell

constexpr Nanos plotted(int pixels) { return kCall + pixels * kPlottedPixel; }
constexpr Nanos copied(int pixels) { return kCall + pixels * kCopiedPixel; }

}  // namespace vk::pace
