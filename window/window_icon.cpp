/*
 * Wraps the generated icon pixels in an Icon.
 */
#include "window/window_icon.h"

#include <iterator>

namespace vk {

// Each call copies all 64 * 64 = 4096 pixels, so the caller owns them.
Icon saucer_icon() { return {kWindowIconSide, {std::begin(kWindowIconArgb), std::end(kWindowIconArgb)}}; }

}  // namespace vk
