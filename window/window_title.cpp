/*
 * Picks the title's detail by priority, message first, then pause, demo and scene, and bounds a
 * wait by the message's end.
 */
#include "window/window_title.h"

#include <algorithm>

#include "show/scene_keys.h"

namespace vk {

std::string WindowTitle::text(bool paused, bool demo, const std::string& scene) const {
    std::string detail;
    if (!message_.empty()) detail = message_;
    else if (paused) detail = paused_line();
    else if (demo) detail = demo_key_line();
    else detail = scene_key_line(scene);
    return detail.empty() ? "Vorkandelita" : "Vorkandelita \u2014 " + detail;
}

Nanos WindowTitle::wake_within(Nanos now, Nanos longest) const {
    if (message_.empty()) return longest;
    // With 200 ms of message left and `longest` 250 ms, this gives 200 ms.
    return std::min(longest, std::max<Nanos>(message_until_ - now, 0));
}

}  // namespace vk
