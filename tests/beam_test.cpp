// The beam under the landed saucer: what it draws, when it ends, and that it leaves the picture as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "figures/saucer.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "show/key_rules.h"
#include "scenes/scenes.h"
#include "tests/show_fixture.h"
#include "tests/stepping_host.h"

namespace vk {
namespace {

using testing::keys_at;
using testing::concat;
using testing::pixels_of;
using testing::seconds;
using testing::ShowRig;
using testing::SteppingRig;

constexpr int kLeft = 300, kRight = 310, kTop = 155, kBottom = 280;
constexpr int kSparkleBottom = 255;  // v < 255 before rounding, so row 255 at most
constexpr std::array<int, 9> kColours = {0, 5, 13, 9, 13, 3, 13, 11, 13};
constexpr int kDrawsPerSweep = 11 * 4 * 2;  // four sparkles a column, two numbers each
constexpr float kSeed = 4711.5f;

// The night landscape with the landed saucer, as the beam finds it in the show.
void draw_landed_night(Platform& io, ShowState& show) {
    io.seed_random(kSeed);
    blank_palette(io);
    io.clear_screen();
    draw_star_field(io, show);
    draw_ground_scenery(io);
    draw_saucer(io, 305, 150, 5);
}

// How many random numbers were drawn since the sequence was seeded with `seed`.
int draws_since_seed(Platform& io, float seed) {
    Random reference;
    reference.seed(seed);
    const float next = io.random_unit();
    for (int n = 0; n < 10'000'000; ++n)
        if (reference.unit() == next) return n;
    return -1;
}

bool in_band(int x, int y) { return x >= kLeft && x <= kRight && y >= kTop && y <= kBottom; }
bool in_credit(int x, int y) { return x < 34 * 8 && y < 16; }

// The screen `before` with the credit line's cells blanked, as show_credit leaves them.
std::vector<std::uint8_t> with_credit_blanked(std::vector<std::uint8_t> before) {
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x)
            if (in_credit(x, y)) before[static_cast<std::size_t>(y) * Screen::kWidth + x] = 0;
    return before;
}

int credit_pixels(const Screen& s) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 34 * 8; ++x) n += s.at(x, y) == 4;
    return n;
}

TEST(BeamScene, PutsBackExactlyWhatTheBandHeldHoweverItEnds) {
    const struct {
        const char* name;
        std::vector<ScriptedKey> script;
        bool credit;
    } cases[] = {
        {"a key pending from before", keys_at(0, {"x"}), false},
        {"an arrow key", keys_at(seconds(2), {"Right"}), false},
        {"a key late in the scene", keys_at(seconds(7.3), {"Esc"}), false},
        {"no key", {}, false},
        {"question mark", concat({keys_at(seconds(1), {"?"}), keys_at(seconds(4), {"Space"})}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowRig rig(c.script);
        rig.io->set_screen_mode();
        draw_landed_night(*rig.io, *rig.show);
        const auto before = pixels_of(rig.screen());
        int band_not_black = 0;
        for (int y = kTop; y <= kBottom; ++y)
            for (int x = kLeft; x <= kRight; ++x) band_not_black += rig.screen().at(x, y) != 0;
        ASSERT_GT(band_not_black, 0) << "the fixture should put saucer or ground into the band";

        run_beam_scene(*rig.io);

        EXPECT_EQ(pixels_of(rig.screen()), c.credit ? with_credit_blanked(before) : before);
        EXPECT_EQ(rig.io->pending_keys(), 0u) << "the key that ends the scene is taken";
    }
}

TEST(BeamScene, EndsOnlyAtTheEndOfTheSweepInWhichAKeyCame) {
    // Two keys waiting from before: one sweep, and the second key stays for the next scene.
    ShowRig pending(keys_at(0, {"x", "y"}));
    pending.io->set_screen_mode();
    pending.io->seed_random(kSeed);
    const Nanos start = pending.io->now();
    run_beam_scene(*pending.io);
    const Nanos one_sweep_scene = pending.io->now() - start;
    EXPECT_EQ(draws_since_seed(*pending.io, kSeed), kDrawsPerSweep);
    EXPECT_EQ(pending.io->pending_keys(), 1u);

    // A key pressed somewhere in the middle: the sweep in progress is finished, then the scene ends.
    for (const double at : {0.5004, 1.2345, 3.01}) {
        SCOPED_TRACE(at);
        ShowRig rig(keys_at(seconds(at), {"x"}));
        rig.io->set_screen_mode();
        rig.io->seed_random(kSeed);
        run_beam_scene(*rig.io);
        const int draws = draws_since_seed(*rig.io, kSeed);
        EXPECT_GT(draws, kDrawsPerSweep);
        EXPECT_EQ(draws % kDrawsPerSweep, 0) << "the scene stopped inside a sweep";
        EXPECT_GE(rig.io->now(), seconds(at));
        EXPECT_LT(rig.io->now() - seconds(at), one_sweep_scene) << "the scene ran on past the sweep";
        EXPECT_EQ(rig.io->pending_keys(), 0u);
    }
}

TEST(BeamScene, WithoutAKeyEndsAtTheFirstSweepEndMoreThanTenSecondsOn) {
    // 12:00:00 begins a tick, so the first reading is 43200 exactly and 182 ticks later the reading
    // is exactly 10.0 s on; just before midnight the clock starts again from 0 during the scene.
    for (const Nanos start : {kNoon, 86'395 * kSecond}) {
        SCOPED_TRACE(start / kSecond);
        SteppingRig rig(start);
        std::vector<float> elapsed;
        std::vector<float> readings;
        // Sweep ends, by the clock: the poll and the reading after it come at the same moment.
        std::vector<Nanos> times;
        rig.host.on_step = [&](const Screen&, Nanos now, KeyRing&) {
            if (times.empty() || times.back() != now)
                times.push_back(now), readings.push_back(timer_value(start + now));
        };
        bool credit = false;
        rig.host.on_key_wait = [&](const Screen&, Nanos, KeyRing& keys) {
            credit = true;
            keys.push(Key::character('x'));
        };
        run_beam_scene(*rig.io);

        ASSERT_GE(readings.size(), 3u);
        for (std::size_t i = 1; i < readings.size(); ++i) {
            float e = readings[i] - readings[0];
            if (e < 0) e += 86400.0f;
            elapsed.push_back(e);
        }
        EXPECT_GT(elapsed.back(), 10.0f);
        int exactly_ten = 0;
        for (std::size_t i = 0; i + 1 < elapsed.size(); ++i) {
            EXPECT_LE(elapsed[i], 10.0f) << "sweep end " << i << " came after the time was up";
            exactly_ten += elapsed[i] == 10.0f;
        }
        if (start == kNoon) {
            EXPECT_GT(exactly_ten, 0) << "no sweep ended at exactly 10.0 s";
        }
        EXPECT_FALSE(credit);
    }
}

TEST(BeamScene, TheColourIndexRunsOnAcrossSweepsAndSparklesStayInTheUpperBand) {
    SteppingRig rig;
    auto show = std::make_unique<ShowState>();
    draw_landed_night(*rig.io, *show);
    const auto before = pixels_of(rig.screen());

    std::vector<std::array<int, 11>> sweeps;  // column colours below the sparkles, one entry per sweep
    int steps = 0;
    bool stray = false;
    rig.host.on_step = [&](const Screen& s, Nanos, KeyRing&) {
        if (steps++ == 0) return;  // the start reading, before the first sweep
        std::array<int, 11> columns{};
        for (int j = 0; j <= 10; ++j) {
            const int x = kLeft + j;
            columns[j] = s.at(x, kBottom);
            for (int y = kSparkleBottom + 1; y <= kBottom; ++y)
                if (s.at(x, y) != columns[j]) stray = true;
            for (int y = kTop; y <= kSparkleBottom; ++y)
                if (s.at(x, y) != columns[j] && s.at(x, y) != 15) stray = true;
        }
        for (int y = 0; y < Screen::kHeight && !stray; ++y)
            for (int x = 0; x < Screen::kWidth; ++x)
                if (!in_band(x, y) && s.at(x, y) != before[static_cast<std::size_t>(y) * Screen::kWidth + x])
                    stray = true;
        if (sweeps.empty() || sweeps.back() != columns) sweeps.push_back(columns);
    };
    rig.host.on_key_wait = [](const Screen&, Nanos, KeyRing& keys) { keys.push(Key::character('x')); };
    run_beam_scene(*rig.io);

    EXPECT_FALSE(stray) << "something was drawn outside the band, or a sparkle below row 255";
    ASSERT_GT(sweeps.size(), 16u);
    EXPECT_EQ(sweeps.front()[0], 5) << "the scene's first line";
    for (std::size_t n = 0; n < sweeps.size(); ++n)
        for (int j = 0; j <= 10; ++j)
            ASSERT_EQ(sweeps[n][j], kColours[(11 * n + j) % 8 + 1]) << "sweep " << n << ", column " << kLeft + j;
}

TEST(BeamScene, QuestionMarkRestoresTheBandFirstAndThenShowsTheCredit) {
    SteppingRig rig;
    auto show = std::make_unique<ShowState>();
    draw_landed_night(*rig.io, *show);
    const auto before = pixels_of(rig.screen());

    int steps = 0;
    rig.host.on_step = [&](const Screen&, Nanos, KeyRing& keys) {
        if (++steps == 6) keys.push(Key::character('?'));
    };
    int credit_waits = 0;
    rig.host.on_key_wait = [&](const Screen& s, Nanos, KeyRing& keys) {
        ++credit_waits;
        EXPECT_GT(credit_pixels(s), 100) << "the credit line is not on the screen";
        for (int y = kTop; y <= kBottom; ++y)
            for (int x = kLeft; x <= kRight; ++x)
                ASSERT_EQ(s.at(x, y), before[static_cast<std::size_t>(y) * Screen::kWidth + x])
                    << "the band is not restored at (" << x << ", " << y << ")";
        keys.push(Key::character('B'));
    };
    run_beam_scene(*rig.io);

    EXPECT_EQ(credit_waits, 1);
    EXPECT_EQ(pixels_of(rig.screen()), with_credit_blanked(before));
    EXPECT_EQ(rig.io->pending_keys(), 0u);
}

}  // namespace
}  // namespace vk
