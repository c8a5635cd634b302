#include "window/key_mapping.h"

#include <SDL_keycode.h>

namespace vk {

namespace {

struct KeyCodeEntry {
    SDL_Keycode keycode;
    NamedKey key;
};

// SDL's codes of every key without a printable character that the show can receive (Space types text).
// Anything else that goes down without typing text (Shift, Caps Lock, Print Screen, the Windows key ...)
// is no key at all.
constexpr KeyCodeEntry kKeyDownTable[] = {
    {SDLK_ESCAPE, NamedKey::Escape},  {SDLK_RETURN, NamedKey::Enter},    {SDLK_KP_ENTER, NamedKey::Enter},
    {SDLK_BACKSPACE, NamedKey::Backspace}, {SDLK_TAB, NamedKey::Tab},    {SDLK_UP, NamedKey::Up},
    {SDLK_LEFT, NamedKey::Left},      {SDLK_RIGHT, NamedKey::Right},     {SDLK_DOWN, NamedKey::Down},
    {SDLK_HOME, NamedKey::Home},      {SDLK_END, NamedKey::End},         {SDLK_PAGEUP, NamedKey::PageUp},
    {SDLK_PAGEDOWN, NamedKey::PageDown}, {SDLK_INSERT, NamedKey::Insert}, {SDLK_DELETE, NamedKey::Delete},
    {SDLK_F1, NamedKey::F1},          {SDLK_F2, NamedKey::F2},           {SDLK_F3, NamedKey::F3},
    {SDLK_F4, NamedKey::F4},          {SDLK_F5, NamedKey::F5},           {SDLK_F6, NamedKey::F6},
    {SDLK_F7, NamedKey::F7},          {SDLK_F8, NamedKey::F8},           {SDLK_F9, NamedKey::F9},
    {SDLK_F10, NamedKey::F10},        {SDLK_F11, NamedKey::F11},         {SDLK_F12, NamedKey::F12},
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct ViewerKeyEntry {
    SDL_Keycode keycode;
    bool with_ctrl;
    KeyDownAction action;
};

// The viewer's own keys. Ctrl with a letter types no text, so these letters never reached a scene; F11
// and Pause were only "any key" to the show, and now are the viewer's alone. The letters are the layout's
// own (the key codes, not the keys' places), as the viewer sees them on the keys.
constexpr ViewerKeyEntry kViewerKeys[] = {
    {SDLK_F11, false, KeyDownAction::ToggleFullscreen}, {SDLK_PAUSE, false, KeyDownAction::TogglePause},
    {SDLK_p, true, KeyDownAction::TogglePause},         {SDLK_s, true, KeyDownAction::SavePicture},
    {SDLK_q, true, KeyDownAction::Quit},                {SDLK_w, true, KeyDownAction::Quit},
    {SDLK_r, true, KeyDownAction::StartAgain},
};

}  // namespace

KeyDownMeaning meaning_of_key_down(std::int32_t keycode, std::uint16_t modifiers, bool repeat) {
    if (repeat) return {};
    const bool enter = keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER;
    if (enter && (modifiers & KMOD_ALT) != 0) return {KeyDownAction::ToggleFullscreen, {}};
    // Ctrl alone: Ctrl+Alt is AltGr on many layouts, which types characters of its own.
    const bool ctrl = (modifiers & KMOD_CTRL) != 0 && (modifiers & (KMOD_ALT | KMOD_MODE)) == 0;
    for (const auto& entry : kViewerKeys) {
        if (entry.keycode == keycode && (!entry.with_ctrl || ctrl)) return {entry.action, {}};
    }
    for (const auto& entry : kKeyDownTable) {
        if (entry.keycode == keycode) return {KeyDownAction::Queue, key_of(entry.key)};
    }
    return {};
}

std::size_t queue_text(std::string_view utf8, KeyRing& keys) {
    std::size_t dropped = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte == 0) break;  // the event's text ends at its first zero byte
        if (byte < 0x80) {
            ++i;
            if (byte < ' ' || byte == 0x7F) continue;
            if (!keys.push(Key::character(static_cast<char>(byte)))) ++dropped;
            continue;
        }
        // One character of several bytes (or a stray byte of a broken sequence): a key with no code.
        ++i;
        while (i < utf8.size() && is_continuation(static_cast<unsigned char>(utf8[i]))) ++i;
        if (!keys.push(Key::unmapped())) ++dropped;
    }
    return dropped;
}

}  // namespace vk
