// The title scene on the headless host: the palette ramp, how keys end the monsters and the marquee, the
// credit overlay, the marquee's sway and step time, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/pace.h"
#include "platform/random.h"
#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::keys_at;
using testing::concat;
using testing::seconds;
using testing::ShowRig;

const std::string kTitle = "MORTAVELISKUNDRAPOLENTIVARSKAS";
const std::string kMarquee = "     Jeigu jau silpna, pasitraukite nuo ekrano...";
const std::string kCredit = "Sia programa parase Zortenviklamas";

// Two clock ticks of 1/18.2 s.
constexpr Nanos kTwoTicks = 2 * 10 * kSecond / 182;
// What the scene's last acts cost on the show's clock, blanking the credit line and clearing the screen,
// with a millisecond to spare.
constexpr Nanos kClearing = pace::copied(34 * 8 * 16) + pace::copied(Screen::kWidth * Screen::kHeight) + kSecond / 1000;

// ---- rotate_text and blank_palette.

TEST(RotateText, MovesOnePlaceAndWrapsTheEndCharacter) {
    struct Case {
        std::string text;
        std::int16_t direction;
        std::string expected;
    };
    const Case kCases[] = {
        {"pqr", 1, "qrp"}, {"pqr", 0, "rpq"}, {"pqr", 2, "rpq"}, {"pqr", -1, "rpq"},
        {"x", 1, "x"},     {"x", 0, "x"},     {"ab", 1, "ba"},   {"ab", 0, "ba"},
        {kMarquee, 0, ".     Jeigu jau silpna, pasitraukite nuo ekrano.."},
        {kMarquee, 1, "    Jeigu jau silpna, pasitraukite nuo ekrano... "},
    };
    for (const auto& c : kCases) {
        std::string text = c.text;
        rotate_text(text, c.direction);
        EXPECT_EQ(text, c.expected) << "\"" << c.text << "\" direction " << c.direction;
    }
}

TEST(RotateText, LeftThenRightRestoresTheText) {
    std::string text = kMarquee;
    for (int i = 0; i < 10; ++i) rotate_text(text, 1);
    for (int i = 0; i < 10; ++i) rotate_text(text, 0);
    EXPECT_EQ(text, kMarquee);
    for (std::size_t i = 0; i < kMarquee.size(); ++i) rotate_text(text, 1);
    EXPECT_EQ(text, kMarquee) << "a full turn";
}

TEST(BlankPalette, TurnsAttributesOneToFifteenBlackAndDrawsNothing) {
    ShowRig rig;
    Platform& io = *rig.io;
    io.set_screen_mode();
    io.set_palette_entry(0, 5 * 65536 + 6 * 256 + 7);  // to see that attribute 0 is left alone
    for (std::int16_t c = 0; c < 16; ++c) io.fill_box(c * 40, 0, c * 40 + 39, 479, c);
    const auto before = testing::pixels_of(rig.screen());
    blank_palette(io);
    const Palette& palette = rig.screen().palette();
    EXPECT_EQ(palette[0], (Rgb6{7, 6, 5}));
    for (std::size_t a = 1; a < 16; ++a) EXPECT_EQ(palette[a], Rgb6{}) << "attribute " << a;
    EXPECT_EQ(testing::pixels_changed(rig.screen(), before), 0);
}

// ---- The scene.

// The text in row `row` from `column` on, if every cell there holds a glyph in `colour` on black.
std::optional<std::string> text_at(const Screen& screen, int row, int column, std::size_t length, int colour) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const int left = 8 * (column - 1 + static_cast<int>(i)), top = 16 * (row - 1);
        std::optional<char> found;
        for (char c = ' '; c <= '~' && !found; ++c) {
            const Glyph& glyph = glyph_for(c);
            bool same = true;
            for (int j = 0; j < 16 && same; ++j)
                for (int k = 0; k < 8 && same; ++k) {
                    const bool set = glyph[static_cast<std::size_t>(j)] & (0x80 >> k);
                    same = screen.at(left + k, top + j) == (set ? colour : 0);
                }
            if (same) found = c;
        }
        if (!found) return std::nullopt;
        text += *found;
    }
    return text;
}

// How many monsters a run drew, read from where the random sequence stands after it: 400 numbers for the
// stars and three for each monster.
int monsters_drawn(float seed, float next_random) {
    Random sequence;
    sequence.seed(seed);
    for (int i = 0; i < 400; ++i) sequence.unit();
    for (int monsters = 0; monsters <= 150; ++monsters) {
        Random probe = sequence;
        if (probe.unit() == next_random) return monsters;
        for (int i = 0; i < 3; ++i) sequence.unit();
    }
    return -1;
}

// One run of the scene from a fresh graphics screen, with what every presented picture showed.
struct TitleRun {
    struct Picture {
        Nanos at;
        bool credit, title;
        std::optional<std::string> marquee;
    };

    explicit TitleRun(std::vector<ScriptedKey> script, float seed = 1, Nanos start = kNoon)
        : rig(std::move(script), seconds(400), start) {
        rig.host.on_present([this](const Screen& screen, Nanos now) {
            Picture picture{now, text_at(screen, 1, 1, kCredit.size(), 4) == kCredit,
                            text_at(screen, 27, 10, kTitle.size(), 9) == kTitle,
                            text_at(screen, 28, 10, kMarquee.size(), 15)};
            if (picture.marquee && picture.marquee->find_first_not_of(' ') == std::string::npos)
                picture.marquee.reset();
            if (picture.title && title_picture.empty()) title_picture = testing::pixels_of(screen);
            pictures.push_back(picture);
            if (picture.marquee && (steps.empty() || steps.back() != *picture.marquee)) {
                steps.push_back(*picture.marquee);
                step_times.push_back(now);
            }
        });
        rig.io->seed_random(seed);
        rig.io->set_screen_mode();
        run_title_scene(*rig.io);
        end = rig.io->now();
        monsters = monsters_drawn(seed, rig.io->random_unit());
    }

    // When the title was first shown.
    std::optional<Nanos> title_shown() const {
        for (const auto& p : pictures)
            if (p.title) return p.at;
        return std::nullopt;
    }
    bool credit_shown_between(Nanos from, Nanos to) const {
        for (const auto& p : pictures)
            if (p.credit && p.at >= from && p.at < to) return true;
        return false;
    }

    ShowRig rig;
    std::vector<Picture> pictures;
    std::vector<std::uint8_t> title_picture;  // the screen when the title was first shown
    std::vector<std::string> steps;  // each marquee line shown, in order
    std::vector<Nanos> step_times;
    Nanos end = 0;
    int monsters = -1;
};

// The marquee's moves, read from consecutive lines: 1 to the left, 0 to the right.
std::vector<int> directions_of(const std::vector<std::string>& steps) {
    std::vector<int> directions;
    std::string previous = kMarquee;
    for (const auto& line : steps) {
        std::string left = previous, right = previous;
        rotate_text(left, 1);
        rotate_text(right, 0);
        EXPECT_TRUE(line == left || line == right) << "a step moved the line by more than one place: " << line;
        directions.push_back(line == left ? 1 : 0);
        previous = line;
    }
    return directions;
}

// Without a key the monster phase runs its 150 monsters; a key at 200 s ends the marquee.
class TitleWithoutKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run_ = new TitleRun(keys_at(seconds(200), {"a"})); }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    static const TitleRun& run() { return *run_; }

private:
    static TitleRun* run_;
};
TitleRun* TitleWithoutKeys::run_ = nullptr;

TEST_F(TitleWithoutKeys, DrawsAllMonstersThenTheTitleAndTheMarqueeUntilAKey) {
    EXPECT_EQ(run().monsters, 150);
    ASSERT_TRUE(run().title_shown());
    ASSERT_FALSE(run().steps.empty());
    EXPECT_LE(*run().title_shown(), run().step_times.front());
    EXPECT_GE(run().end, seconds(200));
    EXPECT_LT(run().end, seconds(200) + kTwoTicks + kClearing) << "the key ends the marquee after its step";
    EXPECT_FALSE(run().credit_shown_between(0, kForever));
}

TEST_F(TitleWithoutKeys, FirstMarqueeLineBeginsWithTheLastFullStop) {
    ASSERT_FALSE(run().steps.empty());
    EXPECT_EQ(run().steps.front(), ".     Jeigu jau silpna, pasitraukite nuo ekrano..");
}

TEST_F(TitleWithoutKeys, MarqueeSwaysNineRightTwentySixLeftThenTwentyFourAndTwentySix) {
    std::vector<int> expected(9, 0);
    expected.insert(expected.end(), 26, 1);
    while (expected.size() < run().steps.size()) {
        expected.insert(expected.end(), 24, 0);
        expected.insert(expected.end(), 26, 1);
    }
    const std::vector<int> directions = directions_of(run().steps);
    ASSERT_GT(directions.size(), 9u + 26 + 3 * 50) << "the marquee runs for more than three full cycles";
    for (std::size_t i = 0; i < directions.size(); ++i) ASSERT_EQ(directions[i], expected[i]) << "step " << i + 1;
}

TEST_F(TitleWithoutKeys, LeavesAClearScreenUnderTheRampPalette) {
    const Screen& screen = run().rig.screen();
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x) ASSERT_EQ(screen.at(x, y), 0) << x << "," << y;
    const Palette& palette = screen.palette();
    EXPECT_EQ(palette[0], Rgb6{});
    for (int a = 1; a <= 14; ++a) {
        const auto grey = static_cast<std::uint8_t>(a + 10), blue = static_cast<std::uint8_t>(a + 14);
        EXPECT_EQ(palette[static_cast<std::size_t>(a)], (Rgb6{grey, grey, blue})) << "attribute " << a;
    }
    EXPECT_EQ(palette[15], (Rgb6{40, 50, 62}));
}

// The step wait ends two ticks after the step began, at noon and in a run that crosses midnight.
class MarqueeStepTime : public ::testing::TestWithParam<Nanos> {};

TEST_P(MarqueeStepTime, SteadyStepsTakeTwoTicks) {
    const TitleRun run(keys_at(seconds(75), {"a"}), 3, GetParam());
    ASSERT_GT(run.step_times.size(), 100u);
    // The first line may be shown a tick late, when a picture of the monsters was presented just before;
    // from then on each line is presented as it is printed.
    for (std::size_t i = 2; i < run.step_times.size(); ++i) {
        const Nanos step = run.step_times[i] - run.step_times[i - 1];
        ASSERT_GE(step, kTwoTicks - 1) << "step " << i;
        ASSERT_LE(step, kTwoTicks + 1) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(StartTimes, MarqueeStepTime, ::testing::Values(kNoon, (23 * 3600 + 59 * 60) * kSecond),
                         [](const ::testing::TestParamInfo<Nanos>& info) {
                             const auto minutes = info.param / (60 * kSecond);
                             const auto two_digits = [](auto n) { return (n < 10 ? "0" : "") + std::to_string(n); };
                             return "at_" + two_digits(minutes / 60) + "h" + two_digits(minutes % 60);
                         });

// The 150 monsters take between 25 s and 60 s of the show's clock, whatever the seed.
class MonsterPhaseLength : public ::testing::TestWithParam<float> {};

TEST_P(MonsterPhaseLength, IsBetweenTwentyFiveAndSixtySeconds) {
    const TitleRun run(keys_at(seconds(100), {"a"}), GetParam());
    ASSERT_EQ(run.monsters, 150);
    ASSERT_TRUE(run.title_shown());
    EXPECT_GE(*run.title_shown(), seconds(25));
    EXPECT_LE(*run.title_shown(), seconds(60));
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonsterPhaseLength, ::testing::Values(7.0f, 43200.5f, 86399.9f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             // "seed_43200_5": a test's name holds letters, digits and underscores only.
                             std::ostringstream words;
                             words << "seed_" << info.param;
                             std::string name = words.str();
                             for (char& c : name) c = c == '.' ? '_' : c;
                             return name;
                         });

// ---- Keys.

// The centre of the first monster of a run, where its nose is.
std::pair<int, int> first_monster_centre(float seed) {
    Random sequence;
    sequence.seed(seed);
    for (int i = 0; i < 400; ++i) sequence.unit();
    const int x = static_cast<int>(std::floor(sequence.unit() * 500)) + 60;
    const int y = static_cast<int>(std::floor(sequence.unit() * 300)) + 60;
    return {x, y};
}

TEST(TitleKeys, AKeyPendingBeforeTheSceneEndsItsMonstersAfterOne) {
    // Character keys and keys that poll as two characters alike.
    for (const char* name : {"a", "Right", "F1", "Esc", "B"}) {
        const TitleRun run(concat({keys_at(0, {name}), keys_at(seconds(10), {"z"})}));
        EXPECT_EQ(run.monsters, 1) << name;
        ASSERT_FALSE(run.title_picture.empty()) << name;
        const auto [x, y] = first_monster_centre(1);
        EXPECT_EQ(run.title_picture[static_cast<std::size_t>(y * Screen::kWidth + x)], 14)
            << name << ": the monster is drawn before the key is looked at";
        EXPECT_GT(run.steps.size(), 50u) << name << ": the marquee waits for a key of its own";
        EXPECT_GE(run.end, seconds(10)) << name;
        EXPECT_FALSE(run.credit_shown_between(0, kForever)) << name;
    }
}

TEST(TitleKeys, QuestionMarkDuringTheMonstersShowsTheCreditAfterTheMonster) {
    const TitleRun run(concat({keys_at(seconds(2), {"?"}), keys_at(seconds(20), {"a"}), keys_at(seconds(40), {"b"})}));
    EXPECT_GT(run.monsters, 1);
    EXPECT_LT(run.monsters, 150);
    EXPECT_TRUE(run.credit_shown_between(seconds(2), seconds(20)));
    for (const auto& p : run.pictures)
        if (p.at < seconds(20)) {
            EXPECT_FALSE(p.title) << "the title waits for the credit to go";
        }
    ASSERT_TRUE(run.title_shown());
    EXPECT_GE(*run.title_shown(), seconds(20));
    EXPECT_FALSE(run.credit_shown_between(seconds(20), kForever));
    EXPECT_GT(run.steps.size(), 100u) << "the marquee runs until the third key";
    EXPECT_GE(run.end, seconds(40));
    EXPECT_LT(run.end, seconds(40) + kTwoTicks + kClearing);
}

TEST(TitleKeys, QuestionMarkDuringTheMarqueeShowsTheCreditThenEndsTheScene) {
    const TitleRun run(concat({keys_at(seconds(100), {"?"}), keys_at(seconds(150), {"a"})}));
    EXPECT_EQ(run.monsters, 150);
    EXPECT_TRUE(run.credit_shown_between(seconds(100), seconds(150)));
    ASSERT_FALSE(run.step_times.empty());
    EXPECT_LT(run.step_times.back(), seconds(100) + kTwoTicks) << "no step after the credit";
    EXPECT_GE(run.end, seconds(150));
    EXPECT_LT(run.end, seconds(150) + kClearing) << "the scene ends once the credit is dismissed";
}

TEST(TitleKeys, TwoQuickKeysDuringTheMonsters) {
    struct Case {
        const char* first;
        bool marquee_runs_on;
    };
    // A first key other than "?" ends the monsters and leaves the second for the marquee's first poll; a
    // first "?" hands the second to the credit, and the marquee goes on until the third key.
    constexpr Case kCases[] = {{"a", false}, {"Left", false}, {"?", true}};
    for (const auto& c : kCases) {
        const TitleRun run(concat({keys_at(seconds(2), {c.first, "b"}), keys_at(seconds(30), {"c"})}));
        EXPECT_GT(run.monsters, 1) << c.first;
        EXPECT_LT(run.monsters, 150) << c.first;
        if (c.marquee_runs_on) {
            EXPECT_GT(run.steps.size(), 100u) << c.first;
            EXPECT_GE(run.end, seconds(30)) << c.first;
        } else {
            EXPECT_EQ(run.steps.size(), 1u) << c.first;
            EXPECT_LT(run.end, seconds(3)) << c.first;
        }
        EXPECT_EQ(run.rig.io->pending_keys(), 0u) << c.first;
    }
}

}  // namespace
}  // namespace vk
