// The window's kept shows without a display: a headless host in the window's place, on its virtual clock.
// A replay that matches says so and is not kept again; a key of the viewer's takes a replay over, and the
// run is kept as a show of its own that plays again exactly; a replay that does not match says so and
// fails the run.
#include "window/keep_show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "kept/recording_host.h"
#include "kept/replaying_host.h"
#include "platform/key_names.h"
#include "tests/scratch_folder.h"

namespace vk {
namespace {

ScriptedKey at(double seconds, const char* name) { return {static_cast<Nanos>(seconds * kSecond), *key_named(name)}; }

// A show with keys in every scene that reads them, kept as the window keeps it.
ShowRecord kept_show() {
    HeadlessHost host(kNoon, {at(20, "x"), at(22, "Left"), at(23.5, "Right"), at(25, "?"), at(27, "Esc"),
                              at(40, "B"), at(45, "a"), at(55, "b")});
    RecordingHost recorder(host);
    EXPECT_EQ(run_show(recorder).exit_status, 0);
    return recorder.record();
}

struct Played {
    ShowEnd end;
    std::string said;  // on standard error
};

Played play(Host& window, const KeepOptions& options) {
    ::testing::internal::CaptureStderr();
    const ShowEnd end = play_kept_show(window, options);
    return {end, ::testing::internal::GetCapturedStderr()};
}

class KeptShowInTheWindow : public testing::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        setenv("XDG_STATE_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        ScratchFolder::TearDown();
    }
    std::filesystem::path last_show() const { return dir_ / "vorkandelita" / "last-show.json"; }
};

TEST_F(KeptShowInTheWindow, AReplayWithoutKeysMatchesAndIsNotKeptAgain) {
    const ShowRecord kept = kept_show();
    ASSERT_TRUE(kept.finished());
    HeadlessHost window;  // nobody at the keys
    const Played played = play(window, {std::nullopt, kept});
    EXPECT_EQ(played.end.exit_status, 0);
    EXPECT_NE(played.said.find("the replay matched the kept show"), std::string::npos) << played.said;
    EXPECT_FALSE(std::filesystem::exists(last_show()));
}

TEST_F(KeptShowInTheWindow, AKeyTakesAReplayOverAndTheRunIsKeptAsAShowOfItsOwn) {
    const ShowRecord kept = kept_show();
    HeadlessHost window(kNoon, {at(24, "B")});  // in the flight: the saucer lands at once
    const std::string mine = (dir_ / "mine.json").string();
    const Played played = play(window, {mine, kept});
    EXPECT_EQ(played.end.exit_status, 0) << played.said;
    EXPECT_EQ(played.said.find("the replay"), std::string::npos) << played.said;

    std::string error;
    const auto taken = read_show_record(mine, error);
    ASSERT_TRUE(taken) << error;
    EXPECT_EQ(taken->start_time_of_day, kept.start_time_of_day);
    EXPECT_NE(*taken, kept);
    std::vector<Key> keys;
    for (const KeptWait& wait : taken->waits) keys.insert(keys.end(), wait.keys.begin(), wait.keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), *key_named("B")), keys.end());
    const auto last = read_show_record(last_show().string(), error);
    ASSERT_TRUE(last) << error;
    EXPECT_EQ(*last, *taken);

    // The show of its own plays again exactly.
    HeadlessHost again(taken->start_time_of_day);
    ReplayingHost replaying(again, *taken);
    EXPECT_EQ(run_show(replaying).exit_status, 0);
    EXPECT_EQ(again.presents(), taken->presents);
}

TEST_F(KeptShowInTheWindow, AReplayThatDoesNotMatchSaysSoAndFails) {
    ShowRecord kept = kept_show();
    kept.last_picture ^= 1;
    HeadlessHost window;
    const Played played = play(window, {std::nullopt, kept});
    EXPECT_EQ(played.end.exit_status, 1);
    EXPECT_NE(played.said.find("the replay did not match the kept show"), std::string::npos) << played.said;
}

}  // namespace
}  // namespace vk
