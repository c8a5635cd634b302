// Gives the page's key table fuzzed key-down events and checks the rules it keeps for every `key` value a
// browser may send:
//   - a held key (auto-repeat) counts once: a repeat is never queued and never toggles full screen, and
//     otherwise means what the first press meant;
//   - only Alt+Enter and F11 toggle full screen; only Pause and Ctrl+P pause, only Ctrl+S saves the picture,
//     only Ctrl+R starts again (the viewer's keys), and Tab is never a key of the show;
//   - a character typed with Ctrl (without Alt) or Meta is a browser shortcut, never a key of the show;
//   - a queued one-character key is that character, printable ASCII, or the key that equals none the show
//     tests; a key that means nothing is left to the browser.
// Memory safety is AddressSanitizer's part; the build adds it.
//
// Input: byte 0: bit 0 Alt, bit 1 Ctrl, bit 2 Meta; the rest is the event's `key` value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/web_key_mapping.h"

namespace {

using Action = vk::KeyAction;

[[noreturn]] void fail(const char* what, std::string_view key) {
    std::fprintf(stderr, "web_keys_fuzzer: %s: \"%.*s\"\n", what, static_cast<int>(key.size()), key.data());
    std::abort();
}

bool same(const vk::Key& a, const vk::Key& b) { return a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const vk::WebModifiers modifiers{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const std::string_view key(reinterpret_cast<const char*>(data + 1), size - 1);
    const vk::WebKeyMeaning first = vk::meaning_of_web_key_down(key, false, modifiers);
    const vk::WebKeyMeaning held = vk::meaning_of_web_key_down(key, true, modifiers);

    if (held.action != Action::Ignore) fail("a held key counts again", key);
    if (held.keep_from_browser != first.keep_from_browser) fail("a held key is given to the browser otherwise", key);
    if (first.action == Action::Queue && !same(held.key, first.key)) fail("a held key is another key", key);
    const bool alt_enter = key == "Enter" && modifiers.alt;
    if (first.action == Action::ToggleFullscreen && !alt_enter && key != "F11")
        fail("a key other than Alt+Enter and F11 toggles full screen", key);
    // Ctrl with a letter, not AltGr (Ctrl with Alt) nor Meta; the browser names it in either case.
    const bool ctrl_letter = modifiers.ctrl && !modifiers.alt && !modifiers.meta && key.size() == 1;
    const auto is_ctrl = [&](char letter) {
        return ctrl_letter && (key[0] == letter || key[0] == letter - 'a' + 'A');
    };
    if (first.action == Action::TogglePause && key != "Pause" && !is_ctrl('p')) fail("another key pauses", key);
    if (first.action == Action::SavePicture && !is_ctrl('s')) fail("another key saves the picture", key);
    if (first.action == Action::StartAgain && !is_ctrl('r')) fail("another key starts again", key);
    if (key == "Tab" && first.action != Action::Ignore) fail("Tab is taken from the focus", key);
    if (first.action == Action::Ignore && first.keep_from_browser)
        fail("a key that means nothing is kept from the browser", key);
    if (first.action == Action::Queue && key.size() == 1) {
        if ((modifiers.ctrl && !modifiers.alt) || modifiers.meta) fail("a shortcut's character is queued", key);
        const auto byte = static_cast<unsigned char>(key[0]);
        if (byte < ' ' || byte >= 0x7F) fail("a control character is queued", key);
        if (!same(first.key, vk::Key::character(static_cast<char>(byte)))) fail("a character is queued as another key", key);
        if (!first.keep_from_browser) fail("a typed character is left to the browser too", key);
    }
    if (first.action == Action::Queue && key.size() > 1 && static_cast<unsigned char>(key[0]) >= 0x80 &&
        !same(first.key, vk::Key::unmapped()))
        fail("a character outside ASCII is queued as a key the show tests", key);
    return 0;
}
