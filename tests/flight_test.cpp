// The flight: where the first frames are, what each key does during cruise, the approach to the landing
// spot from anywhere on the path, keys left for the next scene, the saucer shown whole in every presented
// picture, and how fast frames come when the size stays fixed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "figures/saucer.h"
#include "show/key_rules.h"
#include "tests/show_fixture.h"

namespace vk {
namespace {

using testing::concat;
using testing::keys_at;
using testing::seconds;
using testing::ShowRig;

constexpr float kSeed = 11;

// When the flight begins on the show's clock, so keys can be scripted relative to it. Setting up draws
// and reads no keys, so a dry run tells the time exactly.
Nanos flight_start(bool landscape, float seed = kSeed) {
    ShowRig dry;
    dry.prepare_flight(seed, landscape);
    return dry.io->now();
}

struct Flight {
    std::unique_ptr<ShowRig> rig;
    bool interrupted = false;
};

// Runs the flight on a prepared rig; `adjust` may change the state first.
template <class Adjust>
Flight fly(std::vector<ScriptedKey> script, bool landscape, Adjust adjust, Nanos until = kForever) {
    Flight f{std::make_unique<ShowRig>(std::move(script), until)};
    f.rig->prepare_flight(kSeed, landscape);
    adjust(*f.rig->show);
    try {
        run_flight_scene(*f.rig->io, *f.rig->show);
    } catch (const ShowInterrupted&) {
        f.interrupted = true;
    }
    return f;
}
Flight fly(std::vector<ScriptedKey> script, bool landscape = false) {
    return fly(std::move(script), landscape, [](ShowState&) {});
}

// The number of cruise steps that gives `phase` as the running sum of 0.01, or -1.
int cruise_steps(float phase) {
    float sum = 0;
    for (int n = 0; n < 628; ++n, sum = sum + 0.01f)
        if (sum == phase) return n;
    return -1;
}

float pulsing_size(float x, float y) { return 2 * std::cos(x / 20 + y / 20) + 3; }

ImageBuffer capture(ShowRig& rig, float x, float y) { return testing::capture_frame(*rig.io, x, y); }

// A pattern that differs from place to place, so the background image tells where a frame was drawn.
void paint_pattern(ShowRig& rig) {
    for (int y = 0; y < Screen::kHeight; ++y)
        for (int x = 0; x < Screen::kWidth; ++x)
            rig.io->set_pixel(static_cast<float>(x), static_cast<float>(y),
                              static_cast<std::int16_t>((x + 5 * y) % 16));
}

// ---- The first frames.

TEST(FlightScene, FirstFrameIsAtTheStartInFullAndTheSecondAtTheRightEndOfThePath) {
    const Flight one = fly(keys_at(0, {"B"}), false, [](ShowState&) {});
    ASSERT_FALSE(one.interrupted);
    const ShowState& after_one = *one.rig->show;
    EXPECT_EQ(cruise_steps(after_one.path_phase), 1);
    EXPECT_EQ(after_one.drawn_size, 5);  // the first frame drew at size 5
    EXPECT_EQ(after_one.saucer_x, 550);  // cos 0 = 1
    EXPECT_NEAR(after_one.saucer_y, 209, 1);
    EXPECT_EQ(after_one.saucer_size, pulsing_size(after_one.saucer_x, after_one.saucer_y));

    // On a patterned screen the background images show where the two frames were drawn.
    auto patterned = [](std::vector<ScriptedKey> script) {
        auto rig = std::make_unique<ShowRig>(std::move(script));
        rig->prepare_flight(kSeed, false);
        paint_pattern(*rig);
        run_flight_scene(*rig->io, *rig->show);
        return rig;
    };
    auto first = patterned(keys_at(0, {"B"}));
    EXPECT_EQ(first->show->background_image.pixels, capture(*first, 200, 200).pixels);
    EXPECT_NE(first->show->background_image.pixels, capture(*first, 201, 200).pixels);

    auto second = patterned(keys_at(0, {"x", "B"}));
    const ShowState& s = *second->show;
    EXPECT_EQ(cruise_steps(s.path_phase), 2);
    EXPECT_EQ(s.background_image.pixels, capture(*second, after_one.saucer_x, after_one.saucer_y).pixels);
    EXPECT_EQ(s.drawn_size, after_one.saucer_size);
}

// ---- Keys during cruise. Keys are taken one per poll and there is one poll per frame, so keys pending
// at the start are read in the first frames, one each.

TEST(FlightScene, CapitalBEndsTheFlightAfterTheFrameInWhichItIsRead) {
    for (int before = 0; before <= 5; ++before) {
        std::vector<ScriptedKey> script;
        for (int i = 0; i < before; ++i) script = concat({script, keys_at(0, {"x"})});
        script = concat({script, keys_at(0, {"B", "?", "Esc"})});
        Flight f = fly(script);
        ASSERT_FALSE(f.interrupted);
        EXPECT_EQ(cruise_steps(f.rig->show->path_phase), before + 1);
        EXPECT_EQ(f.rig->show->flight_mode, FlightMode::Cruise);
        // The keys after "B" are left for the next scene, in order.
        ASSERT_EQ(f.rig->io->pending_keys(), 2u);
        EXPECT_EQ(f.rig->io->poll_key(), "?");
        EXPECT_EQ(f.rig->io->poll_key(), keys::kEscape);
    }
}

TEST(FlightScene, OtherKeysDoNothing) {
    const Flight reference = fly(keys_at(0, {"x", "x", "B"}));
    const ShowState& r = *reference.rig->show;
    for (const char* name : {"b", "Up", "Down", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1", "F10", "F12",
                             "Enter", "Space", "Tab", "Backspace", "a", "/", "0"}) {
        const Flight f = fly(keys_at(0, {name, name, "B"}));
        ASSERT_FALSE(f.interrupted) << name;
        const ShowState& s = *f.rig->show;
        EXPECT_EQ(cruise_steps(s.path_phase), 3) << name;
        EXPECT_EQ(s.flight_mode, FlightMode::Cruise) << name;
        EXPECT_EQ(s.pulsing, 1) << name;
        EXPECT_EQ(s.saucer_x, r.saucer_x) << name;
        EXPECT_EQ(s.saucer_y, r.saucer_y) << name;
        EXPECT_EQ(s.saucer_size, r.saucer_size) << name;
        EXPECT_EQ(f.rig->io->pending_keys(), 0u) << name;
    }
}

TEST(FlightScene, LeftArrowFreezesTheSizeAndRightArrowLetsItPulseAgain) {
    const Flight one = fly(keys_at(0, {"B"}));
    const float size_after_first = one.rig->show->saucer_size;
    ASSERT_NE(size_after_first, 5);

    // Frozen at the size of the frame in which the key was read; the path goes on.
    const Flight frozen = fly(keys_at(0, {"Left", "x", "x", "x", "x", "B"}));
    const ShowState& f = *frozen.rig->show;
    EXPECT_EQ(f.pulsing, 0);
    EXPECT_EQ(cruise_steps(f.path_phase), 6);
    EXPECT_EQ(f.saucer_size, size_after_first);
    EXPECT_EQ(f.drawn_size, size_after_first);
    EXPECT_NE(pulsing_size(f.saucer_x, f.saucer_y), size_after_first);

    // Pulsing again from the frame after the right arrow.
    const Flight again = fly(keys_at(0, {"Left", "x", "Right", "x", "B"}));
    const ShowState& a = *again.rig->show;
    EXPECT_EQ(a.pulsing, 1);
    EXPECT_EQ(cruise_steps(a.path_phase), 5);
    EXPECT_EQ(a.saucer_size, pulsing_size(a.saucer_x, a.saucer_y));
}

// The credit stops the flight until a key; that key, Escape or "B" included, only dismisses it.
TEST(FlightScene, CreditLineIsDismissedByAKeyThatHasNoEffectOnTheFlight) {
    const Nanos start = flight_start(true);
    for (const char* dismiss : {"Esc", "B"}) {
        const auto script = concat({keys_at(start, {"?"}), keys_at(start + seconds(0.5), {dismiss}),
                                     keys_at(start + seconds(1.0), {"B"})});
        ShowRig rig(script);
        rig.prepare_flight(kSeed);
        ASSERT_EQ(rig.io->now(), start);
        Nanos credit_seen_until = -1, clear_seen_from = kForever;
        rig.host.on_present([&](const Screen& s, Nanos now) {
            int red = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 272; ++x) red += s.at(x, y) == 4;
            if (red > 100) credit_seen_until = now;
            else if (credit_seen_until >= 0) clear_seen_from = std::min(clear_seen_from, now);
        });
        run_flight_scene(*rig.io, *rig.show);

        const ShowState& s = *rig.show;
        EXPECT_EQ(s.flight_mode, FlightMode::Cruise) << dismiss;
        EXPECT_GE(rig.io->now(), start + seconds(1.0)) << dismiss;  // ended by the later "B"
        EXPECT_GE(credit_seen_until, start) << dismiss;
        EXPECT_LT(credit_seen_until, start + seconds(0.5)) << dismiss;
        EXPECT_GE(clear_seen_from, start + seconds(0.5)) << dismiss;
        // The flight stood still while the line was shown: frames, at most one per 0.2 ticks, came only
        // in the half second after it was dismissed (and the first one before it).
        const int frames = cruise_steps(s.path_phase);
        EXPECT_GT(frames, 1) << dismiss;
        EXPECT_LE(frames, 0.5 / (0.2 / 18.2) + 2) << dismiss;
    }
}

// ---- The approach.

struct Landing {
    float x0, y0;     // where the approach starts: after the cruise step of the frame that read Escape
    float x, y;       // where it ends
    Flight flight;
};

Landing land_from(float path_phase) {
    auto set_phase = [path_phase](ShowState& s) { s.path_phase = path_phase; };
    const Flight start = fly(keys_at(0, {"B"}), false, set_phase);
    Flight landed = fly(keys_at(0, {"Esc"}), false, set_phase);
    return {start.rig->show->saucer_x, start.rig->show->saucer_y, landed.rig->show->saucer_x,
            landed.rig->show->saucer_y, std::move(landed)};
}

bool in_landing_box(float x, float y) { return std::fabs(x - 305) < 5 && y > 140 && y < 160; }

TEST(FlightScene, EscapeLandsTheSaucerFromAnyPointOfThePath) {
    std::vector<float> phases;
    for (float p = 0; p <= 6.28f; p = p + 0.0625f) phases.push_back(p);
    phases.push_back(3.14159265f);  // the left end, x = 50: the longest approach
    phases.push_back(6.28f);
    for (const float p : phases) {
        const Landing l = land_from(p);
        ASSERT_FALSE(l.flight.interrupted) << p;
        const ShowState& s = *l.flight.rig->show;
        EXPECT_EQ(s.flight_mode, FlightMode::Approach) << p;
        EXPECT_TRUE(in_landing_box(l.x, l.y)) << p << ": " << l.x << ", " << l.y;
        // One pixel a frame in x and in y, so the moves are whole pixels (up to the bit a single loses
        // when it crosses 128 or 256) and the number of approach frames is the longer of the two.
        const float dx = std::fabs(l.x - l.x0), dy = std::fabs(l.y - l.y0);
        EXPECT_NEAR(dx, std::round(dx), 1e-3) << p;
        EXPECT_NEAR(dy, std::round(dy), 1e-3) << p;
        EXPECT_GE(std::max(dx, dy), 1) << p;
        EXPECT_LE(std::max(dx, dy), 251) << p;
        // The size pulsed on the way down and the last frame drew at it.
        EXPECT_EQ(s.drawn_size, s.saucer_size) << p;
        EXPECT_GE(s.saucer_size, 1) << p;
        EXPECT_LE(s.saucer_size, 5) << p;
        // The approach leaves the path where the cruise step of the Escape frame put it.
        EXPECT_EQ(s.path_phase, p + 0.01f > 6.28f ? 0.0f : p + 0.01f) << p;
    }
}

TEST(FlightScene, EscapeInsideTheLandingBoxTakesOneApproachFrame) {
    // A path phase and a start height that put the first cruise step inside the box.
    auto near_spot = [](ShowState& s) {
        s.path_phase = std::acos(5.0f / 250);
        s.saucer_y = 350.8f;
    };
    const Flight start = fly(keys_at(0, {"B"}), false, near_spot);
    const float x0 = start.rig->show->saucer_x, y0 = start.rig->show->saucer_y;
    ASSERT_TRUE(in_landing_box(x0, y0)) << x0 << ", " << y0;

    const Flight landed = fly(keys_at(0, {"Esc"}), false, near_spot);
    const ShowState& s = *landed.rig->show;
    EXPECT_EQ(s.saucer_x, x0 + (x0 < 305 ? 1.0f : x0 > 305 ? -1.0f : 0.0f));
    EXPECT_EQ(s.saucer_y, y0 + (y0 < 150 ? 1.0f : y0 > 150 ? -1.0f : 0.0f));
    EXPECT_EQ(s.drawn_size, 2 * std::cos(x0 / 20 + 0.9f + y0 / 20) + 3);
}

TEST(FlightScene, KeysPressedDuringTheApproachStayPending) {
    const Nanos start = flight_start(false);
    const Nanos during = start + seconds(1.0);
    ShowRig rig(concat({keys_at(start, {"Esc"}), keys_at(during, {"x", "B", "?", "Esc", "Right"})}));
    rig.prepare_flight(kSeed, false);
    run_flight_scene(*rig.io, *rig.show);
    // From x = 550 the approach takes over 240 frames of at least 0.2 ticks each: the keys came during it.
    ASSERT_GT(rig.io->now(), during);
    EXPECT_TRUE(in_landing_box(rig.show->saucer_x, rig.show->saucer_y));
    ASSERT_EQ(rig.io->pending_keys(), 5u);
    for (const std::string& key : {std::string("x"), keys::kLand, keys::kQuestion, keys::kEscape, keys::kRightArrow})
        EXPECT_EQ(rig.io->poll_key(), key);
}

// ---- What the viewer sees.

// Every picture presented during the flight holds the whole saucer at the current frame's place. In a
// full frame each pixel the saucer covers shows its colour; in a quick frame the rectangle is the saucer
// image Xor the background under it.
TEST(FlightScene, EveryPresentedPictureShowsTheWholeSaucer) {
    const Nanos start = flight_start(true);
    const auto script = concat({keys_at(start + seconds(0.6), {"Left"}), keys_at(start + seconds(1.2), {"Right"}),
                                keys_at(start + seconds(1.5), {"Left"}), keys_at(start + seconds(2.0), {"Esc"})});
    ShowRig rig(script);
    rig.prepare_flight(kSeed);
    ShowRig alone;
    alone.prepare_flight(kSeed, false);
    ImageBuffer black;
    alone.io->capture_image(0, 0, 25, 19, black);

    bool flying = false;
    int full = 0, quick = 0;
    float smallest = 5, largest = 1;
    rig.host.on_present([&](const Screen& screen, Nanos now) {
        if (!flying) return;
        const ShowState& s = *rig.show;
        const int left = to_pixel(s.saucer_x - 12), top = to_pixel(s.saucer_y - 12);
        const ImageBuffer& under = s.background_image;
        const int width = under.width;  // 25, or 26 when the last light rounds one column past the body
        ASSERT_EQ(under.height, 20);
        ASSERT_EQ(s.saucer_image.width, width);
        auto shown = [&](int column, int row) { return int{screen.at(left + column, top + row)}; };
        auto at = [](const ImageBuffer& image, int column, int row) {
            return int{image.pixels[static_cast<std::size_t>(row * image.width + column)]};
        };
        smallest = std::min(smallest, s.saucer_size);
        largest = std::max(largest, s.saucer_size);
        if (s.saucer_size == s.drawn_size) {
            ++quick;
            for (int row = 0; row < 20; ++row)
                for (int column = 0; column < width; ++column)
                    ASSERT_EQ(shown(column, row), at(s.saucer_image, column, row) ^ at(under, column, row))
                        << "quick frame at " << s.saucer_x << ", " << s.saucer_y << " time " << now;
        } else {
            ++full;
            alone.io->put_image(s.saucer_x - 12, s.saucer_y - 12, black, PutMode::Pset);
            draw_saucer(*alone.io, s.saucer_x, s.saucer_y, s.saucer_size);
            const Screen& a = alone.screen();
            const int light_row = to_pixel(s.saucer_y) - top;
            for (int row = 0; row < 20; ++row)
                for (int column = 0; column < width; ++column) {
                    const int d = a.at(left + column, top + row);
                    if (row == light_row && d != 0) {
                        ASSERT_NE(shown(column, row), 0) << "light missing at time " << now;
                    } else if (d != 0) {
                        ASSERT_EQ(shown(column, row), d) << "full frame at " << s.saucer_x << ", " << s.saucer_y
                                                        << " size " << s.saucer_size << " time " << now;
                    }
                }
        }
    });
    const auto landscape = testing::pixels_of(rig.screen());
    flying = true;
    run_flight_scene(*rig.io, *rig.show);
    flying = false;
    EXPECT_TRUE(in_landing_box(rig.show->saucer_x, rig.show->saucer_y));
    // Every frame took the saucer away again: the landscape is as it was.
    EXPECT_EQ(testing::pixels_changed(rig.screen(), landscape), 0);
    // Both kinds of frame were seen, and the size pulsed over its whole range.
    EXPECT_GT(full, 20);
    EXPECT_GT(quick, 20);
    EXPECT_LT(smallest, 1.5f);
    EXPECT_GT(largest, 4.5f);
}

// With the size fixed the quick frames are used, and they come at least 60 a second on the show's clock.
TEST(FlightScene, QuickFramesComeAtLeastSixtyASecond) {
    const Nanos start = flight_start(true);
    const Nanos end = start + seconds(2.0);
    ShowRig rig(concat({keys_at(start, {"Left"}), keys_at(end, {"B"})}));
    rig.prepare_flight(kSeed);
    run_flight_scene(*rig.io, *rig.show);
    const int frames = cruise_steps(rig.show->path_phase);
    ASSERT_GT(frames, 0);
    const double elapsed = static_cast<double>(rig.io->now() - start) / kSecond;
    ASSERT_GE(elapsed, 2.0);
    EXPECT_GE(frames / elapsed, 60) << frames << " frames in " << elapsed << " s";
}

}  // namespace
}  // namespace vk
