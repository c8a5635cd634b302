// The page's keyboard events as the show receives them: `KeyboardEvent.key` values as browsers give
// them, with the auto-repeat flag and the modifiers.
#include "web/web_key_mapping.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

constexpr WebModifiers kNone{}, kAlt{true, false, false}, kCtrl{false, true, false}, kMeta{false, false, true},
    kAltGr{true, true, false};

struct NamedCase {
    const char* key;
    Key expected;
};

const NamedCase kNamed[] = {
    {"Escape", Key::character(27)},    {"Esc", Key::character(27)},      {"Enter", Key::character(13)},
    {"Backspace", Key::character(8)},  {"ArrowUp", Key::extended(72)},
    {"ArrowLeft", Key::extended(75)},  {"ArrowRight", Key::extended(77)}, {"ArrowDown", Key::extended(80)},
    {"Left", Key::extended(75)},       {"Right", Key::extended(77)},     {"Home", Key::extended(71)},
    {"End", Key::extended(79)},        {"PageUp", Key::extended(73)},    {"PageDown", Key::extended(81)},
    {"Insert", Key::extended(82)},     {"Delete", Key::extended(83)},    {"F1", Key::extended(59)},
    {"F5", Key::extended(63)},         {"F10", Key::extended(68)},       {"F12", Key::extended(134)},
};

TEST(WebKeyDown, KeysWithoutACharacterGiveTheWindowsCodesWhateverTheModifiers) {
    for (const auto& c : kNamed) {
        SCOPED_TRACE(c.key);
        for (const WebModifiers modifiers : {kNone, kCtrl, kMeta}) {
            const WebKeyMeaning meaning = meaning_of_web_key_down(c.key, false, modifiers);
            EXPECT_EQ(meaning.action, KeyAction::Queue);
            EXPECT_EQ(meaning.key, c.expected);
        }
    }
    // Escape and the arrows as the show tests them: the character 27, or a zero and the scan code.
    EXPECT_EQ(meaning_of_web_key_down("Escape", false, kNone).key.str(), "\x1b");
    EXPECT_EQ(meaning_of_web_key_down("ArrowRight", false, kNone).key.str(), std::string("\0M", 2));
}

TEST(WebKeyDown, PrintableKeysCountByTheCharacterTyped) {
    // "?" is Shift+/ on one layout and Shift+, on another: only the character counts.
    for (const char* key : {"?", "x", "B", "b", " ", "~", "0", "/"}) {
        SCOPED_TRACE(key);
        for (const WebModifiers modifiers : {kNone, kAlt, kAltGr}) {
            const WebKeyMeaning meaning = meaning_of_web_key_down(key, false, modifiers);
            EXPECT_EQ(meaning.action, KeyAction::Queue);
            EXPECT_EQ(meaning.key, Key::character(key[0]));
            EXPECT_TRUE(meaning.keep_from_browser);
        }
    }
    // A character without a one-byte code is a key that equals none the show tests.
    for (const char* key : {"\xc4\x85", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc3\x9f"}) {
        const WebKeyMeaning meaning = meaning_of_web_key_down(key, false, kNone);
        EXPECT_EQ(meaning.action, KeyAction::Queue);
        EXPECT_EQ(meaning.key, Key::unmapped());
    }
}

TEST(WebKeyDown, AHeldKeyCountsOnce) {
    for (const char* key : {"?", "x", "Escape", "ArrowLeft", "F3", "\xc4\x85"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(meaning_of_web_key_down(key, false, kNone).action, KeyAction::Queue);
        EXPECT_EQ(meaning_of_web_key_down(key, true, kNone).action, KeyAction::Ignore);
    }
    EXPECT_EQ(meaning_of_web_key_down("Enter", true, kAlt).action, KeyAction::Ignore);
    // A held Space or arrow must not scroll the page either.
    EXPECT_TRUE(meaning_of_web_key_down(" ", true, kNone).keep_from_browser);
    EXPECT_TRUE(meaning_of_web_key_down("ArrowDown", true, kNone).keep_from_browser);
}

TEST(WebKeyDown, AltEnterTogglesFullScreenAndIsNoKey) {
    const WebKeyMeaning toggle = meaning_of_web_key_down("Enter", false, kAlt);
    EXPECT_EQ(toggle.action, KeyAction::ToggleFullscreen);
    EXPECT_TRUE(toggle.keep_from_browser);
    EXPECT_EQ(meaning_of_web_key_down("Enter", false, kAltGr).action, KeyAction::ToggleFullscreen);
    EXPECT_EQ(meaning_of_web_key_down("Enter", false, kCtrl).action, KeyAction::Queue);
    EXPECT_EQ(meaning_of_web_key_down("Escape", false, kAlt).action, KeyAction::Queue);
}

TEST(WebKeyDown, ModifiersAloneShortcutsAndUnknownNamesAreNoKeys) {
    for (const char* key : {"Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "Dead",
                            "Unidentified", "Process", "PrintScreen", "ContextMenu", "AudioVolumeUp", "F13", "",
                            "\x7f", "\x1b", "\n", "\xc4", "\xc4\x85\xc4\x85", "ab"}) {
        SCOPED_TRACE(key);
        const WebKeyMeaning meaning = meaning_of_web_key_down(key, false, kNone);
        EXPECT_EQ(meaning.action, KeyAction::Ignore);
        EXPECT_FALSE(meaning.keep_from_browser);
    }
    // Ctrl+W, Ctrl+Q, Meta+R and the like are the browser's: no key, and the browser keeps them.
    for (const WebModifiers modifiers : {kCtrl, kMeta}) {
        for (const char* key : {"w", "?", "q", "t"}) {
            const WebKeyMeaning meaning = meaning_of_web_key_down(key, false, modifiers);
            EXPECT_EQ(meaning.action, KeyAction::Ignore);
            EXPECT_FALSE(meaning.keep_from_browser);
        }
    }
    // The function keys reach the show but stay the browser's too (F5 reloads, F12 opens its tools).
    EXPECT_FALSE(meaning_of_web_key_down("F5", false, kNone).keep_from_browser);
    for (const char* key : {"r", "s", "p"})
        EXPECT_EQ(meaning_of_web_key_down(key, false, kMeta).action, KeyAction::Ignore);
}

struct ViewerCase {
    const char* key;
    WebModifiers modifiers;
    KeyAction expected;
};

// The viewer's own keys: never a key of the show, never left to the browser (F11 would go full screen
// twice, Ctrl+P print, Ctrl+S save the page, Ctrl+R reload it), and once however long they are held.
const ViewerCase kViewer[] = {
    {"F11", kNone, KeyAction::ToggleFullscreen},   {"Enter", kAlt, KeyAction::ToggleFullscreen},
    {"Pause", kNone, KeyAction::TogglePause},      {"p", kCtrl, KeyAction::TogglePause},
    {"P", kCtrl, KeyAction::TogglePause},          {"s", kCtrl, KeyAction::SavePicture},
    {"S", kCtrl, KeyAction::SavePicture},          {"r", kCtrl, KeyAction::StartAgain},
    {"R", kCtrl, KeyAction::StartAgain},
};

TEST(WebKeyDown, TheViewersKeysActOnceAndNeverReachTheShowOrTheBrowser) {
    for (const auto& c : kViewer) {
        SCOPED_TRACE(c.key);
        const WebKeyMeaning meaning = meaning_of_web_key_down(c.key, false, c.modifiers);
        EXPECT_EQ(meaning.action, c.expected);
        EXPECT_TRUE(meaning.keep_from_browser);
        EXPECT_EQ(meaning_of_web_key_down(c.key, true, c.modifiers).action, KeyAction::Ignore);
        EXPECT_TRUE(meaning_of_web_key_down(c.key, true, c.modifiers).keep_from_browser);
    }
    // AltGr with the letter types the letter; plain p, s and r are the show's.
    EXPECT_EQ(meaning_of_web_key_down("s", false, kAltGr).action, KeyAction::Queue);
    for (const char* key : {"p", "s", "r"})
        EXPECT_EQ(meaning_of_web_key_down(key, false, kNone).action, KeyAction::Queue);
}

TEST(WebKeyDown, TabMovesTheFocusAndIsNoKeyOfTheShow) {
    for (const WebModifiers modifiers : {kNone, kCtrl, kAlt}) {
        const WebKeyMeaning meaning = meaning_of_web_key_down("Tab", false, modifiers);
        EXPECT_EQ(meaning.action, KeyAction::Ignore);
        EXPECT_FALSE(meaning.keep_from_browser);
    }
}

// What the page asks before it counts a typed key as the show's: every key the show can receive, the
// editing and function keys among them, and none of the viewer's, the focus's or the browser's.
struct ReachCase {
    const char* key;
    WebModifiers modifiers;
    bool reaches;
};

const ReachCase kReach[] = {
    {"x", kNone, true},       {"?", kNone, true},        {"B", kNone, true},         {" ", kNone, true},
    {"Escape", kNone, true},  {"Enter", kNone, true},    {"ArrowLeft", kNone, true}, {"Home", kNone, true},
    {"End", kNone, true},     {"PageDown", kNone, true}, {"Insert", kNone, true},    {"Delete", kNone, true},
    {"F1", kNone, true},      {"F10", kNone, true},      {"F12", kNone, true},       {"Home", kCtrl, true},
    {"\xc3\xa9", kNone, true}, {"@", kAltGr, true},
    {"Tab", kNone, false},    {"F11", kNone, false},     {"Pause", kNone, false},    {"Enter", kAlt, false},
    {"p", kCtrl, false},      {"s", kCtrl, false},       {"r", kCtrl, false},        {"c", kCtrl, false},
    {"x", kMeta, false},      {"Shift", kNone, false},   {"Control", kNone, false},  {"Dead", kNone, false},
    {"Unidentified", kNone, false}, {"", kNone, false},
};

TEST(WebKeyDown, ThePageCountsAKeyForTheShowExactlyWhenItReachesIt) {
    for (const auto& c : kReach) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(web_key_reaches_show(c.key, c.modifiers), c.reaches);
    }
}

}  // namespace
}  // namespace vk
