#include "show/show_state.h"

namespace vk {

namespace {
constexpr std::size_t kSaucerImagePixels = 25 * 20;
}

ShowState::ShowState() {
    // The two saucer images are fixed buffers for the whole run: room for their 25 x 20 pixels from the
    // start.
    saucer_image.pixels.reserve(kSaucerImagePixels);
    background_image.pixels.reserve(kSaucerImagePixels);
}

}  // namespace vk
