// What the viewer is told about keys: for each scene, the show's keys and what they do there, and the
// viewer's own keys, which the hosts keep for themselves and never hand to the show. The window's title,
// the page's key line and touch keys, --help and the manual page all take their words from here, so they
// cannot disagree.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace vk {

// One thing the viewer can do in a scene: the key as the help writes it, what it does, the label of its
// on-screen key, and the key that on-screen key queues.
struct SceneKey {
    std::string_view keys;   // "Esc", "Shift+B", "?", "any key"
    std::string_view words;  // "lands the saucer"
    std::string_view touch;  // "land"
    Key key;
};

// The show's keys in `scene`, by the names the show's observer gives ("title", "flight", "beam",
// "closing", "drift"); none for a scene that reads no keys, or a name the show does not use.
std::span<const SceneKey> scene_keys(std::string_view scene);

// The scene's keys in one line, "Esc lands the saucer · Shift+B ends the flight · ...", empty for a scene
// that reads no keys.
std::string scene_key_line(std::string_view scene);

// Where a viewer's key works.
enum class ViewerKeyWhere { Both, Window, Page };

// A key of the viewer's own: the keys as the help writes them and what they do.
struct ViewerKey {
    std::string_view keys;   // "F11, Alt+Enter"
    std::string_view words;  // "full screen, and back"
    ViewerKeyWhere where;
};

std::span<const ViewerKey> viewer_keys();

}  // namespace vk
