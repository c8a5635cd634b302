// The whole show under what a viewer and the clock can do to it: floods of keys, every key code, starts
// at the day's edges, and runs left going for hours. Every run is on the headless host, whose virtual
// clock jumps over waits, so hours of show time take seconds.
//
// The long runs last VK_LONG_RUN_HOURS hours of show time (1 when unset); tests/long-run.sh runs them
// for a whole day.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "figures/saucer.h"
#include "platform/headless_host.h"
#include "platform/platform.h"
#include "show/show.h"
#include "tests/show_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vk {
namespace {

constexpr Nanos kHour = 3600 * kSecond;
constexpr Nanos kNoon = 12 * kHour;
constexpr float kSeed = 4242.5f;

// Bytes the program holds on the heap right now.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::uint64_t hash_bytes(const std::uint8_t* p, std::size_t n, std::uint64_t h = 1469598103934665603ULL) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
    return h;
}

std::uint64_t hash_screen(const Screen& screen) {
    std::uint64_t h = hash_bytes(screen.row(0), static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight);
    for (const Rgb6& c : screen.palette())
        h = hash_bytes(&c.red, 1, hash_bytes(&c.green, 1, hash_bytes(&c.blue, 1, h)));
    return h;
}

// Passes the show's calls to a headless host and watches the keyboard buffer at every exchange.
class WatchedHost final : public Host {
public:
    WatchedHost(Nanos start, std::vector<ScriptedKey> keys, Nanos until) : inner(start, std::move(keys), until) {}
    Nanos start_time_of_day() const override { return inner.start_time_of_day(); }
    Nanos refresh_period() const override { return inner.refresh_period(); }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        const Nanos end = inner.wait_until(now, deadline, keys, wake_on_key);
        most_keys_held = std::max(most_keys_held, keys.size());
        return end;
    }
    void present(const Screen& screen, Nanos now) override { inner.present(screen, now); }

    HeadlessHost inner;
    std::size_t most_keys_held = 0;
};

struct Scene {
    std::string name;
    Nanos begin = 0;
    std::optional<Nanos> end;
    friend bool operator==(const Scene&, const Scene&) = default;
};

struct Present {
    Nanos at;
    std::uint64_t picture;
    friend bool operator==(const Present&, const Present&) = default;
};

struct ShowRun {
    bool ended = false;  // the show played to its end, not stopped by the host
    Nanos finished_at = 0;
    std::vector<Scene> scenes;
    std::vector<Present> presents;
    std::size_t most_keys_held = 0;
    std::size_t keys_dropped = 0;

    Nanos length(const std::string& scene) const {
        for (const Scene& s : scenes)
            if (s.name == scene && s.end) return *s.end - s.begin;
        ADD_FAILURE() << "scene " << scene << " did not end";
        return 0;
    }
    const Scene& scene(const std::string& name) const {
        for (const Scene& s : scenes)
            if (s.name == name) return s;
        throw std::runtime_error("scene " + name + " did not begin");
    }
};

class SceneLog final : public ShowObserver {
public:
    SceneLog(const Platform& io, std::vector<Scene>& scenes) : io_(io), scenes_(scenes) {}
    void scene_begins(std::string_view name) override { scenes_.push_back({std::string(name), io_.now(), {}}); }
    void scene_ends(std::string_view) override { scenes_.back().end = io_.now(); }

private:
    const Platform& io_;
    std::vector<Scene>& scenes_;
};

struct Play {
    Nanos start = kNoon;
    std::vector<ScriptedKey> keys;
    Nanos until = 600 * kSecond;
    bool record_pictures = true;
    // Called at every present with the show's state, for the long runs.
    std::function<void(const Screen&, Nanos, const ShowState&)> watch = nullptr;
};

ShowRun play(Play p) {
    ShowRun run;
    WatchedHost host(p.start, std::move(p.keys), p.until);
    Platform io(host, kSeed);
    ShowState show;
    host.inner.on_present([&](const Screen& screen, Nanos now) {
        if (p.record_pictures) run.presents.push_back({now, hash_screen(screen)});
        if (p.watch) p.watch(screen, now, show);
    });
    SceneLog log(io, run.scenes);
    try {
        run_show(io, show, &log);
        run.ended = true;
    } catch (const ShowInterrupted&) {
    }
    run.finished_at = io.now();
    run.most_keys_held = host.most_keys_held;
    run.keys_dropped = host.inner.keys_dropped();
    return run;
}

ScriptedKey at(double seconds, Key key) { return {static_cast<Nanos>(seconds * kSecond), key}; }
Key ch(char c) { return Key::character(c); }
const Key kEsc = Key::character(code::kEscape);

// Every key the flight scene must ignore: every character code but Escape, "?" and "B", every scan code
// but the two arrows, and a key with no code at all.
std::vector<Key> keys_without_effect_in_flight() {
    std::vector<Key> keys;
    for (int c = 1; c < 256; ++c)
        if (c != code::kEscape && c != '?' && c != 'B') keys.push_back(Key::character(static_cast<char>(c)));
    for (int s = 0; s < 256; ++s)
        if (s != scan::kLeft && s != scan::kRight) keys.push_back(Key::extended(static_cast<std::uint8_t>(s)));
    keys.push_back(Key::unmapped());
    return keys;
}

// ---- The saucer's frame where its corners round apart.

// At a y ending in .5 the rectangle's top and bottom rows round in opposite directions (ties go to the
// even row); the frame must still be 20 rows high. Where x + 12 rounds up to a tie, the last light of the
// row lands one column further and the rectangle widens to take it. Either way the picture is left as it
// was.
TEST(SaucerFrame, KeepsItsTwentyRowsAndLeavesThePictureWhereItsCornersRoundApart) {
    const struct {
        float x, y;
        int width;
    } cases[] = {{300, 60.5f, 25}, {300, 61.5f, 25}, {53.4999962f, 150, 26}, {54.5000038f, 150, 25},
                 {500.5f, 100.5f, 25}, {300, 150, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << ", y " << c.y);
        HeadlessHost host;
        Platform io(host);
        io.set_screen_mode();
        for (int i = 0; i < 640; i += 3) io.draw_line(static_cast<float>(i), 0, static_cast<float>(i), 479, 7);
        const std::uint64_t before = hash_screen(io.screen());
        ShowState show;
        for (const float size : {5.0f, 5.0f, 3.0f}) {  // a full drawing, a quick frame, a full drawing
            draw_saucer_frame(io, show, c.x, c.y, size, show.drawn_size);
            EXPECT_EQ(show.background_image.width, c.width);
            EXPECT_EQ(show.background_image.height, 20);
            EXPECT_EQ(show.saucer_image.width, c.width);
            EXPECT_EQ(show.saucer_image.height, 20);
            EXPECT_EQ(hash_screen(io.screen()), before);
        }
    }
}

// ---- The keyboard.

// The monsters end at 1 s and the marquee at 2 s; the saucer cruises until Escape at 40 s.
const std::vector<ScriptedKey> kFlightScript = {at(1, ch('x')), at(2, ch('x')), at(40, kEsc)};

TEST(KeyFlood, KeysWithoutAMeaningInTheFlightChangeNothingAnywhereInTheShow) {
    const ShowRun quiet = play({.keys = kFlightScript});
    ASSERT_TRUE(quiet.ended);
    const Nanos flight_begins = quiet.scene("flight").begin;
    ASSERT_LT(flight_begins, 4 * kSecond);

    // Every such key, one every 20 ms (about two frames) from 4 s to 34 s, and then 2000 at one instant.
    std::vector<ScriptedKey> flood = kFlightScript;
    const std::vector<Key> ignored = keys_without_effect_in_flight();
    std::size_t typed = 0;
    for (Nanos t = 4 * kSecond; t < 34 * kSecond; t += kSecond / 50)
        flood.push_back({t, ignored[typed++ % ignored.size()]});
    ASSERT_GT(typed, 2 * ignored.size());  // each code more than once
    for (int n = 0; n < 2000; ++n) flood.push_back(at(35, ignored[static_cast<std::size_t>(n) % ignored.size()]));

    const ShowRun flooded = play({.keys = flood});
    ASSERT_TRUE(flooded.ended);
    EXPECT_EQ(flooded.scenes, quiet.scenes);
    EXPECT_TRUE(flooded.presents == quiet.presents) << "the pictures differ";
    // The buffer filled at the burst and held no more than its capacity; the rest of the burst was lost.
    EXPECT_EQ(flooded.most_keys_held, KeyRing::kCapacity);
    EXPECT_GE(flooded.keys_dropped, 2000 - KeyRing::kCapacity);
    EXPECT_LE(flooded.keys_dropped, 2000u);
}

// The same comparison sees the keys that do mean something, so a key that slipped through would show.
TEST(KeyFlood, EachKeyTheFlightTestsChangesTheShow) {
    const ShowRun quiet = play({.keys = kFlightScript});
    struct Case {
        const char* name;
        std::vector<ScriptedKey> keys;
    };
    const Case cases[] = {
        {"left arrow", {at(10, Key::extended(scan::kLeft))}},
        {"left then right arrow", {at(10, Key::extended(scan::kLeft)), at(12, Key::extended(scan::kRight))}},
        {"question mark", {at(10, ch('?')), at(11, ch('x'))}},
        {"Escape", {at(10, kEsc)}},
        {"B", {at(10, ch('B'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShowRun keyed = play({.keys = testing::concat({kFlightScript, c.keys})});
        EXPECT_TRUE(keyed.ended);
        EXPECT_FALSE(keyed.presents == quiet.presents);
    }
}

TEST(KeyFlood, BurstsInEveryScenePassThroughABoundedBuffer) {
    // Thousands of keys at once, of every kind, where each scene reads keys or does not (the approach);
    // then "B" presses, spaced out, to end whatever is still waiting.
    const double bursts[] = {0.5, 3, 5, 7, 9, 11};
    std::vector<ScriptedKey> keys;
    std::vector<Key> every = keys_without_effect_in_flight();
    for (const Key k : {ch('?'), ch('B'), kEsc, Key::extended(scan::kLeft), Key::extended(scan::kRight)})
        every.push_back(k);
    std::size_t n = 0;
    for (const double t : bursts)
        for (int i = 0; i < 3000; ++i) keys.push_back(at(t, every[n++ % every.size()]));
    for (int i = 0; i < 40; ++i) keys.push_back(at(13 + 0.5 * i, ch('B')));

    const ShowRun run = play({.keys = keys, .record_pictures = false});
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.most_keys_held, KeyRing::kCapacity);
    EXPECT_GE(run.keys_dropped, std::size(bursts) * (3000 - KeyRing::kCapacity));
}

// ---- The clock's edges.

// A show whose every clock wait runs to its limit: the monsters end at 1 s, the marquee steps until 10 s,
// the saucer flies until Escape at 20 s, and the beam, the walk and the last line run out by themselves.
const std::vector<ScriptedKey> kWaitingScript = {at(1, ch('x')), at(10, ch('x')), at(20, kEsc)};

TEST(ClockEdges, EveryWaitSpanningMidnightLastsAsLongAsOneSpanningNoon) {
    const ShowRun noon = play({.start = kNoon, .keys = kWaitingScript});
    ASSERT_TRUE(noon.ended);
    // The beam runs out after more than 10 s and the last line after more than 3 s.
    ASSERT_GT(noon.length("beam"), 10 * kSecond);
    ASSERT_LT(noon.length("beam"), 10 * kSecond + kSecond / 4);
    const Nanos closing_end = *noon.scene("closing").end;
    const Nanos beam_begin = noon.scene("beam").begin;

    struct Case {
        const char* name;
        Nanos midnight_at;  // show time at which the clock passes midnight
    };
    const Case cases[] = {
        {"23:59:59.90, during the first monster", kSecond / 10},
        {"00:00:00.00, at the start", 0},
        {"during the marquee's steps", 5 * kSecond + kSecond / 37},
        {"during the flight's pauses", 15 * kSecond + kSecond / 53},
        {"5 s into the beam", beam_begin + 5 * kSecond},
        {"just after the beam began", beam_begin + kSecond / 20},
        {"1.5 s into the last line", closing_end - 3 * kSecond / 2},
        {"just before the last line runs out", closing_end - kSecond / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Nanos start = (kDay - c.midnight_at) % kDay;
        // Twelve hours earlier the clock's ticks fall at the same show times, so everything must match.
        const ShowRun across_midnight = play({.start = start, .keys = kWaitingScript});
        const ShowRun across_noon = play({.start = start - kNoon, .keys = kWaitingScript});
        EXPECT_EQ(across_midnight.scenes, across_noon.scenes);
        if (!across_midnight.ended) {
            ADD_FAILURE() << "the show did not reach its end";
            continue;
        }
        EXPECT_TRUE(across_midnight.presents == across_noon.presents) << "the pictures or their times differ";
        EXPECT_GT(across_midnight.length("beam"), 10 * kSecond);
    }
}

// ---- Long runs.

Nanos long_run_length() {
    const char* hours = std::getenv("VK_LONG_RUN_HOURS");
    const double h = hours ? std::atof(hours) : 1.0;
    return static_cast<Nanos>((h > 0 ? h : 1.0) * static_cast<double>(kHour));
}

// Samples the heap at regular show times. Buffers may grow once to the largest size in use, but no more
// than a little: anything that kept a byte a frame would hold hundreds of kilobytes within the hour.
class HeapSamples {
public:
    // Room for every sample is made up front, so that taking one allocates nothing.
    explicit HeapSamples(Nanos every) : every_(every) { samples_.reserve(64); }
    void at(Nanos now) {
        if (now < next_) return;
        samples_.push_back(heap_in_use());
        next_ = now + every_;
    }
    void expect_flat() const {
        ASSERT_GE(samples_.size(), 3u);
        const std::size_t settled = samples_[1];
        const std::size_t most = *std::max_element(samples_.begin() + 1, samples_.end());
        EXPECT_LE(most, settled + 4096) << "the heap grew from " << settled << " to " << most << " bytes";
        EXPECT_LE(samples_.back(), most);
    }

private:
    Nanos every_;
    Nanos next_ = 0;
    std::vector<std::size_t> samples_;
};

// Which rotation of the marquee text a picture of its row shows, learnt by printing each one.
class MarqueeReader {
public:
    MarqueeReader() {
        const std::string text = "     Jeigu jau silpna, pasitraukite nuo ekrano...";
        HeadlessHost host;
        Platform io(host);
        io.set_screen_mode();
        io.set_text_colour(15);
        for (std::size_t k = 0; k < text.size(); ++k) {
            io.locate(28, 10);
            io.print_text(text.substr(k) + text.substr(0, k), true);
            rotation_[band(io.screen())] = static_cast<int>(k);
        }
    }
    static std::uint64_t band(const Screen& screen) {
        std::uint64_t h = 7;
        for (int y = 27 * 16; y < 28 * 16; ++y) h = hash_bytes(screen.row(y) + 72, 49 * 8, h);
        return h;
    }
    // The rotation shown: k when the line starts with the text's character k; -1 for any other picture.
    int read(const Screen& screen) const {
        const auto found = rotation_.find(band(screen));
        return found == rotation_.end() ? -1 : found->second;
    }
    std::size_t count() const { return rotation_.size(); }

private:
    std::map<std::uint64_t, int> rotation_;
};

TEST(LongRun, TheMarqueeSwaysOnWithoutEnd) {
    const Nanos length = long_run_length();
    const MarqueeReader reader;
    ASSERT_EQ(reader.count(), 49u);  // every rotation looks different

    HeapSamples heap(length / 12);
    std::vector<int> steps;  // the rotation at each step, after the monsters
    std::vector<Nanos> step_times;
    // Made room for up front, so that the heap measures the show and not this record.
    steps.reserve(static_cast<std::size_t>(length / (kSecond / 10)) + 100);
    step_times.reserve(steps.capacity());
    const ShowRun run = play({.keys = {at(1, ch('x'))}, .until = length, .record_pictures = false,
                          .watch = [&](const Screen& screen, Nanos now, const ShowState&) {
                              heap.at(now);
                              const int k = reader.read(screen);
                              if (k >= 0 && (steps.empty() || k != steps.back())) {
                                  steps.push_back(k);
                                  step_times.push_back(now);
                              }
                          }});
    EXPECT_FALSE(run.ended);
    EXPECT_GE(run.finished_at, length);
    ASSERT_EQ(run.scenes.size(), 1u);  // still in the title scene
    heap.expect_flat();

    // Each step moves the line one place, and after the first nine the pattern is for ever 26 places to
    // the left, then 24 to the right: a drift of two places to the left per cycle of 50 steps.
    ASSERT_GT(steps.size(), 100u);
    std::vector<int> moves;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const int d = (steps[i] - steps[i - 1] + 49) % 49;
        ASSERT_TRUE(d == 1 || d == 48) << "step " << i << " moved the line from " << steps[i - 1] << " to " << steps[i];
        moves.push_back(d == 1 ? +1 : -1);  // +1: one place to the left
    }
    // The first recorded step is already the first one right; the first 8 moves after it go right.
    for (std::size_t i = 0; i < 8; ++i) ASSERT_EQ(moves[i], -1) << i;
    for (std::size_t i = 8; i < moves.size(); ++i) {
        const std::size_t in_cycle = (i - 8) % 50;
        ASSERT_EQ(moves[i], in_cycle < 26 ? +1 : -1) << "move " << i;
    }
    // Steps keep their pace: two clock ticks each, to the end. The first step starts part-way through a
    // tick, so it may be a tick shorter.
    const Nanos two_ticks = 2 * 10 * kSecond / 182;
    for (std::size_t i = 2; i < step_times.size(); ++i) {
        const Nanos gap = step_times[i] - step_times[i - 1];
        ASSERT_GE(gap, two_ticks - kSecond / 100) << "step " << i;
        ASSERT_LE(gap, two_ticks + kSecond / 60 + kSecond / 100) << "step " << i;
    }
    EXPECT_GT(step_times.back(), length - kSecond);
    // Every rotation came up.
    EXPECT_EQ(std::set<int>(steps.begin(), steps.end()).size(), 49u);
    RecordProperty("marquee_steps", static_cast<int>(steps.size()));
}

TEST(LongRun, TheSaucerCruisesOnItsPathWithoutEnd) {
    const Nanos length = long_run_length();
    HeapSamples heap(length / 12);
    float low_x = 1e9f, high_x = -1e9f, low_y = 1e9f, high_y = -1e9f;
    float previous_path = 0, previous_wobble = 0;
    std::size_t path_wraps = 0, wobble_wraps = 0, samples = 0;
    Nanos last_path_wrap = 0, last_wobble_wrap = 0;
    Nanos flight_seen = -1;
    const ShowRun run = play({.keys = {at(1, ch('x')), at(2, ch('x'))}, .until = length, .record_pictures = false,
                          .watch = [&](const Screen&, Nanos now, const ShowState& show) {
                              heap.at(now);
                              if (show.path_phase == 0 && show.wobble_phase == 0 && path_wraps == 0) return;
                              if (flight_seen < 0) flight_seen = now;
                              ++samples;
                              low_x = std::min(low_x, show.saucer_x);
                              high_x = std::max(high_x, show.saucer_x);
                              low_y = std::min(low_y, show.saucer_y);
                              high_y = std::max(high_y, show.saucer_y);
                              if (show.path_phase < previous_path) ++path_wraps, last_path_wrap = now;
                              if (show.wobble_phase < previous_wobble) ++wobble_wraps, last_wobble_wrap = now;
                              ASSERT_EQ(show.background_image.height, 20);
                              ASSERT_EQ(show.saucer_image.height, 20);
                              previous_path = show.path_phase;
                              previous_wobble = show.wobble_phase;
                              ASSERT_GE(show.path_phase, 0);
                              ASSERT_LE(show.path_phase, 6.29f);
                              ASSERT_GE(show.wobble_phase, 0);
                              ASSERT_LE(show.wobble_phase, 6.29f);
                          }});
    EXPECT_FALSE(run.ended);
    ASSERT_EQ(run.scenes.size(), 2u);  // still in the flight
    EXPECT_FALSE(run.scenes[1].end.has_value());
    heap.expect_flat();

    // On its path, and all over it.
    EXPECT_GE(low_x, 50.0f);
    EXPECT_LE(high_x, 550.0f);
    EXPECT_GE(low_y, 80.0f);
    EXPECT_LE(high_y, 220.0f);
    EXPECT_LT(low_x, 51.0f);
    EXPECT_GT(high_x, 549.0f);
    EXPECT_LT(low_y, 85.0f);
    EXPECT_GT(high_y, 215.0f);

    // The path wraps every 629 frames, about 7 s at a frame per pause; the wobble about half as often.
    // Both keep wrapping to the end.
    const double seconds = static_cast<double>(length - flight_seen) / kSecond;
    EXPECT_GT(static_cast<double>(path_wraps), seconds / 8);
    EXPECT_LT(static_cast<double>(path_wraps), seconds / 6);
    EXPECT_GT(static_cast<double>(wobble_wraps), seconds / 20);
    RecordProperty("path_wraps", static_cast<int>(path_wraps));
    RecordProperty("wobble_wraps", static_cast<int>(wobble_wraps));
    RecordProperty("presents_sampled", static_cast<int>(samples));
    EXPECT_GT(last_path_wrap, length - 10 * kSecond);
    EXPECT_GT(last_wobble_wrap, length - 120 * kSecond);
}

}  // namespace
}  // namespace vk
