// Kept shows: the file's writer and strict reader, and that a show kept on a host whose clock is real
// (late wake-ups, keys at odd moments, a stall) plays again on the headless host picture for picture.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_host.h"
#include "platform/key_names.h"
#include "kept/recording_host.h"
#include "kept/replaying_host.h"
#include "kept/show_file.h"
#include "kept/show_link.h"
#include "show/show.h"

namespace vk {
namespace {

// A host standing in for the window: its waits end late by a varying few milliseconds as real ones do,
// keys arrive at moments of real time (the first wait that reaches one takes it in, and a wait that may
// wake on a key returns then), and at `stall_at` the process stands still for `stall_length`.
class RealTimeHost final : public Host {
public:
    RealTimeHost(std::vector<ScriptedKey> keys, Nanos stall_at, Nanos stall_length)
        : keys_(std::move(keys)), stall_at_(stall_at), stall_length_(stall_length) {}

    Nanos start_time_of_day() const override { return 23 * 3600 * kSecond + 59 * 60 * kSecond + 123'456'789; }
    Nanos refresh_period() const override { return kSecond / 75; }
    void present(const Screen& screen, Nanos now) override {
        ++presents;
        hashes.push_back(picture_hash(screen));
        times.push_back(now);
    }

    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        if (now > 900 * kSecond) throw ShowInterrupted{3, "time limit"};
        real_ = std::max(real_, now);
        if (!stalled_ && real_ >= stall_at_) {
            stalled_ = true;
            real_ += stall_length_;
        }
        // Late by 0..3 ms, a different amount each time.
        jitter_ = (jitter_ * 1103515245 + 12345) & 0x7fffffff;
        const Nanos late = static_cast<Nanos>(jitter_ % 3'000'000);
        for (;;) {
            if (next_ < keys_.size() && keys_[next_].at <= real_) {
                keys.push(keys_[next_++].key);
                continue;
            }
            if (wake_on_key && !keys.empty()) return real_;
            if (real_ >= deadline) return real_ + late;
            const Nanos key_time = next_ < keys_.size() ? keys_[next_].at : kForever;
            if (key_time > deadline) {
                real_ = deadline;
                return real_ + late;
            }
            real_ = key_time;
        }
    }

    std::size_t presents = 0;
    std::vector<std::uint64_t> hashes;
    std::vector<Nanos> times;

private:
    std::vector<ScriptedKey> keys_;
    std::size_t next_ = 0;
    Nanos stall_at_, stall_length_;
    bool stalled_ = false;
    Nanos real_ = 0;
    std::uint64_t jitter_ = 1;
};

std::vector<ScriptedKey> keys_of(const std::vector<std::pair<double, std::string>>& list) {
    std::vector<ScriptedKey> keys;
    for (const auto& [at, name] : list) keys.push_back({static_cast<Nanos>(at * kSecond), *key_named(name)});
    return keys;
}

struct Played {
    std::vector<std::uint64_t> hashes;
    std::vector<Nanos> times;
};

Played replay_headless(const ShowRecord& record) {
    HeadlessHost host(record.start_time_of_day);
    ReplayingHost replaying(host, record);
    Played played;
    host.on_present([&](const Screen& screen, Nanos now) {
        played.hashes.push_back(picture_hash(screen));
        played.times.push_back(now);
    });
    run_show(replaying);
    return played;
}

struct KeptRun {
    const char* name;
    std::vector<std::pair<double, std::string>> keys;
    double stall_at, stall_seconds;
};

class KeptShowTest : public ::testing::TestWithParam<KeptRun> {};

// The show kept on the real-time host, through its file, presents on the headless host the very same
// pictures at the very same times, and the file's count and hash say so.
TEST_P(KeptShowTest, PlaysAgainPictureForPicture) {
    const KeptRun& run = GetParam();
    RealTimeHost real(keys_of(run.keys), static_cast<Nanos>(run.stall_at * kSecond),
                      static_cast<Nanos>(run.stall_seconds * kSecond));
    RecordingHost recorder(real);
    const ShowEnd end = run_show(recorder);
    ASSERT_EQ(end.exit_status, 0);
    const ShowRecord kept = recorder.record();
    EXPECT_TRUE(kept.finished());
    EXPECT_EQ(kept.presents, real.presents);
    ASSERT_FALSE(real.hashes.empty());
    EXPECT_EQ(kept.last_picture, real.hashes.back());

    std::string error;
    const auto read = parse_show_record(show_record_json(kept), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, kept);

    const Played again = replay_headless(*read);
    EXPECT_EQ(again.hashes, real.hashes);
    EXPECT_EQ(again.times, real.times);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KeptShowTest,
    ::testing::Values(
        // A stall of a second in the flight, the arrows, the credit line, Esc and B, keys in the beam and
        // the closing.
        KeptRun{"stall_in_flight",
                {{20, "x"},
                 {22, "Left"},
                 {23.5, "Right"},
                 {24.5, "Left"},
                 {25, "?"},
                 {27, "Esc"},
                 {40, "B"},
                 {45, "a"},
                 {55, "b"}},
                24,
                1},
        // "B" at once; keys typed in a flood; the stall before the show's first reading of the clock, so
        // that even the seed comes from a kept wait.
        KeptRun{"flood_and_early_stall",
                {{5, "x"}, {5, "y"}, {5, "z"}, {21, "B"}, {21, "B"}, {70, "q"}, {100, "q"}},
                0,
                0.5}),
    [](const ::testing::TestParamInfo<KeptRun>& info) { return std::string(info.param.name); });

// The keys typed and the stall show in the kept waits.
TEST(RecordingHost, KeepsKeysAndStallsAndNothingElse) {
    RealTimeHost real(keys_of({{20, "x"}, {22, "Left"}, {27, "B"}, {35, "a"}, {45, "b"}}), 24 * kSecond, kSecond);
    RecordingHost recorder(real);
    run_show(recorder);
    const ShowRecord kept = recorder.record();
    std::vector<Key> keys;
    std::size_t stalls = 0;
    for (const KeptWait& w : kept.waits) {
        keys.insert(keys.end(), w.keys.begin(), w.keys.end());
        if (w.keys.empty()) ++stalls;
    }
    const std::vector<Key> typed{*key_named("x"), *key_named("Left"), *key_named("B"), *key_named("a"),
                                 *key_named("b")};
    EXPECT_EQ(keys, typed);
    // One stall: the jitter of a few milliseconds is no stall.
    EXPECT_EQ(stalls, 1u);
    EXPECT_GT(kept.wait_count, kept.waits.size());
}

// A show stopped before its end stops its replay at the same wait.
TEST(RecordingHost, AStoppedShowStopsItsReplayThere) {
    RealTimeHost real(keys_of({{20, "x"}}), kForever, 0);
    RecordingHost recorder(real);
    run_show(recorder);  // the flight never ends: the real-time host's time limit stops it
    const ShowRecord kept = recorder.record();
    EXPECT_FALSE(kept.finished());
    HeadlessHost host(kept.start_time_of_day);
    ReplayingHost replaying(host, kept);
    std::size_t presents = 0;
    host.on_present([&](const Screen&, Nanos) { ++presents; });
    EXPECT_EQ(run_show(replaying).exit_status, 0);
    EXPECT_EQ(presents, kept.presents);
}

// Stops the show at its `at`-th wait, the way a program that cannot unwind it does: the recorder is told
// where it stands, and only then does a stop (of another ending, which the recorder must not take) pass.
struct StopsInPlace final : Host {
    StopsInPlace(Host& inner, std::uint64_t at) : inner(inner), at(at) {}
    Nanos start_time_of_day() const override { return inner.start_time_of_day(); }
    Nanos refresh_period() const override { return inner.refresh_period(); }
    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        stop_at_mine();
        return inner.wait_until(now, deadline, keys, wake_on_key);
    }
    Nanos pass_time(Nanos now, Nanos deadline, KeyRing& keys) override {
        stop_at_mine();
        return inner.pass_time(now, deadline, keys);
    }
    void present(const Screen& screen, Nanos now) override { inner.present(screen, now); }
    void stop_at_mine() {
        if (++waits != at) return;
        recorder->stop_here(ShowEnding::Limit);
        throw ShowInterrupted{1, "after the stop in place", false, ShowEnding::Quit};
    }
    Host& inner;
    std::uint64_t at;
    std::uint64_t waits = 0;
    RecordingHost* recorder = nullptr;
};

// A show stopped where it stands is kept as the same stop thrown through the recorder would keep it; a
// stop in place asked for outside any wait or present is no stop.
TEST(RecordingHost, AStopInPlaceIsKeptAsAThrownOne) {
    const Nanos start = 21 * 3600 * kSecond;
    HeadlessHost limited(start, keys_of({{3, "x"}, {6, "x"}}), 9 * kSecond);
    RecordingHost thrown(limited);
    run_show(thrown);
    const ShowRecord want = thrown.record();
    ASSERT_EQ(want.stopped_in, StopPoint::Wait);
    ASSERT_EQ(want.ended, ShowEnding::Limit);

    HeadlessHost unlimited(start, keys_of({{3, "x"}, {6, "x"}}), kForever);
    StopsInPlace stopping(unlimited, want.wait_count);
    RecordingHost in_place(stopping);
    stopping.recorder = &in_place;
    in_place.stop_here(ShowEnding::Closed);  // no show under way yet
    EXPECT_EQ(in_place.record().stopped_in, StopPoint::None);
    run_show(in_place);
    const ShowRecord got = in_place.record();
    EXPECT_EQ(got.stopped_in, StopPoint::Wait);
    EXPECT_EQ(got.ended, ShowEnding::Limit);
    EXPECT_EQ(got.wait_count, want.wait_count);
    EXPECT_EQ(got.presents, want.presents);
    EXPECT_EQ(got.last_picture, want.last_picture);
    EXPECT_EQ(show_record_link(got), show_record_link(want));
}

// ---- The reader.

ShowRecord small_record() {
    ShowRecord r;
    r.start_time_of_day = 12 * 3600 * kSecond;
    r.refresh = 16'666'666;
    r.waits = {{3, 1'000'000'000, {*key_named("Esc"), *key_named("\""), *key_named("\\")}},
               {9, 2'500'000'000, {}},
               {12, 2'500'000'000, {Key::unmapped(), Key::character(static_cast<char>(200)), Key::extended(90)}}};
    r.wait_count = 40;
    r.presents = 7;
    r.last_picture = 0x0123456789abcdefULL;
    return r;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "\"" << from << "\" is not in the file";
    else text.replace(at, from.size(), to);
    return text;
}

TEST(ShowRecordFile, EveryKeyAndFieldSurvivesTheFile) {
    const ShowRecord r = small_record();
    std::string error;
    // An editor may have put a byte-order mark before it.
    for (const std::string start : {"", "\xEF\xBB\xBF"}) {
        const auto read = parse_show_record(start + show_record_json(r), error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(*read, r);
    }
}

// Each ending and stop point has a word of its own that reads back as it, so a kept show says how it ended
// whichever way that was; a word of neither reads as nothing.
TEST(ShowRecordFile, EveryEndingAndStopPointHasAWordThatReadsBack) {
    std::set<std::string_view> words;
    for (int e = 0; e <= static_cast<int>(ShowEnding::Astray); ++e) {
        const auto ending = static_cast<ShowEnding>(e);
        EXPECT_EQ(ending_named(ending_word(ending)), ending) << ending_word(ending);
        EXPECT_TRUE(words.insert(ending_word(ending)).second) << ending_word(ending) << " twice";
    }
    words.clear();
    for (const StopPoint point : {StopPoint::None, StopPoint::Wait, StopPoint::Present}) {
        EXPECT_EQ(stop_point_named(stop_point_word(point)), point) << stop_point_word(point);
        EXPECT_TRUE(words.insert(stop_point_word(point)).second) << stop_point_word(point) << " twice";
    }
    for (const std::string_view word : {"", "End", "wait ", "window_lost", "none"})
        EXPECT_EQ(ending_named(word), std::nullopt) << word;
    for (const std::string_view word : {"", "end", "Present"}) EXPECT_EQ(stop_point_named(word), std::nullopt) << word;
}

// Files of the first version, which said only whether the show ran to its end, are still read: a show
// not finished was stopped in its last wait.
TEST(ShowRecordFile, VersionOneFilesAreRead) {
    const std::string v2 = show_record_json(small_record());
    const std::string fields = "\"ended\": \"end\", \"stopped_in\": \"none\"";
    for (const bool finished : {true, false}) {
        std::string v1 = replaced(replaced(v2, "\"version\": 2", "\"version\": 1"), fields,
                                  finished ? "\"finished\": true" : "\"finished\": false");
        std::string error;
        const auto read = parse_show_record(v1, error);
        ASSERT_TRUE(read) << error << " in " << v1;
        EXPECT_EQ(read->ended, finished ? ShowEnding::End : ShowEnding::Closed);
        EXPECT_EQ(read->stopped_in, finished ? StopPoint::None : StopPoint::Wait);
        EXPECT_EQ(read->waits, small_record().waits);
    }
    std::string error;
    const std::string link = "show=1.gpy6p5amu.9x82y.0.42b.1ws.e5689ee1d5539016.1-9curn-";
    const auto read = parse_show_link(link, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->stopped_in, StopPoint::Wait);
}

struct BadFile {
    const char* name;
    std::string from, to;  // the good file with `from` replaced by `to`
    std::string error;     // a part of the message
};

class BadShowRecordTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadShowRecordTest, IsRefusedWithItsReason) {
    const BadFile& bad = GetParam();
    const std::string good = show_record_json(small_record());
    const std::string text = bad.from.empty() ? bad.to : replaced(good, bad.from, bad.to);
    std::string error;
    EXPECT_FALSE(parse_show_record(text, error));
    EXPECT_NE(error.find(bad.error), std::string::npos) << "error: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadShowRecordTest,
    ::testing::Values(
        BadFile{"empty", "", "", "the file ends too soon"},
        BadFile{"cut_in_a_string", "", show_record_json(small_record()).substr(0, 30), "the file ends too soon"},
        BadFile{"cut_in_the_waits", "", show_record_json(small_record()).substr(0, 200), "the file ends too soon"},
        BadFile{"cut_before_the_end", "",
                show_record_json(small_record()).substr(0, show_record_json(small_record()).size() - 3),
                "the file ends too soon"},
        BadFile{"not_json", "", "GIF89a", "'{' expected"},
        BadFile{"foreign_format", "\"vorkandelita show\"", "\"other show\"", "not a kept show"},
        BadFile{"unknown_version", "\"version\": 2", "\"version\": 3", "unknown version 3"},
        BadFile{"version_as_text", "\"version\": 2", "\"version\": \"2\"", "a number expected"},
        BadFile{"unknown_key", "\"Esc\"", "\"Escape\"", "unknown key \"Escape\""},
        BadFile{"key_code_not_canonical", "\"code 200\"", "\"code 0200\"", "unknown key"},
        BadFile{"named_key_by_code", "\"code 200\"", "\"code 27\"", "unknown key \"code 27\""},
        BadFile{"times_out_of_order", "\"at\": 2500000000, \"keys\": [\"scan", "\"at\": 2400000000, \"keys\": [\"scan",
                "times are out of order"},
        BadFile{"waits_out_of_order", "\"wait\": 12", "\"wait\": 9", "waits are out of order"},
        BadFile{"wait_zero", "\"wait\": 3", "\"wait\": 0", "counted from 1"},
        BadFile{"wait_after_the_last", "\"wait_count\": 40", "\"wait_count\": 11", "after the last wait"},
        BadFile{"start_past_midnight", "\"start\": 43200000000000", "\"start\": 86400000000000",
                "start time of day is out of range"},
        BadFile{"seed_of_another_start", "\"start\": 43200000000000", "\"start\": 43300000000000", "the seed"},
        BadFile{"refresh_zero", "\"refresh\": 16666666", "\"refresh\": 0", "refresh period is 0"},
        BadFile{"negative_time", "\"at\": 1000000000", "\"at\": -1", "a whole number 0 or more expected"},
        BadFile{"fractional_count", "\"presents\": 7", "\"presents\": 7.5", "a whole number"},
        BadFile{"huge_number", "\"presents\": 7", "\"presents\": 99999999999999999999", "too large"},
        BadFile{"field_twice", "\"presents\": 7", "\"presents\": 7, \"presents\": 7", "given twice"},
        BadFile{"field_missing", "\"ended\": \"end\", ", "", "\"ended\" is missing"},
        BadFile{"unknown_ending", "\"ended\": \"end\"", "\"ended\": \"finished\"", "unknown ending"},
        BadFile{"stop_of_a_show_that_ended", "\"stopped_in\": \"none\"", "\"stopped_in\": \"wait\"",
                "was not stopped anywhere"},
        BadFile{"quit_without_a_stop", "\"ended\": \"end\"", "\"ended\": \"quit\"", "stopped in a wait or a present"},
        BadFile{"version_1_field_in_version_2", "\"ended\": \"end\", \"stopped_in\": \"none\"", "\"finished\": true",
                "\"ended\" is missing"},
        BadFile{"time_beyond_any_run", "\"at\": 2500000000, \"keys\": [\"scan", "\"at\": 9200000000000000000, \"keys\": [\"scan",
                "a wait's time is out of range"},
        BadFile{"not_json_after_a_byte_order_mark", "", "\xEF\xBB\xBFGIF89a", "'{' expected"},
        BadFile{"unknown_field", "\"presents\": 7", "\"presents\": 7, \"extra\": 1", "unknown field \"extra\""},
        BadFile{"unknown_wait_field", "\"wait\": 3,", "\"wait\": 3, \"late\": 1,", "unknown field \"late\" in a wait"},
        BadFile{"bad_hash", "\"0123456789abcdef\"", "\"0123456789ABCDEF\"", "16 digits"},
        BadFile{"escape_we_do_not_write", "\"\\\"\"", "\"\\u0022\"", "unsupported escape"},
        BadFile{"control_character", "\"Esc\"", "\"E\tsc\"", "printable ASCII"},
        BadFile{"trailing_garbage", "\"0123456789abcdef\"}", "\"0123456789abcdef\"} x", "more after the end"},
        BadFile{"trailing_comma", "\"keys\": []}", "\"keys\": [],}", "'\"' expected"},
        BadFile{
            "too_many_keys_in_a_wait", "\"keys\": []",
            "\"keys\": "
            "[\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\",\"a\"]",
            "more keys in one wait than the keyboard buffer holds"},
        BadFile{"huge", "\"waits\": [", "\"waits\": [" + std::string(ShowRecord::kLargestFile, ' '),
                "too large for a kept show"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// ---- Links.

TEST(ShowRecordLink, EveryKeyAndFieldSurvivesTheLinkWhichIsURLSafe) {
    ShowRecord empty = small_record();
    empty.waits.clear();
    empty.ended = ShowEnding::Signal;
    empty.stopped_in = StopPoint::Present;
    ShowRecord quit = small_record();
    quit.ended = ShowEnding::WindowLost;
    quit.stopped_in = StopPoint::Wait;
    for (const ShowRecord& r : {small_record(), empty, quit}) {
        const std::string link = show_record_link(r);
        EXPECT_EQ(link.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~="),
                  std::string::npos)
            << link;
        std::string error;
        for (const std::string& given : {link, "https://example.org/vorkandelita/?x=1#" + link}) {
            const auto read = parse_show_link(given, error);
            ASSERT_TRUE(read) << error << " in " << given;
            EXPECT_EQ(*read, r);
        }
    }
}

// A real show's link is short enough for any chat or address bar.
TEST(ShowRecordLink, AShowWithKeysAndAStallIsAShortLink) {
    RealTimeHost real(keys_of({{20, "x"}, {22, "Left"}, {23.5, "Right"}, {25, "?"}, {27, "Esc"}, {40, "B"}}),
                      24 * kSecond, kSecond);
    RecordingHost recorder(real);
    run_show(recorder);
    const ShowRecord kept = recorder.record();
    const std::string link = show_record_link(kept);
    EXPECT_LT(link.size(), 300u) << link;
    std::string error;
    const auto read = parse_show_link(link, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, kept);
    EXPECT_EQ(replay_headless(*read).hashes, real.hashes);
}

struct BadLink {
    const char* name;
    std::string from, to;  // the good link with `from` replaced by `to`; `from` empty: `to` alone
    std::string error;
};

class BadShowLinkTest : public ::testing::TestWithParam<BadLink> {};

TEST_P(BadShowLinkTest, IsRefusedWithItsReason) {
    const BadLink& bad = GetParam();
    const std::string good = show_record_link(small_record());
    const std::string text = bad.from.empty() ? bad.to : replaced(good, bad.from, bad.to);
    std::string error;
    EXPECT_FALSE(parse_show_link(text, error)) << text;
    EXPECT_NE(error.find(bad.error), std::string::npos) << "error: " << error << " for " << text;
}

INSTANTIATE_TEST_SUITE_P(
    Links, BadShowLinkTest,
    ::testing::Values(BadLink{"no_show", "", "https://example.org/#other=1", "no \"show=\""},
                      BadLink{"truncated_in_the_header", "", show_record_link(small_record()).substr(0, 12),
                              "the link ends before"},
                      BadLink{"truncated_in_a_key", "",
                              show_record_link(small_record()).substr(0, show_record_link(small_record()).size() - 1),
                              "4 hexadecimal digits"},
                      BadLink{"wrong_version", "show=2.", "show=3.", "unknown version 3"},
                      BadLink{"unknown_ending", ".e.", ".x.", "unknown ending \"x\""},
                      BadLink{"unknown_stop_point", ".e.", ".qx.", "unknown ending \"qx\""},
                      BadLink{"end_with_a_stop", ".e.", ".ew.", "was not stopped anywhere"},
                      BadLink{"version_1_ending_in_version_2", ".e.", ".1.", "unknown ending \"1\""},
                      BadLink{"unknown_key", "1b00", "1b4b", "unknown key 1b4b"},
                      BadLink{"key_in_capitals", "1b00", "1B00", "4 hexadecimal digits"},
                      BadLink{"step_zero", "_6-", "_0-", "out of order"},
                      BadLink{"not_base36", "_6-", "_6!-", "no number"},
                      BadLink{"leading_zero", "_6-", "_06-", "no number"},
                      BadLink{"huge_number", "_6-", "_zzzzzzzzzzzzz-", "out of range"},
                      BadLink{"wait_without_keys_part", "_6-", "_6", "STEP-TIME-KEYS"},
                      BadLink{"empty_wait", "_6-", "__6-", "an empty wait"},
                      BadLink{"huge", "", "show=1." + std::string(kLongestLink, '1'), "too long"}),
    [](const ::testing::TestParamInfo<BadLink>& info) { return std::string(info.param.name); });

// The error points at the place.
TEST(ShowRecordFile, ErrorsSayWhere) {
    std::string error;
    EXPECT_FALSE(parse_show_record("{\"format\": \"vorkandelita show\",\n \"version\": 7}", error));
    EXPECT_EQ(error, "line 2, column 13: unknown version 7 (this program reads versions 1 to 2)");
}

// A replay whose show goes another way than the kept one (here: a kept key that a wait never returns
// before it began) stops with a message instead of playing something else.
TEST(ReplayHost, AShowThatGoesAstrayIsStoppedAndSaysSo) {
    ShowRecord r = small_record();
    // Wait 30 is kept as ending at 0, but the show's clock is past 0 by then.
    r.waits = {{30, 0, {}}};
    HeadlessHost host(r.start_time_of_day);
    ReplayingHost replaying(host, r);
    Platform io(replaying);
    ShowState show;
    try {
        run_show(io, show);
        FAIL() << "the replay went on";
    } catch (const ShowInterrupted& stop) {
        EXPECT_EQ(stop.exit_status, 1);
        EXPECT_EQ(stop.ending, ShowEnding::Astray);
        EXPECT_NE(stop.reason.find("astray"), std::string::npos) << stop.reason;
    }
}

// ---- Reading from a path: a file, a link, a FIFO, a pipe.

class ReadFromPath : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vk-kept-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// A file whose name looks like a link is the file: the name is what the user has on disk.
TEST_F(ReadFromPath, AFileNamedLikeALinkIsReadAsTheFile) {
    const std::string path = (dir_ / "show=mine.json").string();
    std::ofstream(path) << show_record_json(small_record());
    std::string error;
    const auto read = read_show_record(path, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, small_record());
    // Without such a file the same words are a link.
    EXPECT_FALSE(read_show_record("show=theirs.json", error));
    EXPECT_NE(error.find("the link"), std::string::npos) << error;
}

// A FIFO nobody writes to gives way at once to a stop already signalled, and one that is written to is
// read as a file is.
TEST_F(ReadFromPath, AFifoWaitsForItsWriterButNotPastAStop) {
    const std::string fifo = (dir_ / "kept.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int stop = eventfd(1, EFD_CLOEXEC);
    ASSERT_GE(stop, 0);
    std::string error;
    EXPECT_FALSE(read_show_record(fifo, error, stop));
    EXPECT_EQ(error, "stopped while reading " + fifo);
    close(stop);
    std::thread writer([&] { std::ofstream(fifo) << show_record_json(small_record()); });
    const auto read = read_show_record(fifo, error, -1);
    writer.join();
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, small_record());
}

// A pipe has no size: the bound is counted as it is read.
TEST_F(ReadFromPath, APipeBeyondTheLargestFileIsRefused) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        const std::string block(64 << 10, ' ');
        for (std::size_t sent = 0; sent <= ShowRecord::kLargestFile; sent += block.size())
            if (write(fds[1], block.data(), block.size()) < 0) break;
        close(fds[1]);
    });
    std::string error;
    const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    EXPECT_FALSE(read_show_record(path, error));
    close(fds[0]);
    writer.join();
    EXPECT_NE(error.find("too large for a kept show"), std::string::npos) << error;
}

}  // namespace
}  // namespace vk
