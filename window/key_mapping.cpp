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

// The name the viewer's table (show/viewer_keys.h) gives the key, for the keys it may hold: the page's
// names, which the window shares. The letters are the layout's own (the key codes, not the keys' places),
// as the viewer sees them on the keys.
std::string_view viewer_name(SDL_Keycode keycode) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    if (keycode >= SDLK_a && keycode <= SDLK_z) return {&kLetters[keycode - SDLK_a], 1};
    switch (keycode) {
    case SDLK_F11: return "F11";
    case SDLK_PAUSE: return "Pause";
    case SDLK_TAB: return "Tab";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "Enter";
    default: return {};
    }
}

}  // namespace

KeyDownMeaning meaning_of_key_down(std::int32_t keycode, std::uint16_t modifiers, bool repeat) {
    if (repeat) return {};
    const HeldModifiers held{(modifiers & KMOD_ALT) != 0,
                             (modifiers & KMOD_CTRL) != 0 && (modifiers & (KMOD_ALT | KMOD_MODE)) == 0};
    if (const auto viewer = viewer_key_for(viewer_name(keycode), held, ViewerKeyWhere::Window)) {
        return {viewer->action, {}};
    }
    for (const auto& entry : kKeyDownTable) {
        if (entry.keycode == keycode) return {KeyAction::Queue, key_of(entry.key)};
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
