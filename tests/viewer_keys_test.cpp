// The viewer's own keys, one table for the window and the page: which chord is which action in which
// host, and that the words the help gives a row name every chord that acts.
#include "show/viewer_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vk {
namespace {

constexpr HeldModifiers kNothing{}, kAlt{true, false}, kCtrl{false, true};
constexpr ViewerKeyWhere kWindow = ViewerKeyWhere::Window, kPage = ViewerKeyWhere::Page;

struct ChordCase {
    const char* what;
    const char* key;
    HeldModifiers held;
    ViewerKeyWhere host;
    std::optional<KeyAction> expected;  // nothing: the key is not the viewer's and goes on to the show
};

const ChordCase kChords[] = {
    {"F11", "F11", kNothing, kWindow, KeyAction::ToggleFullscreen},
    {"F11 with Ctrl", "F11", kCtrl, kPage, KeyAction::ToggleFullscreen},
    {"Alt+Enter", "Enter", kAlt, kWindow, KeyAction::ToggleFullscreen},
    {"Alt+Enter in the page", "Enter", kAlt, kPage, KeyAction::ToggleFullscreen},
    {"Enter alone", "Enter", kNothing, kWindow, std::nullopt},
    {"Ctrl+Enter", "Enter", kCtrl, kPage, std::nullopt},
    {"Pause", "Pause", kNothing, kPage, KeyAction::TogglePause},
    {"Ctrl+P", "p", kCtrl, kWindow, KeyAction::TogglePause},
    {"Ctrl+Shift+P, named as a capital", "P", kCtrl, kPage, KeyAction::TogglePause},
    {"P alone", "p", kNothing, kWindow, std::nullopt},
    {"AltGr+P is a character", "p", kAlt, kPage, std::nullopt},
    {"Ctrl+S", "s", kCtrl, kPage, KeyAction::SavePicture},
    {"Ctrl+R", "r", kCtrl, kWindow, KeyAction::StartAgain},
    {"Ctrl+Q in the window", "q", kCtrl, kWindow, KeyAction::Quit},
    {"Ctrl+W in the window", "w", kCtrl, kWindow, KeyAction::Quit},
    {"Ctrl+Q in the page is the browser's", "q", kCtrl, kPage, std::nullopt},
    {"Tab in the page moves the focus", "Tab", kNothing, kPage, KeyAction::Ignore},
    {"Tab in the window is the show's", "Tab", kNothing, kWindow, std::nullopt},
    {"Ctrl+B", "b", kCtrl, kWindow, std::nullopt},
    {"F12", "F12", kNothing, kPage, std::nullopt},
    {"a name that only begins like one", "F1", kNothing, kWindow, std::nullopt},
    {"no name", "", kCtrl, kWindow, std::nullopt},
};

TEST(ViewerKeys, EachChordIsItsActionInTheHostsItWorksIn) {
    for (const auto& c : kChords) {
        SCOPED_TRACE(c.what);
        const std::optional<ViewerKey> found = viewer_key_for(c.key, c.held, c.host);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->action, *c.expected);
        }
    }
}

TEST(ViewerKeys, TheWordsOfARowNameEveryChordThatActs) {
    for (const ViewerKey& row : viewer_keys()) {
        SCOPED_TRACE(std::string(row.keys));
        bool any = false;
        for (const ViewerChord& chord : row.chords) {
            if (chord.key.empty()) continue;
            any = true;
            const std::string words = chord_words(chord);
            // As a whole item of the list: "Ctrl+P" must not pass for being inside "Ctrl+Pause".
            const std::string list = ", " + std::string(row.keys) + ",";
            EXPECT_NE(list.find(" " + words + ","), std::string::npos) << words;
            // The row acts in the hosts it says it works in.
            for (const ViewerKeyWhere host : {kWindow, kPage}) {
                const bool works = row.where == ViewerKeyWhere::Both || row.where == host;
                const HeldModifiers held{chord.held == Held::Alt, chord.held == Held::CtrlAlone};
                const auto found = viewer_key_for(chord.key, held, host);
                EXPECT_EQ(found.has_value() && found->keys == row.keys, works) << words;
            }
        }
        EXPECT_TRUE(any) << "a row without a chord";
    }
}

}  // namespace
}  // namespace vk
