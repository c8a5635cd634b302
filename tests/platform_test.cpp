// The show-facing services over the headless host: text cells, the tick-stepped clock and its midnight,
// the tone spacing, random numbers, the drawing pace, when pictures are presented, and exact repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "show/key_rules.h"
#include "platform/font.h"
#include "platform/headless_host.h"
#include "platform/pace.h"
#include "platform/platform.h"
#include "show/show.h"

namespace vk {
namespace {

constexpr Nanos kRefresh = HeadlessHost::kRefresh;
// 0.2 ticks of 1/18.2 s, rounded down to whole nanoseconds.
constexpr Nanos kPauseTicks = 2 * kSecond / 182;

Nanos clock_time(int h, int m, int s, int hundredths) {
    return ((h * 60LL + m) * 60 + s) * kSecond + hundredths * (kSecond / 100);
}

// A host and a platform on it, the platform on the heap because it holds the whole screen.
struct Rig {
    explicit Rig(Nanos start = kNoon, std::vector<ScriptedKey> script = {}, Nanos until = kForever)
        : host(start, std::move(script), until), io(std::make_unique<Platform>(host)) {
        host.on_present([this](const Screen&, Nanos now) { presents.push_back(now); });
    }
    HeadlessHost host;
    std::unique_ptr<Platform> io;
    std::vector<Nanos> presents;

    Nanos smallest_gap() const {
        Nanos gap = kForever;
        for (std::size_t i = 1; i < presents.size(); ++i) gap = std::min(gap, presents[i] - presents[i - 1]);
        return gap;
    }
    Nanos largest_gap() const {
        Nanos gap = 0;
        for (std::size_t i = 1; i < presents.size(); ++i) gap = std::max(gap, presents[i] - presents[i - 1]);
        return gap;
    }
};

// ---- Text.

void expect_cell(const Screen& s, int row, int column, char c, int colour) {
    const Glyph& glyph = glyph_for(c);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 8; ++i) {
            const int x = 8 * (column - 1) + i, y = 16 * (row - 1) + j;
            const int expected = (glyph[static_cast<std::size_t>(j)] & (0x80 >> i)) ? colour : 0;
            ASSERT_EQ(s.at(x, y), expected)
                << "'" << c << "' at row " << row << " column " << column << " pixel " << i << "," << j;
        }
}

TEST(Text, PrintingPaintsWholeCellsAndMovesTheCursor) {
    Rig rig;
    Platform& io = *rig.io;
    io.set_screen_mode();
    io.fill_box(0, 0, 639, 479, 9);  // something under the text, to see that whole cells are painted
    io.set_text_colour(4);
    io.locate(2, 3);
    io.print_text("A#", false);
    io.print_text("g", true);  // continues at column 5, then goes to the next row
    io.print_text("Wq", false);
    const Screen& s = io.screen();
    expect_cell(s, 2, 3, 'A', 4);
    expect_cell(s, 2, 4, '#', 4);
    expect_cell(s, 2, 5, 'g', 4);
    expect_cell(s, 3, 1, 'W', 4);
    expect_cell(s, 3, 2, 'q', 4);
    // Neighbouring cells are untouched.
    EXPECT_EQ(s.at(15, 16), 9);  // column 2 of row 2
    EXPECT_EQ(s.at(40, 20), 9);  // column 6 of row 2
    EXPECT_EQ(s.at(16, 15), 9);  // row 1 above
    EXPECT_EQ(s.at(20, 48), 9);  // row 4 below
    // The glyphs are real characters, not blanks.
    for (const char c : std::string("A#gWq?")) {
        const Glyph& g = glyph_for(c);
        EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](std::uint8_t r) { return r != 0; })) << c;
    }
}

TEST(Text, SpacesBlankCellsAndTheLastColumnAndRowArePrinted) {
    Rig rig;
    Platform& io = *rig.io;
    io.set_screen_mode();
    io.fill_box(0, 0, 639, 479, 12);
    io.set_text_colour(15);
    io.locate(27, 10);
    io.print_text("   ", false);
    io.locate(30, 80);
    io.print_text("X", false);
    const Screen& s = io.screen();
    for (int col = 10; col <= 12; ++col) expect_cell(s, 27, col, ' ', 15);
    EXPECT_EQ(s.at(8 * 9 - 1, 16 * 26), 12);
    EXPECT_EQ(s.at(8 * 12, 16 * 26), 12);
    expect_cell(s, 30, 80, 'X', 15);
}

TEST(Text, ScreenModeResetsTheTextStateOnceAndThenChangesNothing) {
    Rig rig;
    Platform& io = *rig.io;
    io.set_text_colour(2);
    io.locate(10, 10);
    io.set_screen_mode();
    io.print_text("H", false);
    expect_cell(io.screen(), 1, 1, 'H', 15);  // row 1, column 1, colour 15

    // Already in graphics mode: picture, palette, cursor, colour and clock all stay.
    io.set_text_colour(7);
    io.locate(5, 6);
    io.set_palette_entry(3, 0x3f0000);
    io.fill_box(100, 100, 120, 120, 3);
    const Nanos before = io.now();
    io.set_screen_mode();
    EXPECT_EQ(io.now(), before);
    EXPECT_EQ(io.screen().at(110, 110), 3);
    EXPECT_EQ(io.screen().palette()[3], (Rgb6{0, 0, 63}));
    io.print_text("H", false);
    expect_cell(io.screen(), 5, 6, 'H', 7);
    expect_cell(io.screen(), 1, 1, 'H', 15);
}

TEST(Text, ScreenModeClearsThePictureAndRestoresThePalette) {
    Rig rig;
    Platform& io = *rig.io;
    io.set_palette_entry(1, 0x010203);
    io.set_pixel(5, 5, 1);
    io.set_screen_mode();
    EXPECT_EQ(io.screen().at(5, 5), 0);
    EXPECT_EQ(io.screen().palette(), default_palette());
    io.set_pixel(5, 5, 1);
    io.clear_screen();
    EXPECT_EQ(io.screen().at(5, 5), 0);
}

// ---- The cost of drawing.

TEST(Pace, EachCallCostsItsCallAndItsPixels) {
    ImageBuffer image;
    const struct {
        const char* name;
        std::function<void(Platform&)> call;
        Nanos cost;
    } cases[] = {
        {"pixel", [](Platform& io) { io.set_pixel(3, 3, 1); }, pace::kCall + pace::kPlottedPixel},
        {"pixel off the screen", [](Platform& io) { io.set_pixel(-3, 3, 1); }, pace::kCall},
        {"line of 100", [](Platform& io) { io.draw_line(10, 10, 109, 40, 2); },
         pace::kCall + 100 * pace::kPlottedPixel},
        {"clipped line", [](Platform& io) { io.draw_line(-50, 10, 9, 10, 2); }, pace::kCall + 10 * pace::kPlottedPixel},
        {"box 10 x 20", [](Platform& io) { io.fill_box(0, 0, 9, 19, 3); }, pace::kCall + 200 * pace::kCopiedPixel},
        {"clear", [](Platform& io) { io.clear_screen(); }, pace::kCall + 640 * 480 * pace::kCopiedPixel},
        {"fill of 11 x 11",
         [](Platform& io) {
             io.fill_box(0, 0, 12, 12, 5);
             io.fill_box(1, 1, 11, 11, 0);
             const Nanos t = io.now();
             io.flood_fill(6, 6, 5);
             EXPECT_EQ(io.now() - t, pace::kCall + 121 * pace::kPlottedPixel);
         },
         2 * pace::kCall + (169 + 121) * pace::kCopiedPixel + pace::kCall + 121 * pace::kPlottedPixel},
        {"capture 4 x 5", [&image](Platform& io) { io.capture_image(0, 0, 3, 4, image); },
         pace::kCall + 20 * pace::kCopiedPixel},
        {"capture and put 4 x 5",
         [&image](Platform& io) {
             io.capture_image(0, 0, 3, 4, image);
             io.put_image(50, 50, image, PutMode::Xor);
         },
         2 * (pace::kCall + 20 * pace::kCopiedPixel)},
        {"two characters", [](Platform& io) { io.print_text("ab", false); }, pace::kCall + 256 * pace::kCopiedPixel},
        {"palette entry", [](Platform& io) { io.set_palette_entry(2, 0); }, pace::kCall},
        {"reading a pixel", [](Platform& io) { io.point_colour(1, 1); }, pace::kCall},
        {"circle of radius 0", [](Platform& io) { io.draw_ellipse(100, 100, 0.2f, 1); },
         pace::kCall + 4 * pace::kPlottedPixel},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.io->set_screen_mode();
        const Nanos before = rig.io->now();
        c.call(*rig.io);
        EXPECT_EQ(rig.io->now() - before, c.cost) << c.name;
    }
}

TEST(Pace, TheClockAdvancesOnlyByDrawingUntilTheShowWaits) {
    Rig rig;
    Platform& io = *rig.io;
    EXPECT_EQ(io.now(), 0);
    for (int i = 0; i < 1000; ++i) io.draw_line(0, 0, 49, 0, 1);  // 50 pixels a line
    EXPECT_EQ(io.now(), 1000 * (pace::kCall + 50 * pace::kPlottedPixel));
    // Polls and random numbers cost nothing.
    const Nanos t = io.now();
    for (int i = 0; i < 100; ++i) {
        io.poll_key();
        io.random_unit();
    }
    EXPECT_EQ(io.now(), t);
}

// ---- Clock.

TEST(Clock, TimerReadsSecondsSinceMidnightInWholeTicks) {
    const struct {
        Nanos start;
        double expected;  // the last whole tick at or before the start
    } cases[] = {
        {kNoon, 43200.0},
        {clock_time(1, 2, 3, 4), 67759 / 18.2},  // 3723.04 s is 67759.3 ticks
        {clock_time(0, 0, 0, 0), 0.0},
        {clock_time(0, 0, 0, 5), 0.0},           // 0.05 s is 0.91 ticks
        {clock_time(0, 0, 0, 6), 1 / 18.2},
        {clock_time(23, 59, 59, 99), 1572479 / 18.2},
    };
    for (const auto& c : cases) {
        Rig rig(c.start);
        const float t = rig.io->timer_seconds();
        EXPECT_NEAR(t, c.expected, 1e-3) << "start " << c.start;
        EXPECT_LE(t, static_cast<double>(c.start) / kSecond + 1e-3);
    }
}

TEST(Clock, ReadingInALoopAdvancesOneTickPerRead) {
    Rig rig(clock_time(8, 30, 0, 0));
    Platform& io = *rig.io;
    const Nanos start = rig.host.start_time_of_day();
    const float first = io.timer_seconds();
    EXPECT_EQ(io.now(), 0);  // the first reading does not wait
    std::int64_t tick = tick_of(start + io.now());
    float previous = first;
    for (int i = 0; i < 200; ++i) {
        const float t = io.timer_seconds();
        const std::int64_t now_tick = tick_of(start + io.now());
        ASSERT_EQ(now_tick, tick + 1) << "read " << i;
        EXPECT_NEAR(t - previous, 1 / 18.2, 0.004);  // a single holds 30600 s to within 0.002
        tick = now_tick;
        previous = t;
    }
    EXPECT_NEAR(previous - first, 200 / 18.2, 0.004);
    EXPECT_TRUE(rig.presents.empty());  // nothing was drawn, so nothing was shown
}

TEST(Clock, DrawingBetweenReadsIsNotWaitedFor) {
    Rig rig;
    Platform& io = *rig.io;
    io.timer_seconds();
    io.set_pixel(1, 1, 1);
    const Nanos before = io.now();
    io.timer_seconds();
    EXPECT_EQ(io.now(), before);
    // A long stretch of drawing moves the reading on by as many ticks as it took.
    for (int i = 0; i < 2000; ++i) io.draw_line(0, 0, 99, 0, 1);  // 0.6 s a thousand lines
    const float t = io.timer_seconds();
    EXPECT_NEAR(t - 43200.0f, 2000 * (pace::kCall + 100 * pace::kPlottedPixel) / 1e9, 1 / 18.2 + 0.004);
}

TEST(Clock, AWaitSpanningMidnightStillEndsAfterItsTime) {
    for (const float limit : {0.1f, 0.5f, 3.0f}) {
        Rig rig(clock_time(23, 59, 59, 90), {}, 10 * kSecond);
        Platform& io = *rig.io;
        ClockWait wait(io, limit);
        bool wrapped = false;
        while (!wait.over()) wrapped |= io.timer_seconds() < 1.0f;
        const double waited = static_cast<double>(io.now()) / kSecond;
        EXPECT_TRUE(wrapped || limit < 0.1f) << limit;
        EXPECT_GT(waited, limit - 1 / 18.2) << limit;
        EXPECT_LT(waited, limit + 2 / 18.2) << limit;
    }
}

TEST(Clock, TimerStartsAgainFromZeroAtMidnight) {
    Rig rig(clock_time(23, 59, 59, 95));
    Platform& io = *rig.io;
    ClockWait wait(io, 0.1f);  // reads 86399.945
    EXPECT_EQ(io.timer_seconds(), 0.0f);
    EXPECT_NEAR(wait.elapsed(), 2 / 18.2, 0.01);
}

// ---- Tone and pause.

TEST(Tone, CallsStartAtLeastTheirDurationApartAndTheFirstDoesNotWait) {
    Rig rig;
    Platform& io = *rig.io;
    io.set_pixel(1, 1, 1);
    const Nanos t0 = io.now();
    silent_pause(io);
    EXPECT_EQ(io.now(), t0);  // nothing to wait for
    silent_pause(io);
    const Nanos t1 = io.now();
    EXPECT_GE(t1 - t0, kPauseTicks);
    EXPECT_LE(t1 - t0, kPauseTicks + 10);
    // Drawing that takes longer than the pause: the next call does not wait.
    for (int i = 0; i < 200; ++i) io.set_pixel(2, 2, 1);  // 13.2 ms
    const Nanos t2 = io.now();
    silent_pause(io);
    EXPECT_EQ(io.now(), t2);
    // Drawing that takes part of it: the call waits for the rest.
    for (int i = 0; i < 50; ++i) io.set_pixel(2, 2, 1);  // 3.3 ms
    silent_pause(io);
    EXPECT_GE(io.now() - t2, kPauseTicks);
    EXPECT_LE(io.now() - t2, kPauseTicks + 10);
}

TEST(Tone, DurationIsInClockTicks) {
    const struct {
        float ticks;
        Nanos at_least;
    } cases[] = {{1.0f, kSecond * 10 / 182}, {18.2f, kSecond}, {0.2f, kPauseTicks}, {0.0f, 0}, {-1.0f, 0}};
    for (const auto& c : cases) {
        Rig rig;
        rig.io->tone(440, c.ticks);
        const Nanos t = rig.io->now();
        rig.io->tone(440, c.ticks);
        EXPECT_GE(rig.io->now() - t, c.at_least) << c.ticks;
        EXPECT_LE(rig.io->now() - t, c.at_least + 100) << c.ticks;  // 18.2 as a single is a little more
    }
}

// ---- Random numbers.

TEST(RandomNumbers, UnitValuesAreTwentyFourBitFractionsBelowOne) {
    Random random;
    random.seed(43200.0f);
    double sum = 0;
    int low = 0;
    constexpr int kCount = 200000;
    for (int i = 0; i < kCount; ++i) {
        const float u = random.unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        const float scaled = u * 16777216.0f;
        ASSERT_EQ(scaled, std::floor(scaled));
        sum += u;
        low += u < 0.25f;
    }
    EXPECT_NEAR(sum / kCount, 0.5, 0.005);
    EXPECT_NEAR(static_cast<double>(low) / kCount, 0.25, 0.005);
    // The largest value there is stays below one even after the show's "14 r + 1" rounds it.
    const float largest = 16777215.0f / 16777216.0f;
    EXPECT_LT(largest, 1.0f);
    EXPECT_LT(to_pixel(14 * largest + 1), 16);
}

TEST(RandomNumbers, TheSequenceRepeatsFromItsSeed) {
    auto draw = [](float seed) {
        Random random;
        random.seed(seed);
        std::vector<float> values(64);
        for (auto& v : values) v = random.unit();
        return values;
    };
    EXPECT_EQ(draw(43200.0f), draw(43200.0f));
    EXPECT_NE(draw(43200.0f), draw(43200.055f));  // readings a tick apart
    EXPECT_NE(draw(0.0f), draw(1.0f));

    // A fixed seed given to the platform replaces the show's own.
    HeadlessHost host;
    Platform pinned(host, 7.0f);
    pinned.seed_random(123.0f);
    const float first = pinned.random_unit();
    pinned.seed_random(456.0f);
    EXPECT_EQ(pinned.random_unit(), first);
    EXPECT_EQ(draw(7.0f).front(), first);
}

// ---- The headless host.

TEST(Headless, ScriptedKeysArriveOnceTheClockReachesThem) {
    Rig rig(kNoon, {{kSecond, Key::character('x')}, {2 * kSecond, Key::character('y')}});
    Platform& io = *rig.io;
    auto draw_until = [&io](Nanos t) {
        while (io.now() < t) io.set_pixel(0, 0, 1);
    };
    draw_until(kSecond - 100'000);
    EXPECT_EQ(io.poll_key(), "");
    draw_until(kSecond);
    EXPECT_EQ(io.poll_key(), "x");
    EXPECT_EQ(io.poll_key(), "");
    draw_until(3 * kSecond);
    EXPECT_EQ(io.pending_keys(), 1u);
    EXPECT_EQ(io.poll_key(), "y");
}

TEST(Headless, TheTimeLimitStopsTheShow) {
    const std::vector<std::pair<const char*, std::function<void(Platform&)>>> waits = {
        {"drawing", [](Platform& io) { for (;;) io.set_pixel(0, 0, 1); }},
        {"waiting for a key", [](Platform& io) { io.wait_key(); }},
        {"reading the clock", [](Platform& io) { for (;;) io.timer_seconds(); }},
        {"pausing", [](Platform& io) { for (;;) silent_pause(io); }},
    };
    for (const auto& [name, wait] : waits) {
        Rig rig(kNoon, {}, kSecond);
        try {
            wait(*rig.io);
            ADD_FAILURE() << name << " returned";
        } catch (const ShowInterrupted& stop) {
            EXPECT_EQ(stop.exit_status, 3) << name;
        }
        EXPECT_LE(rig.io->now(), kSecond + 20 * kRefresh) << name;
    }
}

TEST(Headless, AKeyWaitAfterTheLastScriptedKeyEndsTheRunInsteadOfHanging) {
    Rig rig(kNoon, {{kSecond, Key::character('a')}});
    EXPECT_EQ(rig.io->wait_key(), "a");
    EXPECT_THROW(rig.io->wait_key(), ShowInterrupted);
}

struct RunRecord {
    std::vector<Nanos> present_times;
    std::vector<std::size_t> present_hashes;
    std::vector<std::uint8_t> final_screen;
    Nanos final_clock = 0;
    int exit_status = -1;
    friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

std::size_t hash_screen(const Screen& s) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight + 48);
    for (int y = 0; y < Screen::kHeight; ++y) bytes.append(reinterpret_cast<const char*>(s.row(y)), Screen::kWidth);
    for (const Rgb6& c : s.palette())
        bytes += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
    return std::hash<std::string>{}(bytes);
}

RunRecord play(Nanos start, std::vector<ScriptedKey> script, Nanos until) {
    RunRecord record;
    HeadlessHost host(start, std::move(script), until);
    host.on_present([&record](const Screen& s, Nanos now) {
        record.present_times.push_back(now);
        record.present_hashes.push_back(hash_screen(s));
    });
    auto io = std::make_unique<Platform>(host);
    auto state = std::make_unique<ShowState>();
    try {
        run_show(*io, *state);
        record.exit_status = 0;
    } catch (const ShowInterrupted& stop) {
        record.exit_status = stop.exit_status;
    }
    for (int y = 0; y < Screen::kHeight; ++y)
        record.final_screen.insert(record.final_screen.end(), io->screen().row(y),
                                   io->screen().row(y) + Screen::kWidth);
    record.final_clock = io->now();
    return record;
}

TEST(Headless, ARunIsExactlyRepeatable) {
    const std::vector<ScriptedKey> script = {{2 * kSecond, Key::character('q')},
                                             {3500 * kSecond / 1000, Key::extended(scan::kRight)}};
    constexpr Nanos kUntil = 5 * kSecond;
    const RunRecord a = play(clock_time(21, 15, 7, 33), script, kUntil);
    const RunRecord b = play(clock_time(21, 15, 7, 33), script, kUntil);
    EXPECT_FALSE(a.present_times.empty());
    EXPECT_EQ(a.present_times, b.present_times);
    EXPECT_EQ(a.present_hashes, b.present_hashes);
    EXPECT_TRUE(a.final_screen == b.final_screen);
    EXPECT_EQ(a.final_clock, b.final_clock);
    EXPECT_EQ(a.exit_status, b.exit_status);
    // Another start time seeds another sequence, so the pictures differ: the comparison above means
    // something.
    const RunRecord c = play(clock_time(21, 15, 8, 33), script, kUntil);
    EXPECT_NE(a.present_hashes, c.present_hashes);
}

// ---- When pictures are presented.

TEST(Presents, LongDrawingIsShownEveryTwoRefreshPeriods) {
    Rig rig;
    Platform& io = *rig.io;
    const Nanos per_call = pace::kCall + pace::kPlottedPixel;
    for (int i = 0; i < 40000; ++i) io.set_pixel(static_cast<float>(i % 640), static_cast<float>(i / 640), 1 + i % 15);
    ASSERT_GT(rig.presents.size(), 2u);
    EXPECT_GE(rig.presents.front(), 2 * kRefresh);
    EXPECT_LE(rig.presents.front(), 2 * kRefresh + per_call);
    EXPECT_GE(rig.smallest_gap(), 2 * kRefresh);
    EXPECT_LE(rig.largest_gap(), 2 * kRefresh + per_call);
    EXPECT_NEAR(static_cast<double>(rig.presents.size()), static_cast<double>(io.now()) / (2 * kRefresh), 2.0);
}

TEST(Presents, PollsPresentEveryRefreshUnlessFramesPause) {
    // Frames that end in a poll, like the walk's, are shown as often as the display allows.
    {
        Rig rig;
        Platform& io = *rig.io;
        for (int i = 0; i < 3000; ++i) {
            io.set_pixel(static_cast<float>(i % 640), 5, 1 + (i / 640) % 15);  // every call a change
            io.poll_key();
        }
        ASSERT_GT(rig.presents.size(), 2u);
        EXPECT_GE(rig.smallest_gap(), kRefresh);
        EXPECT_LE(rig.largest_gap(), kRefresh + pace::kCall + pace::kPlottedPixel);
    }
    // Where frames pause, a poll comes after the figure was taken down: it never presents, so the
    // picture is shown at the pauses only.
    {
        Rig rig;
        Platform& io = *rig.io;
        int taken_down = 0;
        rig.host.on_present([&](const Screen& s, Nanos now) {
            rig.presents.push_back(now);
            taken_down += s.at(300, 300) != 14;
        });
        for (int frame = 0; frame < 300; ++frame) {
            io.set_pixel(300, 300, 14);
            silent_pause(io);
            io.set_pixel(300, 300, 0);
            io.poll_key();
        }
        ASSERT_GT(rig.presents.size(), 50u);
        EXPECT_EQ(taken_down, 0);
    }
}

TEST(Presents, PausedFramesAreShownWholeAndNoFasterThanTheDisplay) {
    // Frames like the saucer's: put back the background, draw the figure in many calls, pause.
    Rig rig;
    Platform& io = *rig.io;
    constexpr int kFigurePixels = 60;
    int whole = 0, broken = 0;
    rig.host.on_present([&](const Screen& s, Nanos now) {
        rig.presents.push_back(now);
        int lit = 0;
        for (int y = 100; y < 140; ++y)
            for (int x = 0; x < 640; ++x) lit += s.at(x, y) == 14;
        (lit == kFigurePixels ? whole : broken) += 1;
    });
    for (int frame = 0; frame < 300; ++frame) {
        io.fill_box(0, 100, 639, 139, 0);
        for (int i = 0; i < kFigurePixels; ++i)
            io.set_pixel(static_cast<float>(frame + i), static_cast<float>(100 + i % 40), 14);
        silent_pause(io);
    }
    EXPECT_GT(whole, 100);
    EXPECT_EQ(broken, 0);
    EXPECT_GE(rig.smallest_gap(), kRefresh);
}

TEST(Presents, AnUnchangedPictureIsNotShownAgain) {
    Rig rig(kNoon, {{10 * kSecond, Key::character('k')}, {20 * kSecond, Key::character('l')}});
    Platform& io = *rig.io;
    io.draw_line(0, 0, 100, 100, 15);
    EXPECT_EQ(io.wait_key(), "k");
    // The change was shown once, as soon as the display allowed, not when the key came.
    ASSERT_EQ(rig.presents.size(), 1u);
    EXPECT_EQ(rig.presents[0], kRefresh);
    for (int i = 0; i < 100; ++i) silent_pause(io);
    for (int i = 0; i < 100; ++i) io.timer_seconds();
    for (int i = 0; i < 100; ++i) io.poll_key();
    io.set_pixel(50, 50, 15);  // already that colour: nothing to show
    io.set_palette_entry(15, 0x3f3f3f);  // already that colour
    EXPECT_EQ(io.wait_key(), "l");
    EXPECT_EQ(rig.presents.size(), 1u);
    // A palette change alone is a change to show.
    io.set_palette_entry(15, 0x000000);
    io.finish();
    EXPECT_EQ(rig.presents.size(), 2u);
}

TEST(Presents, WaitsShowTheLatestPictureAtTheNextRefresh) {
    Rig rig(kNoon, {{5 * kSecond, Key::character('k')}});
    Platform& io = *rig.io;
    io.set_pixel(1, 1, 1);
    io.timer_seconds();  // first reading: no wait, too early to present
    EXPECT_TRUE(rig.presents.empty());
    ClockWait wait(io, 0.1f);
    while (!wait.over()) {
    }
    ASSERT_EQ(rig.presents.size(), 1u);
    EXPECT_EQ(rig.presents[0], kRefresh);
    // Drawn just after a present: the key wait shows it one refresh period after that present.
    io.set_pixel(2, 2, 1);
    const Nanos drawn = io.now();
    io.wait_key();
    ASSERT_EQ(rig.presents.size(), 2u);
    EXPECT_GE(rig.presents[1], drawn);
    EXPECT_GE(rig.presents[1] - rig.presents[0], kRefresh);
    EXPECT_LE(rig.presents[1], std::max(drawn, rig.presents[0] + kRefresh));
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// ---- Which waits the show can observe.

// A host that notes how each moment reached it: a poll of the keys or a wait a key may end (wait_until),
// or a moment that reads no key and shows nothing (pass_time), which a host may let run ahead of real
// time. It lets time pass as the headless host does.
class NotingHost final : public Host {
public:
    Nanos start_time_of_day() const override { return 12 * 3600 * kSecond; }
    Nanos refresh_period() const override { return kSecond / 60; }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        calls.push_back(wake_on_key ? "key wait" : deadline == now ? "poll" : "timed wait");
        if (wake_on_key && keys.empty()) keys.push(Key::character('k'));
        return wake_on_key ? now : std::max(now, deadline);
    }
    Nanos pass_time(Nanos now, Nanos deadline, KeyRing&) override {
        calls.push_back("passed");
        return std::max(now, deadline);
    }
    void present(const Screen&, Nanos) override { calls.push_back("present"); }
    std::vector<std::string> calls;
};

TEST(HostCalls, OnlyPollsAndKeyWaitsAreWaitsTheShowCanTell) {
    struct Case {
        const char* name;
        void (*act)(Platform&);
        const char* must;      // a kind of call the action makes
        const char* must_not;  // one it never makes
    };
    const Case cases[] = {
        {"a poll", [](Platform& io) { io.poll_key(); }, "poll", "passed"},
        {"a wait for a key", [](Platform& io) { io.wait_key(); }, "key wait", "timed wait"},
        {"a long stretch of drawing",
         [](Platform& io) {
             for (int i = 0; i < 20000; ++i) io.set_pixel(static_cast<float>(i % 640), static_cast<float>(i / 640), 1);
         },
         "passed", "poll"},
        {"tones in a row", [](Platform& io) {
             for (int i = 0; i < 5; ++i) io.tone(30000, 0.2f);
         }, "passed", "timed wait"},
        {"a wait on the clock", [](Platform& io) {
             ClockWait wait(io, 0.1f);
             while (!wait.over()) {
             }
         }, "passed", "timed wait"},
    };
    for (const Case& c : cases) {
        NotingHost host;
        auto io = std::make_unique<Platform>(host);
        io->set_pixel(1, 1, 15);  // something to present
        c.act(*io);
        const auto has = [&](const char* kind) {
            return std::find(host.calls.begin(), host.calls.end(), kind) != host.calls.end();
        };
        EXPECT_TRUE(has(c.must)) << c.name;
        EXPECT_FALSE(has(c.must_not)) << c.name;
    }
}

}  // namespace
}  // namespace vk
