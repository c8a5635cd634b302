#include "show/scene_keys.h"

#include <array>

namespace vk {

namespace {

// Any key moves these scenes on; Space is what their on-screen "continue" presses.
constexpr SceneKey kContinue{"any key", "continues", "continue", Key{' ', 0}};
constexpr SceneKey kCredit{"?", "credit", "credit", Key{'?', 0}};

constexpr std::array kTitle{kContinue, kCredit};
constexpr std::array kFlight{
    SceneKey{"Esc", "lands the saucer", "land", Key{code::kEscape, 0}},
    SceneKey{"Shift+B", "ends the flight", "land at once", Key{'B', 0}},
    SceneKey{"\u2190", "stops the pulsing", "stop pulsing", Key{0, scan::kLeft}},
    SceneKey{"\u2192", "pulses again", "pulse", Key{0, scan::kRight}},
    kCredit,
};
constexpr std::array kBeam{kContinue, kCredit};
constexpr std::array kClosing{kContinue, kCredit};

constexpr std::array kViewerKeys{
    ViewerKey{"F11, Alt+Enter", "full screen, and back", ViewerKeyWhere::Both},
    ViewerKey{"Pause, Ctrl+P", "pauses the show, and goes on", ViewerKeyWhere::Both},
    ViewerKey{"Ctrl+S", "saves the picture on show as a PNG", ViewerKeyWhere::Both},
    ViewerKey{"Ctrl+R", "starts again from the title", ViewerKeyWhere::Both},
    ViewerKey{"Ctrl+Q, Ctrl+W", "quits", ViewerKeyWhere::Window},
};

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

std::span<const ViewerKey> viewer_keys() { return kViewerKeys; }

}  // namespace vk
