#include "show/scene_keys.h"

#include <array>

namespace vk {

namespace {

// Any key moves these scenes on; Space is what their on-screen "continue" presses. The words differ
// from scene to scene, so the window's title changes with each.
constexpr SceneKey kContinue{"any key", "moves on", "continue", Key{' ', 0}, ""};

constexpr SceneKey with_words(SceneKey key, std::string_view words) {
    key.words = words;
    return key;
}
constexpr SceneKey kCredit{"?", "credit", "credit", Key{'?', 0}, "", "credit: who wrote it"};

constexpr SceneKey with_tap(SceneKey key, std::string_view tap) {
    key.tap = tap;
    return key;
}

constexpr SceneKey with_detail(SceneKey key, std::string_view detail) {
    key.detail = detail;
    return key;
}

constexpr std::array kTitle{
    with_detail(with_tap(kContinue, "tap the picture to go on"),
                "ends the monsters early; pressed again later, ends the swaying line and starts the flight"),
    with_detail(kCredit,
                "ends the monsters early too, and shows the credit line until the next key; in the "
                "swaying line, the title ends once that key has taken the credit line away"),
};
constexpr std::array kFlight{
    SceneKey{"Esc", "lands the saucer", "land", Key{code::kEscape, 0},
             "the saucer heads for its landing spot on the hill and lands", "land: the saucer lands"},
    SceneKey{"Shift+B", "ends the flight", "land at once", Key{'B', 0},
             "ends the flight at once: the saucer shows up landed", "land at once: it is there"},
    SceneKey{"\u2190", "stops the pulsing", "stop pulsing", Key{0, scan::kLeft},
             "stops the pulsing of the saucer's size", "stop pulsing: it keeps its size"},
    SceneKey{"\u2192", "pulses again", "pulse", Key{0, scan::kRight}, "starts the pulsing again",
             "pulse: it pulses again"},
    with_detail(kCredit, "shows the credit line until the next key, which does nothing else; the flight goes on"),
};
constexpr std::array kBeam{
    with_detail(with_tap(with_words(kContinue, "ends the beam"), "tap the picture to end the beam"),
                "ends the beam early; without a key it ends after ten seconds"),
    with_detail(kCredit, "ends the beam and shows the credit line until the next key"),
};
constexpr std::array kClosing{
    with_detail(with_tap(with_words(kContinue, "ends the walk"), "tap the picture to end the walk"),
                "ends the walk early (any key but ?); on the part-two line, ends its three seconds early"),
    with_detail(kCredit,
                "in the walk, shows the credit line until the next key, and the walk goes on; on the "
                "part-two line, ends it and shows the credit line until the next key"),
};

// While the demo plays, none of the scenes' keys is the viewer's: every key ends it.
constexpr SceneKey kEndsTheDemo{"any key", "ends the demo", "", Key{' ', 0}, "ends the demo"};

constexpr std::array<std::string_view, 4> kKeyReadingScenes{"title", "flight", "beam", "closing"};

}  // namespace

std::span<const SceneKey> scene_keys(std::string_view scene) {
    if (scene == "title") return kTitle;
    if (scene == "flight") return kFlight;
    if (scene == "beam") return kBeam;
    if (scene == "closing") return kClosing;
    return {};
}

std::string scene_key_line(std::string_view scene) {
    std::string line;
    for (const SceneKey& key : scene_keys(scene)) {
        if (!line.empty()) line += " \u00b7 ";
        line.append(key.keys).append(" ").append(key.words);
    }
    return line;
}

std::string scene_touch_line(std::string_view scene) {
    std::string line;
    for (const SceneKey& key : scene_keys(scene)) {
        if (!line.empty()) line += " \u00b7 ";
        line.append(key.tap);
    }
    return line;
}

std::span<const std::string_view> key_reading_scenes() { return kKeyReadingScenes; }

std::string paused_line() {
    std::string keys;
    for (const ViewerKey& key : viewer_keys()) {
        if (key.action == KeyAction::TogglePause) keys = key.keys;
    }
    if (const auto comma = keys.find(", "); comma != std::string::npos) keys.replace(comma, 2, " or ");
    return "paused \u00b7 " + keys + " goes on";
}

std::string demo_key_line() {
    std::string line(kEndsTheDemo.keys);
    return line.append(" ").append(kEndsTheDemo.words);
}

}  // namespace vk
