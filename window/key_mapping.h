// What the window's keyboard events mean to the show, kept apart from the window so the table can be
// checked without a display. Key codes and modifier bits are SDL's own values, passed as plain integers;
// the keys they stand for are those of platform/key_names.h, and the viewer's own those of
// show/viewer_keys.h.
//
// Printable characters come only from text input, so "?" is found on every keyboard layout and no press
// counts twice (a printable key also sends a key-down, which is ignored here); keys without a character
// come from key-downs. A held key counts once whatever it types: the keyboard's auto-repeat sends a
// repeated key-down and, for a printable key, the same text again, and both are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "show/viewer_keys.h"

namespace vk {

struct KeyDownMeaning {
    KeyAction action = KeyAction::Ignore;
    Key key{};  // what to queue, for KeyAction::Queue
};

// `keycode` is an SDL key code (SDL_Keycode), `modifiers` SDL's modifier bits (SDL_Keymod), `repeat`
// whether the event is the keyboard's auto-repeat.
KeyDownMeaning meaning_of_key_down(std::int32_t keycode, std::uint16_t modifiers, bool repeat);

// Queues one key per character of `utf8`, as a text input event delivers it: a character of one byte
// (printable ASCII) as itself, any other character as Key::unmapped(). Control characters are left out:
// their keys arrive as key-downs. Returns how many keys the full ring dropped.
std::size_t queue_text(std::string_view utf8, KeyRing& keys);

// The window's keyboard events in the order they come, turned into the show's keys. It remembers whether
// the latest key-down was a repeat, because the text input that follows a key-down carries no repeat
// mark of its own.
class KeyEvents {
public:
    KeyDownMeaning key_down(std::int32_t keycode, std::uint16_t modifiers, bool repeat) {
        repeating_ = repeat;
        return meaning_of_key_down(keycode, modifiers, repeat);
    }
    void key_up() { repeating_ = false; }
    // Queues the text's characters unless they belong to a repeated key-down; returns how many keys the
    // full ring dropped.
    std::size_t text(std::string_view utf8, KeyRing& keys) { return repeating_ ? 0 : queue_text(utf8, keys); }

private:
    bool repeating_ = false;
};

}  // namespace vk
