// The window's key events as the show receives them. Key codes and modifier bits are SDL's values,
// written out here as numbers: a key with a character is its character code, every other key its USB
// usage code with bit 30 set.
#include "window/key_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk {
namespace {

constexpr std::int32_t kNoCharacter = 1 << 30;
constexpr std::int32_t usage(int code) { return kNoCharacter | code; }
constexpr std::uint16_t kLeftShift = 0x0001, kLeftCtrl = 0x0040, kLeftAlt = 0x0100, kRightAlt = 0x0200,
                        kNumLock = 0x1000;

struct KeyDownCase {
    const char* name;
    std::int32_t keycode;
    Key expected;
};

const KeyDownCase kQueuedKeys[] = {
    {"Escape", 27, Key::character(27)},
    {"Enter", 13, Key::character(13)},
    {"keypad Enter", usage(88), Key::character(13)},
    {"Backspace", 8, Key::character(8)},
    {"Tab", 9, Key::character(9)},
    {"Up", usage(82), Key::extended(72)},
    {"Left", usage(80), Key::extended(75)},
    {"Right", usage(79), Key::extended(77)},
    {"Down", usage(81), Key::extended(80)},
    {"Home", usage(74), Key::extended(71)},
    {"End", usage(77), Key::extended(79)},
    {"Page Up", usage(75), Key::extended(73)},
    {"Page Down", usage(78), Key::extended(81)},
    {"Insert", usage(73), Key::extended(82)},
    {"Delete", 127, Key::extended(83)},
    {"F1", usage(58), Key::extended(59)},
    {"F2", usage(59), Key::extended(60)},
    {"F3", usage(60), Key::extended(61)},
    {"F4", usage(61), Key::extended(62)},
    {"F5", usage(62), Key::extended(63)},
    {"F6", usage(63), Key::extended(64)},
    {"F7", usage(64), Key::extended(65)},
    {"F8", usage(65), Key::extended(66)},
    {"F9", usage(66), Key::extended(67)},
    {"F10", usage(67), Key::extended(68)},
    {"F12", usage(69), Key::extended(134)},
};

TEST(KeyDown, EveryKeyWithoutAPrintableCharacterGivesItsCodeOnce) {
    for (const auto& c : kQueuedKeys) {
        SCOPED_TRACE(c.name);
        for (const std::uint16_t modifiers : {std::uint16_t{0}, kLeftShift, kLeftCtrl, kNumLock}) {
            const KeyDownMeaning meaning = meaning_of_key_down(c.keycode, modifiers, false);
            EXPECT_EQ(meaning.action, KeyAction::Queue);
            EXPECT_EQ(meaning.key, c.expected);
            // The keyboard's auto-repeat of the same key is no new press.
            EXPECT_EQ(meaning_of_key_down(c.keycode, modifiers, true).action, KeyAction::Ignore);
        }
    }
}

TEST(KeyDown, PrintableAndModifierKeysAreLeftToTextInputOrIgnored) {
    // Printable keys type text as well; their key-downs must not count a second time. Modifiers, lock
    // keys and keys the show has no code for are no key at all.
    const std::vector<std::int32_t> ignored = {
        '?', 'B', 'b', ' ', '0', '/',            // printable
        usage(225), usage(224), usage(226),      // Shift, Ctrl, Alt
        usage(57), usage(83), usage(71),         // Caps Lock, Num Lock, Scroll Lock
        usage(70), usage(227),                   // Print Screen, the Windows key
        usage(101), usage(104),                  // Menu, F13
        usage(96), usage(92), usage(90),         // keypad 8, 4, 2: they type digits or are arrows SDL names
        0, -1, 0x7FFFFFFF,
    };
    for (const std::int32_t keycode : ignored) {
        SCOPED_TRACE(keycode);
        EXPECT_EQ(meaning_of_key_down(keycode, 0, false).action, KeyAction::Ignore);
        EXPECT_EQ(meaning_of_key_down(keycode, kLeftShift, false).action, KeyAction::Ignore);
    }
}

TEST(KeyDown, AltEnterTogglesFullscreenAndNeverReachesTheShow) {
    for (const std::int32_t enter : {13, usage(88)}) {
        for (const std::uint16_t alt : {kLeftAlt, kRightAlt, static_cast<std::uint16_t>(kLeftAlt | kLeftShift)}) {
            EXPECT_EQ(meaning_of_key_down(enter, alt, false).action, KeyAction::ToggleFullscreen);
            // Holding Alt+Enter toggles once, not at the keyboard's repeat rate.
            EXPECT_EQ(meaning_of_key_down(enter, alt, true).action, KeyAction::Ignore);
        }
    }
    // Alt with another key is that key; Ctrl+Enter is Enter.
    EXPECT_EQ(meaning_of_key_down(27, kLeftAlt, false).key, Key::character(27));
    EXPECT_EQ(meaning_of_key_down(13, kLeftCtrl, false).key, Key::character(13));
}

TEST(KeyDown, TheViewersOwnKeysActOnTheWindowAndNeverReachTheShow) {
    constexpr std::uint16_t kRightCtrl = 0x0080;
    const struct {
        const char* name;
        std::int32_t keycode;
        std::uint16_t modifiers;
        KeyAction action;
    } cases[] = {
        {"F11", usage(68), 0, KeyAction::ToggleFullscreen},
        {"Shift+F11", usage(68), kLeftShift, KeyAction::ToggleFullscreen},
        {"Pause", usage(72), 0, KeyAction::TogglePause},
        {"Ctrl+P", 'p', kLeftCtrl, KeyAction::TogglePause},
        {"Ctrl+S", 's', kLeftCtrl, KeyAction::SavePicture},
        {"right Ctrl+S", 's', kRightCtrl, KeyAction::SavePicture},
        {"Ctrl+Shift+S", 's', static_cast<std::uint16_t>(kLeftCtrl | kLeftShift), KeyAction::SavePicture},
        {"Ctrl+Q", 'q', kLeftCtrl, KeyAction::Quit},
        {"Ctrl+W", 'w', kLeftCtrl, KeyAction::Quit},
        {"Ctrl+R", 'r', kLeftCtrl, KeyAction::StartAgain},
        // Without Ctrl the letters type text, which the show takes; with AltGr (Ctrl+Alt) they type
        // characters of the layout's own.
        {"S alone", 's', 0, KeyAction::Ignore},
        {"Shift+Q", 'q', kLeftShift, KeyAction::Ignore},
        {"AltGr+S", 's', static_cast<std::uint16_t>(kLeftCtrl | kRightAlt), KeyAction::Ignore},
        {"Ctrl+B", 'b', kLeftCtrl, KeyAction::Ignore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meaning_of_key_down(c.keycode, c.modifiers, false).action, c.action);
        // Held down, each acts once.
        EXPECT_EQ(meaning_of_key_down(c.keycode, c.modifiers, true).action, KeyAction::Ignore);
    }
}

std::vector<Key> keys_of_text(const std::string& text) {
    KeyRing ring;
    queue_text(text, ring);
    std::vector<Key> keys;
    while (const auto key = ring.pop()) keys.push_back(*key);
    return keys;
}

TEST(TextInput, EachCharacterIsOneKeyInOrder) {
    const Key no_code = Key::unmapped();
    struct Case {
        const char* name;
        std::string text;
        std::vector<Key> expected;
    };
    const std::vector<Case> cases = {
        {"the credit key", "?", {Key::character('?')}},
        {"case kept", "Bb", {Key::character('B'), Key::character('b')}},
        {"space and tilde", " ~", {Key::character(' '), Key::character('~')}},
        {"two-byte letter", "\xC4\x85", {no_code}},                                   // ą
        {"three-byte sign", "\xE2\x82\xAC", {no_code}},                               // €
        {"four-byte emoji", "\xF0\x9F\x98\x80", {no_code}},
        {"mixed", "a\xC3\xA9?", {Key::character('a'), no_code, Key::character('?')}},  // aé?
        {"two characters of an input method", "\xE6\x97\xA5\xE6\x9C\xAC", {no_code, no_code}},  // 日本
        // Broken sequences: a stray continuation byte, a lead byte cut short. Neither may turn into
        // a character the show reacts to.
        {"stray continuation", "\x85" "B", {no_code, Key::character('B')}},
        {"cut-short lead", "\xE2\x82", {no_code}},
        // Control characters arrive as key-downs; taken here too they would count twice.
        {"control characters", "\x1B\r\t\b\x7F", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_of_text(c.text), c.expected);
    }
}

TEST(TextInput, NoCharacterOutsideASCIIEqualsAKeyTheShowTests) {
    // Every two-byte character: none may come out as "?", "B" or Escape.
    for (int lead = 0xC2; lead <= 0xDF; ++lead) {
        for (int trail = 0x80; trail <= 0xBF; ++trail) {
            const std::string text = {static_cast<char>(lead), static_cast<char>(trail)};
            const auto keys = keys_of_text(text);
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_NE(keys[0].str(), "?");
            EXPECT_NE(keys[0].str(), "B");
            EXPECT_NE(keys[0].str(), std::string(1, '\x1B'));
            EXPECT_EQ(keys[0], Key::unmapped());
        }
    }
}

TEST(TextInput, AFullRingDropsTheNewestAndSaysHowMany) {
    KeyRing ring;
    const std::string flood(KeyRing::kCapacity + 5, 'x');
    EXPECT_EQ(queue_text("ab", ring), 0u);
    EXPECT_EQ(queue_text(flood, ring), 5u + 2u);
    EXPECT_EQ(ring.size(), KeyRing::kCapacity);
    // The oldest keys are kept, as a PC's keyboard buffer keeps them.
    EXPECT_EQ(ring.pop(), Key::character('a'));
    EXPECT_EQ(ring.pop(), Key::character('b'));
}

// One keyboard event as SDL delivers it: a key-down (maybe the keyboard's repeat), the text that comes
// with a printable key, or a key-up.
struct KeyboardEvent {
    enum Kind { Down, Repeat, Text, Up } kind;
    std::int32_t keycode = 0;
    std::uint16_t modifiers = 0;
    const char* text = "";
};
KeyboardEvent down(std::int32_t keycode, std::uint16_t modifiers = 0) {
    return {KeyboardEvent::Down, keycode, modifiers};
}
KeyboardEvent repeat(std::int32_t keycode, std::uint16_t modifiers = 0) {
    return {KeyboardEvent::Repeat, keycode, modifiers};
}
KeyboardEvent text(const char* utf8) { return {KeyboardEvent::Text, 0, 0, utf8}; }
KeyboardEvent up(std::int32_t keycode) { return {KeyboardEvent::Up, keycode}; }

std::vector<Key> keys_of_events(const std::vector<KeyboardEvent>& events, int* toggles = nullptr) {
    KeyEvents filter;
    KeyRing ring;
    for (const auto& e : events) {
        switch (e.kind) {
        case KeyboardEvent::Down:
        case KeyboardEvent::Repeat: {
            const KeyDownMeaning meaning = filter.key_down(e.keycode, e.modifiers, e.kind == KeyboardEvent::Repeat);
            if (meaning.action == KeyAction::Queue) ring.push(meaning.key);
            if (meaning.action == KeyAction::ToggleFullscreen && toggles != nullptr) ++*toggles;
            break;
        }
        case KeyboardEvent::Text:
            filter.text(e.text, ring);
            break;
        case KeyboardEvent::Up:
            filter.key_up();
            break;
        }
    }
    std::vector<Key> keys;
    while (const auto key = ring.pop()) keys.push_back(*key);
    return keys;
}

TEST(KeyEvents, AHeldKeyCountsOnceWhateverItTypes) {
    constexpr std::int32_t kShift = usage(225), kEscape = 27, kRight = usage(79);
    const Key B = Key::character('B'), x = Key::character('x'), escape = Key::character(27),
              right = Key::extended(77), question = Key::character('?');
    struct Case {
        const char* name;
        std::vector<KeyboardEvent> events;
        std::vector<Key> expected;
    };
    const std::vector<Case> cases = {
        {"x pressed once", {down('x'), text("x"), up('x')}, {x}},
        {"x held", {down('x'), text("x"), repeat('x'), text("x"), repeat('x'), text("x"), up('x')}, {x}},
        {"Shift+B held",
         {down(kShift, kLeftShift), down('b', kLeftShift), text("B"), repeat('b', kLeftShift), text("B"),
          repeat('b', kLeftShift), text("B"), up('b'), up(kShift)},
         {B}},
        // The server's auto-repeat of Shift itself, before B comes, changes nothing.
        {"Shift repeating, then B",
         {down(kShift, kLeftShift), repeat(kShift, kLeftShift), down('b', kLeftShift), text("B")},
         {B}},
        {"Escape held", {down(kEscape), repeat(kEscape), repeat(kEscape), up(kEscape)}, {escape}},
        {"Right held", {down(kRight), repeat(kRight), up(kRight)}, {right}},
        {"x typed three times",
         {down('x'), text("x"), up('x'), down('x'), text("x"), up('x'), down('x'), text("x"), up('x')},
         {x, x, x}},
        // A second key goes down while the first repeats: it counts, and the first's repeats stay out.
        {"x held, then ?",
         {down('x'), text("x"), repeat('x'), text("x"), down('?'), text("?"), repeat('?'), text("?")},
         {x, question}},
        // Rolling over: B goes down before x comes up; x's release must not let B's repeat through.
        {"roll-over",
         {down('x'), text("x"), down('b'), text("b"), up('x'), repeat('b'), text("b"), up('b')},
         {x, Key::character('b')}},
        // Text that no key-down announces (an input method's commit) counts as typed.
        {"input method text", {text("\xC4\x85"), text("?")}, {Key::unmapped(), question}},
        {"text after a repeat and its release",
         {down('x'), text("x"), repeat('x'), text("x"), up('x'), text("?")},
         {x, question}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_of_events(c.events), c.expected);
    }
}

TEST(KeyEvents, HeldAltEnterTogglesOnce) {
    int toggles = 0;
    const auto keys = keys_of_events({down(usage(226), kLeftAlt), down(13, kLeftAlt), repeat(13, kLeftAlt),
                                      repeat(13, kLeftAlt), up(13), up(usage(226))},
                                     &toggles);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
}  // namespace vk
