// What the page's keyboard events mean to the show, kept apart from the page so the table can be checked
// natively. The input is a `keydown` event as the browser gives it: its `key` value (UTF-8), whether it is
// the keyboard's auto-repeat, and the Alt, Ctrl and Meta modifiers.
//
// The rules are the window's: a printable key counts by the character it types, as `key` names it, so
// "?" is found on every keyboard layout; Escape, Enter, Backspace, Tab, the arrows, the editing keys and
// the function keys become the codes of platform/key_names.h, as in the window; a held key counts once.
// The viewer's own keys (show/viewer_keys.h, the window's table too) never reach the show: F11 and
// Alt+Enter toggle full screen, Pause and Ctrl+P pause, Ctrl+S saves the picture, Ctrl+R starts again;
// and Tab (with Shift+Tab) moves the focus between the page's buttons, so in the page it is no key of the
// show. Other characters typed with Ctrl (without
// Alt) or Meta are the browser's shortcuts and no keys either. Ctrl together with Alt is how some
// systems report AltGr, so it types its character.
#pragma once

#include <string_view>

#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "show/viewer_keys.h"

namespace vk {

struct WebKeyMeaning {
    KeyAction action = KeyAction::Ignore;
    Key key{};  // what to queue, for KeyAction::Queue
    // Whether the page should keep the browser from acting on the key too (scrolling on Space or the
    // arrows, printing on Ctrl+P). Function keys the show takes are left to the browser as well: F5 still
    // reloads. Tab is left to the browser, which moves the focus with it.
    bool keep_from_browser = false;
};

struct WebModifiers {
    bool alt = false;
    bool ctrl = false;
    bool meta = false;
};

WebKeyMeaning meaning_of_web_key_down(std::string_view key, bool repeat, WebModifiers modifiers);

// Whether a first press of the key reaches the show (and not the viewer's table, the focus or the
// browser): what the page asks before it counts a typed key as the show's.
bool web_key_reaches_show(std::string_view key, WebModifiers modifiers);

}  // namespace vk
