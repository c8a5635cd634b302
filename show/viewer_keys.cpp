/*
 * Holds the table of the viewer's own keys and finds the entry that a key press belongs to. A
 * lookup filters by host first, then compares key name and modifiers chord by chord; the first
 * match wins, and no match leaves the key to the show. The remaining functions turn places and
 * chords into words for the help.
 */
#include "show/viewer_keys.h"

#include "translation/translation.h"

namespace vk {

namespace {

// Each entry has room for two chords; {} fills the unused one.
constexpr std::array kViewerKeys{
    ViewerKey{"F11, Alt+Enter", N_("full screen, and back"), ViewerKeyWhere::Both, KeyAction::ToggleFullscreen,
              {{{"F11", Held::Any}, {"Enter", Held::Alt}}}},
    ViewerKey{"Pause, Ctrl+P", N_("pauses the show, and goes on"), ViewerKeyWhere::Both, KeyAction::TogglePause,
              {{{"Pause", Held::Any}, {"p", Held::CtrlAlone}}}},
    ViewerKey{"Ctrl+S", N_("saves the picture on show as a PNG"), ViewerKeyWhere::Both, KeyAction::SavePicture,
              {{{"s", Held::CtrlAlone}, {}}}},
    ViewerKey{"Ctrl+R", N_("starts again from the title"), ViewerKeyWhere::Both, KeyAction::StartAgain,
              {{{"r", Held::CtrlAlone}, {}}}},
    // In the page these are the browser's: they close its tab or quit it.
    ViewerKey{"Ctrl+Q, Ctrl+W", N_("quits"), ViewerKeyWhere::Window, KeyAction::Quit,
              {{{"q", Held::CtrlAlone}, {"w", Held::CtrlAlone}}}},
    // In the page Tab moves the focus between its buttons, so it is no key of the show there.
    ViewerKey{"Tab, Shift+Tab", N_("move between the page's buttons"), ViewerKeyWhere::Page, KeyAction::Ignore,
              {{{"Tab", Held::Any}, {}}}},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only single characters ignore case, so "P" matches "p"; longer names such as "Enter" must match
// exactly.
bool same_key(std::string_view chord, std::string_view key) {
    if (chord.size() == 1 && key.size() == 1) return lower(chord[0]) == lower(key[0]);
    return chord == key;
}

// Any accepts every combination, even none, whereas Enter without Alt fails here and so stays a
// key for the show.
bool held_enough(Held wanted, HeldModifiers held) {
    switch (wanted) {
    case Held::Alt: return held.alt;
    case Held::CtrlAlone: return held.ctrl_alone;
    case Held::Any: break;
    }
    return true;
}

}  // namespace

std::span<const ViewerKey> viewer_keys() { return kViewerKeys; }

// The words come back untranslated, only marked by N_.
std::string_view where_words(ViewerKeyWhere where) {
    switch (where) {
    case ViewerKeyWhere::Window: return N_("in the window");
    case ViewerKeyWhere::Page: return N_("in the page");
    case ViewerKeyWhere::Both: break;
    }
    return N_("anywhere");
}

std::optional<ViewerKey> viewer_key_for(std::string_view key, HeldModifiers held, ViewerKeyWhere where) {
    for (const ViewerKey& viewer : kViewerKeys) {
        if (viewer.where != ViewerKeyWhere::Both && viewer.where != where) continue;
        for (const ViewerChord& chord : viewer.chords) {
            // The empty check must stay: an unused chord asks for Held::Any, so an empty key name
            // would otherwise match it.
            if (!chord.key.empty() && same_key(chord.key, key) && held_enough(chord.held, held)) return viewer;
        }
    }
    return std::nullopt;
}

std::string chord_words(const ViewerChord& chord) {
    std::string key(chord.key);
    // The table keeps letters small, the help shows capitals: "p" with CtrlAlone gives "Ctrl+P",
    // while "F11" is too long to be touched.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
    switch (chord.held) {
    case Held::Alt: return "Alt+" + key;
    case Held::CtrlAlone: return "Ctrl+" + key;
    case Held::Any: break;
    }
    return key;
}

}  // namespace vk
