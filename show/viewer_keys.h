// The viewer's own keys, the one table both hosts act on and both tell the viewer about: which key does
// what, where it works, and the words the window's help, the page and the manual page give it. The keys
// are named as the page's KeyboardEvent.key names them ("F11", "Pause", "Enter", "Tab", a letter); the
// window turns its SDL key codes into those names, so neither host keeps a list of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vk {

// What a host does with a key going down: nothing, queue a key for the show, or one of the viewer's own
// actions, which never reach the show.
enum class KeyAction : std::uint8_t { Ignore, Queue, ToggleFullscreen, TogglePause, SavePicture, Quit, StartAgain };

// Where a viewer's key works.
enum class ViewerKeyWhere : std::uint8_t { Both, Window, Page };

// The modifiers a viewer's key asks for: any (F11 with Shift is still F11), Alt (AltGr too), or Ctrl
// without Alt: Ctrl with Alt is how many layouts type AltGr's characters, which are the show's.
enum class Held : std::uint8_t { Any, Alt, CtrlAlone };

struct ViewerChord {
    std::string_view key;  // "F11", "Enter", "p"; empty for no chord
    Held held = Held::Any;
};

// A key of the viewer's own: the keys as the help writes them, what they do, where, and the chords that
// do it.
struct ViewerKey {
    std::string_view keys;   // "F11, Alt+Enter"
    std::string_view words;  // "full screen, and back"
    ViewerKeyWhere where;
    KeyAction action;        // Ignore for a key a host leaves to the system (the page's Tab)
    std::array<ViewerChord, 2> chords;
};

std::span<const ViewerKey> viewer_keys();

// Where a viewer's key works, as the help writes it: "anywhere", "in the window", "in the page".
std::string_view where_words(ViewerKeyWhere where);

// The modifiers held as a key goes down, as the host has sorted them.
struct HeldModifiers {
    bool alt = false;
    bool ctrl_alone = false;  // Ctrl, without Alt, AltGr or Meta
};

// The viewer's key that `key` is in the host `where` (Window or Page), or nothing when the key is not
// the viewer's and goes on to the show's own table. A letter matches in either case, since Shift makes
// the page name the capital.
std::optional<ViewerKey> viewer_key_for(std::string_view key, HeldModifiers held, ViewerKeyWhere where);

// A chord as the help writes it: "F11", "Alt+Enter", "Ctrl+P".
std::string chord_words(const ViewerChord& chord);

}  // namespace vk
