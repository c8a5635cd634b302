/*
 * Keeps a table of keys and wording for each scene that reads keys, and builds from them the lines
 * the viewer is shown. The texts are stored marked with N_ and go through tr only when a line is
 * put together, so the tables can be constexpr and a line follows the translation in force at that
 * moment. The tables share two base entries, kContinue and kCredit, which small constexpr helpers
 * copy and reword per scene. The paused line takes its keys from the viewer's own table instead.
 */
#include "show/scene_keys.h"

#include <array>

#include "translation/translation.h"

namespace vk {

namespace {

// Any key moves these scenes on; Space is what their on-screen "continue" presses. The words differ
// from scene to scene, so the window's title changes with each.
constexpr SceneKey kContinue{N_("any key"), N_("moves on"), N_("continue"), Key{' ', 0}, ""};

// Takes the entry by value, so the shared base stays as it is and the calls can be nested. The
// text is only viewed: pass literals, which last as long as the tables.
constexpr SceneKey with_words(SceneKey key, std::string_view words) {
    key.words = words;
    return key;
}
constexpr SceneKey kCredit{"?", N_("credit"), N_("credit"), Key{'?', 0}, "", N_("credit: who wrote it")};

// kContinue has no tap text of its own, so each scene built on it sets one here for
// scene_touch_line.
constexpr SceneKey with_tap(SceneKey key, std::string_view tap) {
    key.tap = tap;
    return key;
}

constexpr SceneKey with_detail(SceneKey key, std::string_view detail) {
    key.detail = detail;
    return key;
}

// Table order is display order: both line builders walk the entries from first to last.
constexpr std::array kTitle{
    with_detail(with_tap(kContinue, N_("tap the picture to go on")),
                N_("ends the monsters early; pressed again later, ends the swaying line and starts the flight")),
    with_detail(kCredit,
                N_("ends the monsters early too, and shows the credit line until the next key; in the "
                   "swaying line, the title ends once that key has taken the credit line away")),
};
constexpr std::array kFlight{
    SceneKey{"Esc", N_("lands the saucer"), N_("land"), Key{code::kEscape, 0},
             N_("the saucer heads for its landing spot on the hill and lands"), N_("land: the saucer lands")},
    SceneKey{"Shift+B", N_("ends the flight"), N_("land at once"), Key{'B', 0},
             N_("ends the flight at once: the saucer shows up landed"), N_("land at once: it is there")},
    SceneKey{"\u2190", N_("stops the pulsing"), N_("stop pulsing"), Key{0, scan::kLeft},
             N_("stops the pulsing of the saucer's size"), N_("stop pulsing: it keeps its size")},
    SceneKey{"\u2192", N_("pulses again"), N_("pulse"), Key{0, scan::kRight}, N_("starts the pulsing again"),
             N_("pulse: it pulses again")},
    with_detail(kCredit, N_("shows the credit line until the next key, which does nothing else; the flight goes on")),
};
constexpr std::array kBeam{
    with_detail(with_tap(with_words(kContinue, N_("ends the beam")), N_("tap the picture to end the beam")),
                N_("ends the beam early; without a key it ends after ten seconds")),
    with_detail(kCredit, N_("ends the beam and shows the credit line until the next key")),
};
constexpr std::array kClosing{
    with_detail(with_tap(with_words(kContinue, N_("ends the walk")), N_("tap the picture to end the walk")),
                N_("ends the walk early (any key but ?); on the part-two line, ends its three seconds early")),
    with_detail(kCredit,
                N_("in the walk, shows the credit line until the next key, and the walk goes on; on the "
                   "part-two line, ends it and shows the credit line until the next key")),
};

// While the demo plays, none of the scenes' keys is the viewer's: every key ends it.
constexpr SceneKey kEndsTheDemo{N_("any key"), N_("ends the demo"), "", Key{' ', 0}, N_("ends the demo")};

// Each name here needs its branch in scene_keys, or its key line comes out empty.
constexpr std::array<std::string_view, 4> kKeyReadingScenes{"title", "flight", "beam", "closing"};

}  // namespace

// The spans view constants that last for the whole program, so callers may keep them. An unmatched
// name such as "drift" gives an empty span, which makes both lines below empty.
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
        // Added before every entry but the first, so the line neither starts nor ends with a dot.
        if (!line.empty()) line += " \u00b7 ";
        line.append(tr(key.keys)).append(" ").append(tr(key.words));
    }
    return line;
}

std::string scene_touch_line(std::string_view scene) {
    std::string line;
    for (const SceneKey& key : scene_keys(scene)) {
        if (!line.empty()) line += " \u00b7 ";
        line.append(tr(key.tap));
    }
    return line;
}

std::span<const std::string_view> key_reading_scenes() { return kKeyReadingScenes; }

// With the present table, "Pause, Ctrl+P" becomes "Pause or Ctrl+P" and then fills the %s of the
// translated sentence.
std::string paused_line() {
    std::string keys;
    for (const ViewerKey& key : viewer_keys()) {
        if (key.action == KeyAction::TogglePause) keys = key.keys;
    }
    // Replaces the first comma only, so a third key would stay behind a comma; a single key passes
    // unchanged.
    if (const auto comma = keys.find(", "); comma != std::string::npos) keys.replace(comma, 2, tr(" or "));
    return format(tr("paused \u00b7 %s goes on"), keys.c_str());
}

std::string demo_key_line() {
    std::string line(tr(kEndsTheDemo.keys));
    return line.append(" ").append(tr(kEndsTheDemo.words));
}

}  // namespace vk
