// The one vocabulary of keys that type no printable character: each key's name in a script and the code
// the show receives for it. The hosts map only their own codes onto it (the SDL window in
// window/key_mapping.cpp, the page's KeyboardEvent.key names in web/web_key_mapping.cpp, the script's
// names here), so what a key is to the show is written once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace vk {

// In the order --help lists their script names.
enum class NamedKey : std::uint8_t {
    Escape, Enter, Space, Tab, Backspace,
    Left, Right, Up, Down, Home, End, PageUp, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// The code the show receives for the key.
Key key_of(NamedKey key);
// The key's name in a key script ("Esc", "PgUp", "F5").
std::string_view script_name(NamedKey key);
bool is_function_key(NamedKey key);

// One key by its script name: a single printable character is itself; nothing when the name is unknown.
std::optional<Key> key_named(std::string_view name);
// The script name of a key, or its code when it has none.
std::string key_name(const Key& key);
// Every script name that is not a single printable character, in the order of NamedKey.
std::vector<std::string> named_keys();

}  // namespace vk
