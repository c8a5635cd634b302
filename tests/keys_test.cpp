// Key strings, the bounded keyboard buffer, polling and waiting for keys, the key script, and the credit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/headless_host.h"
#include "platform/key_names.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "show/key_rules.h"

namespace vk {
namespace {

using namespace std::string_literals;

TEST(KeyStrings, CharactersAreOneByteAndOtherKeysAZeroAndTheirScanCode) {
    const struct {
        Key key;
        std::string str;
    } cases[] = {
        {Key::character('?'), "?"},
        {Key::character('B'), "B"},
        {Key::character('b'), "b"},
        {Key::character(code::kEscape), "\x1b"},
        {Key::character(code::kEnter), "\r"},
        {Key::character(code::kBackspace), "\b"},
        {Key::character(code::kTab), "\t"},
        {Key::extended(scan::kRight), "\0M"s},
        {Key::extended(scan::kLeft), "\0K"s},
        {Key::extended(scan::kUp), "\0H"s},
        {Key::extended(scan::kDown), "\0P"s},
        {Key::extended(scan::kF1), "\0;"s},
        {Key::extended(scan::kF12), "\0\x86"s},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key.str(), c.str);
    EXPECT_EQ(keys::kRightArrow, "\0\x4d"s);
    EXPECT_EQ(keys::kLeftArrow, "\0\x4b"s);
    EXPECT_EQ(keys::kEscape, "\x1b"s);
    EXPECT_EQ(keys::kLand, "B");
    EXPECT_EQ(keys::kQuestion, "?");
    // A key with no one-byte character is a key, yet none the show acts on.
    const std::string unmapped = Key::unmapped().str();
    EXPECT_FALSE(unmapped.empty());
    for (const auto& k : {keys::kQuestion, keys::kEscape, keys::kRightArrow, keys::kLeftArrow, keys::kLand})
        EXPECT_NE(unmapped, k);
}

TEST(KeyStrings, ScriptNamesGiveThePcCodes) {
    const struct {
        const char* name;
        std::string str;
    } cases[] = {
        {"Esc", "\x1b"},    {"Enter", "\r"},      {"Space", " "},       {"Tab", "\t"},      {"Backspace", "\b"},
        {"Up", "\0H"s},     {"Left", "\0K"s},     {"Right", "\0M"s},    {"Down", "\0P"s},   {"Home", "\0G"s},
        {"End", "\0O"s},    {"PgUp", "\0I"s},     {"PgDn", "\0Q"s},     {"Ins", "\0R"s},    {"Del", "\0S"s},
        {"F1", "\0;"s},     {"F5", "\0?"s},       {"F10", "\0D"s},      {"F11", "\0\x85"s}, {"F12", "\0\x86"s},
        {"?", "?"},         {"B", "B"},           {"b", "b"},           {"~", "~"},         {"F", "F"},
    };
    for (const auto& c : cases) {
        const auto key = key_named(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->str(), c.str) << c.name;
    }
    for (const char* bad : {"", "F0", "F13", "F123", "Fx", "esc", "Escape", "ab", " ", "\x7f"})
        EXPECT_FALSE(key_named(bad).has_value()) << "'" << bad << "'";
}

TEST(KeyStrings, EveryNamedKeyHasOneNameAndACodeOfItsOwn) {
    // The one table the script, the window and the page all map onto: a name gives its key and back,
    // and no two names share a code (a code shared would make a host's key the wrong one).
    const auto names = named_keys();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(NamedKey::F12) + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto named = static_cast<NamedKey>(i);
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(script_name(named), names[i]);
        EXPECT_EQ(key_named(names[i]), key_of(named));
        EXPECT_EQ(key_name(key_of(named)), names[i]);
        EXPECT_EQ(is_function_key(named), names[i][0] == 'F' && names[i].size() > 1);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(key_of(named), key_of(static_cast<NamedKey>(j))) << names[j];
    }
    EXPECT_EQ(key_name(Key::character('x')), "x");
    EXPECT_EQ(key_name(Key::character(1)), "code 1");
    EXPECT_EQ(key_name(Key::extended(1)), "scan code 1");
}

TEST(KeyScript, ParsesTimesAndKeysAndRejectsBadWords) {
    std::string error;
    const auto script = parse_key_script("  1.5:B 0:? 2:Esc\t10.25:Right ", error);
    ASSERT_TRUE(script.has_value()) << error;
    ASSERT_EQ(script->size(), 4u);
    EXPECT_EQ((*script)[0].at, 1'500'000'000);
    EXPECT_EQ((*script)[0].key, Key::character('B'));
    EXPECT_EQ((*script)[1].at, 0);
    EXPECT_EQ((*script)[3].at, 10'250'000'000);
    EXPECT_EQ((*script)[3].key, Key::extended(scan::kRight));
    EXPECT_TRUE(parse_key_script("", error).value().empty());
    for (const char* bad : {"1", "1:", ":B", "x:B", "-1:B", "1:Nope", "1.5.2:B", "nan:B", "inf:B", "1e9:B", "1:B 2"}) {
        error.clear();
        EXPECT_FALSE(parse_key_script(bad, error).has_value()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(KeyRing, KeepsTheOrderPressedAndDropsKeysWhenFull) {
    KeyRing ring;
    EXPECT_TRUE(ring.empty());
    EXPECT_FALSE(ring.pop().has_value());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ring.push(Key::character(static_cast<char>('a' + i))), i < 16) << i;
    EXPECT_EQ(ring.size(), KeyRing::kCapacity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ring.pop(), Key::character(static_cast<char>('a' + i)));
    EXPECT_TRUE(ring.empty());
    // Round the ring several times with a few keys in it.
    char next_in = 'A', next_out = 'A';
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(ring.push(Key::character(next_in++)));
        for (int i = 0; i < 4; ++i) ASSERT_EQ(ring.pop(), Key::character(next_out++));
        if (next_in > 'z') break;
    }
    while (const auto key = ring.pop()) EXPECT_EQ(*key, Key::character(next_out++));
    EXPECT_EQ(next_out, next_in);
}

struct Rig {
    explicit Rig(std::vector<ScriptedKey> script, Nanos until = kForever)
        : host(kNoon, std::move(script), until), io(std::make_unique<Platform>(host)) {}
    HeadlessHost host;
    std::unique_ptr<Platform> io;
};

TEST(Polling, TakesOneKeyPerCallInTheOrderPressed) {
    Rig rig({{0, Key::character('c')}, {0, Key::extended(scan::kLeft)}, {0, Key::character('?')}});
    Platform& io = *rig.io;
    EXPECT_EQ(io.poll_key(), "c");
    EXPECT_EQ(io.pending_keys(), 2u);
    // Keys stay pending while the show draws on.
    for (int i = 0; i < 500; ++i) io.draw_line(0, 0, 100, 0, 1);
    EXPECT_EQ(io.poll_key(), "\0K"s);
    EXPECT_EQ(io.poll_key(), "?");
    EXPECT_EQ(io.poll_key(), "");
    EXPECT_EQ(io.poll_key(), "");
}

TEST(Polling, KeysBeyondTheBufferAreDropped) {
    std::vector<ScriptedKey> script;
    for (int i = 0; i < 20; ++i) script.push_back({kSecond / 100 * i, Key::character(static_cast<char>('a' + i))});
    Rig rig(script);
    Platform& io = *rig.io;
    while (io.now() < kSecond) io.set_pixel(0, 0, 1);  // all twenty come while nobody polls
    std::string got;
    for (std::string k; !(k = io.poll_key()).empty();) got += k;
    EXPECT_EQ(got, "abcdefghijklmnop");
    ASSERT_EQ(rig.host.keys_dropped(), 4u);
    // Each dropped key is kept with the time it was typed, so a tool can say which were lost.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.host.dropped_keys()[i].key, Key::character(static_cast<char>('q' + i)));
        EXPECT_EQ(rig.host.dropped_keys()[i].at, kSecond / 100 * static_cast<Nanos>(16 + i));
    }
}

TEST(Polling, WaitKeyReturnsTheOldestKeyWhenItComes) {
    Rig rig({{2 * kSecond, Key::character('x')},
             {2 * kSecond, Key::character('y')},
             {7 * kSecond, Key::extended(scan::kF1)}});
    Platform& io = *rig.io;
    EXPECT_EQ(io.wait_key(), "x");
    EXPECT_EQ(io.now(), 2 * kSecond);
    EXPECT_EQ(io.wait_key(), "y");  // already waiting: no time passes
    EXPECT_EQ(io.now(), 2 * kSecond);
    EXPECT_EQ(io.wait_key(), "\0;"s);
    EXPECT_EQ(io.now(), 7 * kSecond);
}

// ---- The credit line.

bool cells_blank(const Screen& s, int first_column, int last_column) {
    for (int y = 0; y < 16; ++y)
        for (int x = 8 * (first_column - 1); x < 8 * last_column; ++x)
            if (s.at(x, y) != 0) return false;
    return true;
}

TEST(Credit, ShowsTheLineUntilAKeyThenLeavesBlankCells) {
    Rig rig({{4 * kSecond, Key::character('B')}, {4 * kSecond, Key::character('z')}});
    Platform& io = *rig.io;
    io.set_screen_mode();
    io.fill_box(0, 0, 639, 40, 9);  // a picture under the line
    bool seen = false;
    rig.host.on_present([&seen](const Screen& s, Nanos) {
        // The line as the viewer sees it: 34 cells of colour 4 glyphs on attribute 0, from the left.
        bool line = true;
        const std::string text = "Sia programa parase Zortenviklamas";
        for (int k = 0; k < 34 && line; ++k)
            for (int j = 0; j < 16 && line; ++j)
                for (int i = 0; i < 8; ++i) {
                    const bool set =
                        glyph_for(text[static_cast<std::size_t>(k)])[static_cast<std::size_t>(j)] & (0x80 >> i);
                    if (s.at(8 * k + i, j) != (set ? 4 : 0)) line = false;
                }
        seen |= line && s.at(8 * 34, 0) == 9;
    });
    show_credit(io);
    EXPECT_TRUE(seen);
    // It waited for the key, then only drew the blank line.
    EXPECT_GE(io.now(), 4 * kSecond);
    EXPECT_LT(io.now(), 4 * kSecond + kSecond / 100);
    const Screen& s = io.screen();
    EXPECT_TRUE(cells_blank(s, 1, 34));  // the picture under the line is gone
    EXPECT_EQ(s.at(8 * 34, 0), 9);      // cell 35 is untouched
    EXPECT_EQ(s.at(0, 16), 9);          // so is row 2
    // The dismissing key is used up; the next one stays for the scene.
    EXPECT_EQ(io.poll_key(), "z");
    // The text colour stays 4 and the cursor is on row 2.
    io.print_text("M", false);
    bool drawn_in_4 = false;
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 8; ++x) drawn_in_4 |= s.at(x, y) == 4;
    EXPECT_TRUE(drawn_in_4);
}

TEST(Credit, CanBeCalledAgainAndAgain) {
    Rig rig(
        {{kSecond, Key::character('?')}, {kSecond, Key::character('?')}, {3 * kSecond, Key::character(code::kEscape)}});
    Platform& io = *rig.io;
    io.set_screen_mode();
    // Printing a line takes a couple of milliseconds; only a wait for a key takes longer.
    constexpr Nanos kPrinting = kSecond / 100;
    show_credit(io);
    EXPECT_GE(io.now(), kSecond);
    const Nanos after_first = io.now();
    show_credit(io);  // the second "?" dismisses at once
    EXPECT_LT(io.now(), after_first + kPrinting);
    show_credit(io);
    EXPECT_GE(io.now(), 3 * kSecond);
    EXPECT_LT(io.now(), 3 * kSecond + kPrinting);
    EXPECT_TRUE(cells_blank(io.screen(), 1, 34));
    EXPECT_EQ(io.pending_keys(), 0u);
}

}  // namespace
}  // namespace vk
