#include "web/web_key_mapping.h"

namespace vk {

namespace {

struct NamedKey {
    std::string_view name;
    Key key;
};

// Every key without a printable character that the show can receive, by its `KeyboardEvent.key` name;
// the short names are those older browsers give. Any other name (Shift, CapsLock, Dead, Unidentified,
// AudioVolumeUp ...) is no key at all.
constexpr NamedKey kNamedKeys[] = {
    {"Escape", {code::kEscape, 0}},  {"Esc", {code::kEscape, 0}},
    {"Enter", {code::kEnter, 0}},    {"Backspace", {code::kBackspace, 0}},
    {"Tab", {code::kTab, 0}},        {"ArrowUp", {0, scan::kUp}},
    {"Up", {0, scan::kUp}},          {"ArrowLeft", {0, scan::kLeft}},
    {"Left", {0, scan::kLeft}},      {"ArrowRight", {0, scan::kRight}},
    {"Right", {0, scan::kRight}},    {"ArrowDown", {0, scan::kDown}},
    {"Down", {0, scan::kDown}},      {"Home", {0, scan::kHome}},
    {"End", {0, scan::kEnd}},        {"PageUp", {0, scan::kPageUp}},
    {"PageDown", {0, scan::kPageDown}}, {"Insert", {0, scan::kInsert}},
    {"Delete", {0, scan::kDelete}},  {"Del", {0, scan::kDelete}},
    {"F1", {0, scan::kF1}},          {"F2", {0, scan::kF1 + 1}},
    {"F3", {0, scan::kF1 + 2}},      {"F4", {0, scan::kF1 + 3}},
    {"F5", {0, scan::kF1 + 4}},      {"F6", {0, scan::kF1 + 5}},
    {"F7", {0, scan::kF1 + 6}},      {"F8", {0, scan::kF1 + 7}},
    {"F9", {0, scan::kF1 + 8}},      {"F10", {0, scan::kF1 + 9}},
    {"F11", {0, scan::kF11}},        {"F12", {0, scan::kF12}},
    {"Spacebar", {' ', 0}},
};

bool is_function_key(const Key& key) {
    return key.code == 0 && ((key.scan >= scan::kF1 && key.scan < scan::kF1 + 10) || key.scan == scan::kF11 ||
                             key.scan == scan::kF12);
}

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
    if (key == "Enter" && modifiers.alt) return {repeat ? KeyDownAction::Ignore : KeyDownAction::ToggleFullscreen, {}, true};
    for (const auto& named : kNamedKeys) {
        if (named.name != key) continue;
        const bool to_browser = is_function_key(named.key);
        return {repeat ? KeyDownAction::Ignore : KeyDownAction::Queue, named.key, !to_browser};
    }
    // A character: one code point. Anything longer is the name of a key the show does not know.
    if (!is_one_character(key)) return {};
    if ((modifiers.ctrl && !modifiers.alt) || modifiers.meta) return {};
    const auto byte = static_cast<unsigned char>(key[0]);
    if (byte < ' ' || byte == 0x7F) return {};
    // A character outside ASCII has no one-byte code: it counts as a key but equals none the show tests.
    const Key typed = byte < 0x80 ? Key::character(static_cast<char>(byte)) : Key::unmapped();
    return {repeat ? KeyDownAction::Ignore : KeyDownAction::Queue, typed, true};
}

}  // namespace vk
