// Every way the viewer can end a show, at every kind of moment in every scene, through a host that
// stands in for the window: the kept show says how and where it ended, and its replay on the headless
// host stops at exactly that point, on the kept last picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "kept/recording_host.h"
#include "kept/replay_match.h"
#include "kept/replaying_host.h"
#include "kept/show_file.h"
#include "kept/show_link.h"
#include "platform/headless_host.h"
#include "platform/key_names.h"
#include "show/show.h"

namespace vk {
namespace {

// Where in a scene the stop comes.
enum class Moment {
    Wait,     // in a wait, as the window's close button or a signal wakes it
    Present,  // while a present sleeps for its moment, before its picture is shown
    Credit,   // in the credit line, which "?" called up and which waits for a key
    Paused,   // in the first present after the viewer held the show paused for half a minute
};

struct Scene {
    const char* name;
    double offset;  // seconds after the scene began
};

constexpr Scene kScenes[] = {{"title", 5}, {"flight", 3}, {"beam", 4}, {"closing", 6}, {"drift", 2}};
constexpr Moment kMoments[] = {Moment::Wait, Moment::Present, Moment::Credit, Moment::Paused};
constexpr ShowEnding kEndings[] = {ShowEnding::Quit, ShowEnding::Closed, ShowEnding::WindowLost, ShowEnding::Signal,
                                   ShowEnding::NewShow};

// A window's timing without a window: waits end a little late, the viewer's keys come at moments of
// real time, and the stop comes where the case says.
class SimulatedWindow final : public Host {
public:
    SimulatedWindow(Scene scene, Moment moment, ShowEnding ending) : scene_(scene), moment_(moment), ending_(ending) {}

    Nanos start_time_of_day() const override { return 10 * 3600 * kSecond + 11 * 60 * kSecond + 120'000'000; }
    Nanos refresh_period() const override { return kSecond / 60; }
    void scene_begins(std::string_view name) override {
        if (name == scene_.name && at_ == kForever) at_ = real_ + static_cast<Nanos>(scene_.offset * kSecond);
    }

    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        real_ = std::max(real_, now);
        if ((moment_ == Moment::Wait || moment_ == Moment::Credit) && real_ >= at_) stop();
        if (moment_ == Moment::Paused && real_ >= at_ && !paused_) {
            paused_ = true;
            return real_ += 30 * kSecond;
        }
        jitter_ = (jitter_ * 1103515245 + 12345) & 0x7fffffff;
        for (;;) {
            const Nanos key_time = std::min(next_key_time(), deadline);
            if (wake_on_key && !keys.empty()) return real_;
            if (real_ >= deadline) return real_ + static_cast<Nanos>(jitter_ % 3'000'000);
            real_ = std::max(real_, key_time);
            type_keys_due(keys);
        }
    }

    void present(const Screen& screen, Nanos now) override {
        real_ = std::max(real_, now);
        if ((moment_ == Moment::Present && real_ >= at_) || (moment_ == Moment::Paused && paused_)) stop();
        ++shown;
        last_shown = picture_hash(screen);
    }

    std::uint64_t shown = 0, last_shown = 0;

private:
    // The viewer moves the show on: x ends the title, Esc lands the saucer; "?" calls up the credit line
    // just before a stop in it.
    Nanos credit_time() const { return moment_ == Moment::Credit && at_ != kForever ? at_ - 300'000'000 : kForever; }
    Nanos next_key_time() const {
        const Nanos credit = credit_typed_ ? kForever : credit_time();
        return std::min(credit, typed_ < std::size(kKeys) ? kKeys[typed_].first : kForever);
    }
    void type_keys_due(KeyRing& keys) {
        while (typed_ < std::size(kKeys) && kKeys[typed_].first <= real_) keys.push(*key_named(kKeys[typed_++].second));
        if (!credit_typed_ && credit_time() <= real_) {
            credit_typed_ = true;
            keys.push(*key_named("?"));
        }
    }
    [[noreturn]] void stop() const {
        throw ShowInterrupted{ending_ == ShowEnding::Signal ? 128 + 15 : 0, "stopped by the viewer",
                              ending_ == ShowEnding::NewShow, ending_};
    }

    static constexpr std::pair<Nanos, const char*> kKeys[] = {{20 * kSecond, "x"}, {27 * kSecond, "Esc"}};
    Scene scene_;
    Moment moment_;
    ShowEnding ending_;
    Nanos at_ = kForever;
    Nanos real_ = 0;
    bool paused_ = false, credit_typed_ = false;
    std::size_t typed_ = 0;
    std::uint64_t jitter_ = 1;
};

// The kept show replayed headlessly: whether it matched, and the last picture the headless host showed.
struct Replayed {
    ReplayMatch match;
    std::uint64_t last_shown = 0;
    bool reached_kept_stop = false;
    int exit_status = -1;
};

Replayed replay(const ShowRecord& kept) {
    HeadlessHost headless(kept.start_time_of_day);
    ReplayingHost replaying(headless, kept);
    RecordingHost recording(replaying);
    Replayed out;
    headless.on_present([&](const Screen& screen, Nanos) { out.last_shown = picture_hash(screen); });
    out.exit_status = run_show(recording).exit_status;
    out.match = match_replay(kept, recording.record());
    out.reached_kept_stop = replaying.reached_kept_stop();
    return out;
}

using Case = std::tuple<std::size_t, Moment, ShowEnding>;

class ShowEndingTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShowEndingTest, IsKeptAndReplaysToItsLastPicture) {
    const auto [scene, moment, ending] = GetParam();
    SimulatedWindow window(kScenes[scene], moment, ending);
    RecordingHost recorder(window);
    const ShowEnd end = run_show(recorder);
    EXPECT_EQ(end.exit_status, ending == ShowEnding::Signal ? 143 : 0);
    const ShowRecord kept = recorder.record();
    EXPECT_EQ(kept.ended, ending);
    const bool in_present = moment == Moment::Present || moment == Moment::Paused;
    EXPECT_EQ(kept.stopped_in, in_present ? StopPoint::Present : StopPoint::Wait);
    EXPECT_EQ(kept.presents, window.shown);
    EXPECT_EQ(kept.last_picture, window.last_shown);

    std::string error;
    const auto from_file = parse_show_record(show_record_json(kept), error);
    ASSERT_TRUE(from_file) << error;
    EXPECT_EQ(*from_file, kept);
    const auto from_link = parse_show_link(show_record_link(kept), error);
    ASSERT_TRUE(from_link) << error;
    EXPECT_EQ(*from_link, kept);

    const Replayed again = replay(*from_file);
    EXPECT_TRUE(again.match.matched) << again.match.words;
    EXPECT_TRUE(again.reached_kept_stop);
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_EQ(again.last_shown, kept.last_picture);
}

const char* moment_name(Moment m) {
    switch (m) {
        case Moment::Wait: return "in_a_wait";
        case Moment::Present: return "in_a_present";
        case Moment::Credit: return "in_the_credit_line";
        case Moment::Paused: return "after_a_pause";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Endings, ShowEndingTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kScenes)),
                                            ::testing::ValuesIn(kMoments), ::testing::ValuesIn(kEndings)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string ending(ending_word(std::get<2>(info.param)));
                             for (char& c : ending)
                                 if (c == ' ') c = '_';
                             return std::string(kScenes[std::get<0>(info.param)].name) + "_" +
                                    moment_name(std::get<1>(info.param)) + "_" + ending;
                         });

// A show that runs to its end is kept as ended there, and so is its replay.
TEST(ShowEnding, TheEndIsKeptAsTheEnd) {
    SimulatedWindow window({"none", 0}, Moment::Wait, ShowEnding::Quit);
    RecordingHost recorder(window);
    EXPECT_EQ(run_show(recorder).exit_status, 0);
    const ShowRecord kept = recorder.record();
    EXPECT_EQ(kept.ended, ShowEnding::End);
    EXPECT_EQ(kept.stopped_in, StopPoint::None);
    const Replayed again = replay(kept);
    EXPECT_TRUE(again.match.matched) << again.match.words;
    EXPECT_FALSE(again.reached_kept_stop);
    EXPECT_EQ(again.last_shown, window.last_shown);
}

}  // namespace
}  // namespace vk
