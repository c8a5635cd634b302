#include "web/web_key_mapping.h"

namespace vk {

namespace {

struct BrowserName {
    std::string_view name;
    NamedKey key;
};

// Every key without a printable character that the show can receive, by its `KeyboardEvent.key` name;
// the short names are those older browsers give. Tab and F11 are the viewer's (show/viewer_keys.h). Any other
// name (Shift, CapsLock, Dead, Unidentified, AudioVolumeUp ...) is no key at all.
constexpr BrowserName kBrowserNames[] = {
    {"Escape", NamedKey::Escape},    {"Esc", NamedKey::Escape},       {"Enter", NamedKey::Enter},
    {"Backspace", NamedKey::Backspace}, {"ArrowUp", NamedKey::Up},
    {"Up", NamedKey::Up},            {"ArrowLeft", NamedKey::Left},   {"Left", NamedKey::Left},
    {"ArrowRight", NamedKey::Right}, {"Right", NamedKey::Right},      {"ArrowDown", NamedKey::Down},
    {"Down", NamedKey::Down},        {"Home", NamedKey::Home},        {"End", NamedKey::End},
    {"PageUp", NamedKey::PageUp},    {"PageDown", NamedKey::PageDown}, {"Insert", NamedKey::Insert},
    {"Delete", NamedKey::Delete},    {"Del", NamedKey::Delete},       {"F1", NamedKey::F1},
    {"F2", NamedKey::F2},            {"F3", NamedKey::F3},            {"F4", NamedKey::F4},
    {"F5", NamedKey::F5},            {"F6", NamedKey::F6},            {"F7", NamedKey::F7},
    {"F8", NamedKey::F8},            {"F9", NamedKey::F9},            {"F10", NamedKey::F10},
    {"F12", NamedKey::F12},          {"Spacebar", NamedKey::Space},
};

// Whether `text` is one character of UTF-8: a lead byte and its continuation bytes, nothing after.
bool is_one_character(std::string_view text) {
    if (text.empty()) return false;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    if (lead < 0x80) length = 1;
    else if ((lead & 0xE0) == 0xC0) length = 2;
    else if ((lead & 0xF0) == 0xE0) length = 3;
    else if ((lead & 0xF8) == 0xF0) length = 4;
    if (length == 0 || text.size() != length) return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

}  // namespace

WebKeyMeaning meaning_of_web_key_down(std::string_view key, bool repeat, WebModifiers modifiers) {
    // The viewer's keys act once however long they are held, and the browser never acts on them too.
    const auto acted = [repeat](KeyAction action) {
        return WebKeyMeaning{repeat ? KeyAction::Ignore : action, {}, true};
    };
    const HeldModifiers held{modifiers.alt, modifiers.ctrl && !modifiers.alt && !modifiers.meta};
    if (const auto viewer = viewer_key_for(key, held, ViewerKeyWhere::Page)) {
        // The page's own keys that are no action (Tab moves the focus) are the browser's to act on.
        if (viewer->action == KeyAction::Ignore) return {};
        return acted(viewer->action);
    }
    for (const auto& named : kBrowserNames) {
        if (named.name != key) continue;
        const bool to_browser = is_function_key(named.key);
        return {repeat ? KeyAction::Ignore : KeyAction::Queue, key_of(named.key), !to_browser};
    }
    // A character: one code point. Anything longer is the name of a key the show does not know.
    if (!is_one_character(key)) return {};
    if ((modifiers.ctrl && !modifiers.alt) || modifiers.meta) return {};
    const auto byte = static_cast<unsigned char>(key[0]);
    if (byte < ' ' || byte == 0x7F) return {};
    // A character outside ASCII has no one-byte code: it counts as a key but equals none the show tests.
    const Key typed = byte < 0x80 ? Key::character(static_cast<char>(byte)) : Key::unmapped();
    return {repeat ? KeyAction::Ignore : KeyAction::Queue, typed, true};
}

bool web_key_reaches_show(std::string_view key, WebModifiers modifiers) {
    return meaning_of_web_key_down(key, false, modifiers).action == KeyAction::Queue;
}

}  // namespace vk
