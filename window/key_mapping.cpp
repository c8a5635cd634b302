#include "window/key_mapping.h"

#include <SDL_keycode.h>

namespace vk {

namespace {

struct KeyCodeEntry {
    SDL_Keycode keycode;
    Key key;
};

// Every key without a printable character that the show can receive. Anything else that goes down
// without typing text (Shift, Caps Lock, Print Screen, the Windows key ...) is no key at all.
constexpr KeyCodeEntry kKeyDownTable[] = {
    {SDLK_ESCAPE, {code::kEscape, 0}},
    {SDLK_RETURN, {code::kEnter, 0}},
    {SDLK_KP_ENTER, {code::kEnter, 0}},
    {SDLK_BACKSPACE, {code::kBackspace, 0}},
    {SDLK_TAB, {code::kTab, 0}},
    {SDLK_UP, {0, scan::kUp}},
    {SDLK_LEFT, {0, scan::kLeft}},
    {SDLK_RIGHT, {0, scan::kRight}},
    {SDLK_DOWN, {0, scan::kDown}},
    {SDLK_HOME, {0, scan::kHome}},
    {SDLK_END, {0, scan::kEnd}},
    {SDLK_PAGEUP, {0, scan::kPageUp}},
    {SDLK_PAGEDOWN, {0, scan::kPageDown}},
    {SDLK_INSERT, {0, scan::kInsert}},
    {SDLK_DELETE, {0, scan::kDelete}},
    {SDLK_F1, {0, scan::kF1}},
    {SDLK_F2, {0, scan::kF1 + 1}},
    {SDLK_F3, {0, scan::kF1 + 2}},
    {SDLK_F4, {0, scan::kF1 + 3}},
    {SDLK_F5, {0, scan::kF1 + 4}},
    {SDLK_F6, {0, scan::kF1 + 5}},
    {SDLK_F7, {0, scan::kF1 + 6}},
    {SDLK_F8, {0, scan::kF1 + 7}},
    {SDLK_F9, {0, scan::kF1 + 8}},
    {SDLK_F10, {0, scan::kF1 + 9}},
    {SDLK_F11, {0, scan::kF11}},
    {SDLK_F12, {0, scan::kF12}},
};

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

KeyDownMeaning meaning_of_key_down(std::int32_t keycode, std::uint16_t modifiers, bool repeat) {
    if (repeat) return {};
    const bool enter = keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER;
    if (enter && (modifiers & KMOD_ALT) != 0) return {KeyDownAction::ToggleFullscreen, {}};
    for (const auto& entry : kKeyDownTable) {
        if (entry.keycode == keycode) return {KeyDownAction::Queue, entry.key};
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
