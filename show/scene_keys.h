// What the viewer is told about keys: for each scene, the show's keys and what they do there, and the
// viewer's own keys (viewer_keys.h), which the hosts keep for themselves and never hand to the show. The
// window's title, the page's key line and touch keys, --help and the manual page all take their words
// from here, so they cannot disagree.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "show/viewer_keys.h"

namespace vk {

// One thing the viewer can do in a scene: the key as the help writes it, what it does, the label of its
// on-screen key, the key that on-screen key queues, and what it does in full, for the help, the manual
// page and the README.
struct SceneKey {
    std::string_view keys;    // "Esc", "Shift+B", "?", "any key"
    std::string_view words;   // "lands the saucer"
    std::string_view touch;   // "land"
    Key key;
    std::string_view detail;  // "the saucer heads for its landing spot on the hill and lands"
    std::string_view tap = {};  // "land: the saucer lands", "tap the picture to go on"
};

// The scenes that read keys, in the order they play, by the observer's names.
std::span<const std::string_view> key_reading_scenes();

// The show's keys in `scene`, by the names the show's observer gives ("title", "flight", "beam",
// "closing", "drift"); none for a scene that reads no keys, or a name the show does not use.
std::span<const SceneKey> scene_keys(std::string_view scene);

// The scene's keys in one line, "Esc lands the saucer · Shift+B ends the flight · ...", empty for a scene
// that reads no keys.
std::string scene_key_line(std::string_view scene);

// The same line for a touch screen, in the words of the on-screen keys and the tap on the picture:
// "land: the saucer lands · land at once: ends the flight · ...".
std::string scene_touch_line(std::string_view scene);

// What a paused show tells the viewer: "paused · Pause or Ctrl+P goes on".
std::string paused_line();

// What the demo's keys do, for the whole of it: the demo types the show's keys itself, and the viewer's
// key ends it ("any key ends the demo").
std::string demo_key_line();

}  // namespace vk
