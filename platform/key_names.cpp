/*
 * Translates between keys and their written names through one table. A NamedKey indexes the table
 * directly, while a search by name or by code scans it from the front. Printable characters other
 * than the space bypass the table and stand for themselves.
 */
#include "platform/key_names.h"

#include <iterator>

namespace vk {

namespace {

struct Entry {
    NamedKey key;
    std::string_view name;
    Key code;
};

// The PC's scan codes of F1..F10 run on from 59; F11 and F12 came later and lie elsewhere.
constexpr Key function_key_code(int number) {
    // F10 gives 59 + 9 = 68, while F11 and F12 count from kF11 with offsets 0 and 1.
    return Key::extended(static_cast<std::uint8_t>(number <= 10 ? scan::kF1 + number - 1 : scan::kF11 + number - 11));
}

constexpr Entry kKeys[] = {
    {NamedKey::Escape, "Esc", Key::character(code::kEscape)},
    {NamedKey::Enter, "Enter", Key::character(code::kEnter)},
    {NamedKey::Space, "Space", Key::character(' ')},
    {NamedKey::Tab, "Tab", Key::character(code::kTab)},
    {NamedKey::Backspace, "Backspace", Key::character(code::kBackspace)},
    {NamedKey::Left, "Left", Key::extended(scan::kLeft)},
    {NamedKey::Right, "Right", Key::extended(scan::kRight)},
    {NamedKey::Up, "Up", Key::extended(scan::kUp)},
    {NamedKey::Down, "Down", Key::extended(scan::kDown)},
    {NamedKey::Home, "Home", Key::extended(scan::kHome)},
    {NamedKey::End, "End", Key::extended(scan::kEnd)},
    {NamedKey::PageUp, "PgUp", Key::extended(scan::kPageUp)},
    {NamedKey::PageDown, "PgDn", Key::extended(scan::kPageDown)},
    {NamedKey::Insert, "Ins", Key::extended(scan::kInsert)},
    {NamedKey::Delete, "Del", Key::extended(scan::kDelete)},
    {NamedKey::F1, "F1", function_key_code(1)},
    {NamedKey::F2, "F2", function_key_code(2)},
    {NamedKey::F3, "F3", function_key_code(3)},
    {NamedKey::F4, "F4", function_key_code(4)},
    {NamedKey::F5, "F5", function_key_code(5)},
    {NamedKey::F6, "F6", function_key_code(6)},
    {NamedKey::F7, "F7", function_key_code(7)},
    {NamedKey::F8, "F8", function_key_code(8)},
    {NamedKey::F9, "F9", function_key_code(9)},
    {NamedKey::F10, "F10", function_key_code(10)},
    {NamedKey::F11, "F11", function_key_code(11)},
    {NamedKey::F12, "F12", function_key_code(12)},
};

// The table is indexed by NamedKey.
constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
    return true;
}
// The size test is needed as well: a table missing its last rows would still be in order, and
// entry() indexes without a bounds check.
static_assert(in_order() && std::size(kKeys) == static_cast<std::size_t>(NamedKey::F12) + 1);

const Entry& entry(NamedKey key) { return kKeys[static_cast<std::size_t>(key)]; }

// The space is left out so that it is written by its table name, "Space". Bytes from 128 up fail
// one of the two tests whether char is signed or not.
bool printable(char c) { return c > ' ' && c < 127; }

}  // namespace

Key key_of(NamedKey key) { return entry(key).code; }

std::string_view script_name(NamedKey key) { return entry(key).name; }

bool is_function_key(NamedKey key) { return key >= NamedKey::F1 && key <= NamedKey::F12; }

// Names match exactly, case included: "Esc" is found, but "esc" and the empty string give nullopt.
// The "code 200" form that key_name can produce is not read back.
std::optional<Key> key_named(std::string_view name) {
    if (name.size() == 1 && printable(name[0])) return Key::character(name[0]);
    for (const auto& e : kKeys)
        if (e.name == name) return e.code;
    return std::nullopt;
}

std::string key_name(const Key& key) {
    if (printable(key.code)) return std::string(1, key.code);
    for (const auto& e : kKeys)
        if (e.code == key) return std::string(e.name);
    // The cast keeps high bytes positive where char is signed, so 0xff reads "code 255" and not
    // "code -1".
    return key.code != 0 ? "code " + std::to_string(static_cast<unsigned char>(key.code))
                         : "scan code " + std::to_string(key.scan);
}

// Names come in NamedKey order; single printable characters, which key_named also accepts, are not
// listed.
std::vector<std::string> named_keys() {
    std::vector<std::string> names;
    for (const auto& e : kKeys) names.emplace_back(e.name);
    return names;
}

}  // namespace vk
