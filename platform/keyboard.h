// Key strings and the keyboard buffer the show owns and the hosts push into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vk {

// One key press. A key with a character code is that one byte; a key without one is a zero character
// followed by its PC scan code.
struct Key {
    char code = 0;
    std::uint8_t scan = 0;

    static constexpr Key character(char c) { return {c, 0}; }
    static constexpr Key extended(std::uint8_t scan_code) { return {0, scan_code}; }
    // A key whose character has no one-byte code: it counts as a key but equals no key the show tests.
    static constexpr Key unmapped() { return {0, 0}; }

    std::string str() const { return code != 0 ? std::string(1, code) : std::string{'\0', static_cast<char>(scan)}; }
    friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the keys without a character.
namespace scan {
inline constexpr std::uint8_t kUp = 72, kLeft = 75, kRight = 77, kDown = 80;
inline constexpr std::uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81, kInsert = 82, kDelete = 83;
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF11 = 133, kF12 = 134;
}  // namespace scan

// Character codes of the keys that have one but do not type a printable character.
namespace code {
inline constexpr char kEscape = 27, kEnter = 13, kBackspace = 8, kTab = 9;
}

// Keys in the order pressed. Like a PC keyboard buffer it holds a fixed number; when it is full, further
// presses are dropped.
class KeyRing {
public:
    static constexpr std::size_t kCapacity = 16;

    bool push(Key key);  // false when the key was dropped
    std::optional<Key> pop();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

private:
    std::array<Key, kCapacity> keys_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vk
