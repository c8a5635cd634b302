// Whether a replay matched its kept show: every field that can differ, each by the least it can, is
// caught and named; a replay cut off by a time limit matches when all before the cut was as kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kept/replay_match.h"
#include "platform/key_names.h"

namespace vk {
namespace {

// Checks the verdict and the wording of match_replay together. Each case starts from two equal
// records made by kept_show, and its lambda edits one or both of them before the comparison. The
// kept record goes first and the replayed one second throughout; swapped, the "(kept: ...)" halves
// of the expected texts would be wrong. The expected texts are written out from the numbers below,
// so changing a number here means changing the cases too. A separate test pins down how large
// counts are written.
ShowRecord kept_show() {
    ShowRecord r;
    r.start_time_of_day = 12 * 3600 * kSecond;
    r.refresh = 16'666'666;
    // Only 3 of the 2,000 waits are listed, by rising number and time. The cases reach them by
    // index: waits[1] is wait 40, without keys, and waits[2] is wait 41, with Esc.
    r.waits = {{3, 1'000'000'000, {*key_named("x")}}, {40, 2'500'000'000, {}}, {41, 2'600'000'000, {*key_named("Esc")}}};
    r.wait_count = 2000;
    r.presents = 2476;
    // The last digit is f, so flipping the lowest bit gives e, which the one-bit case looks for.
    r.last_picture = 0x0123456789abcdefULL;
    return r;
}

struct MatchCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(ShowRecord& kept, ShowRecord& replayed)> change;
    bool matched;
    std::string words;  // a part of what it says
};

class ReplayMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ReplayMatchTest, SaysWhetherAndWhatDiffered) {
    // Built afresh for each case, so no edit carries over to the next.
    ShowRecord kept = kept_show(), replayed = kept_show();
    GetParam().change(kept, replayed);
    const ReplayMatch match = match_replay(kept, replayed);
    EXPECT_EQ(match.matched, GetParam().matched) << match.words;
    // Searched for as a substring, so a case pins only its own difference, whatever else is said
    // around it.
    EXPECT_NE(match.words.find(GetParam().words), std::string::npos) << match.words;
}

constexpr std::uint64_t kLargest = INT64_MAX;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayMatchTest,
    ::testing::Values(
        MatchCase{"the_same", [](ShowRecord&, ShowRecord&) {}, true, "2,476 pictures, the last 0123456789abcdef"},
        MatchCase{"one_picture_more", [](ShowRecord&, ShowRecord& r) { ++r.presents; }, false,
                  "2,477 pictures (kept: 2,476)"},
        MatchCase{"one_picture_fewer", [](ShowRecord&, ShowRecord& r) { --r.presents; }, false,
                  "2,475 pictures (kept: 2,476)"},
        MatchCase{"last_picture_one_bit_off", [](ShowRecord&, ShowRecord& r) { r.last_picture ^= 1; }, false,
                  "the last picture 0123456789abcdee (kept: 0123456789abcdef)"},
        MatchCase{"one_wait_more", [](ShowRecord&, ShowRecord& r) { ++r.wait_count; }, false,
                  "2,001 waits (kept: 2,000)"},
        MatchCase{"one_wait_fewer", [](ShowRecord&, ShowRecord& r) { --r.wait_count; }, false,
                  "1,999 waits (kept: 2,000)"},
        MatchCase{"kept_wait_count_at_its_largest", [](ShowRecord& k, ShowRecord&) { k.wait_count = kLargest; }, false,
                  "2,000 waits (kept: 9,223,372,036,854,775,807)"},
        MatchCase{"a_kept_wait_a_nanosecond_later", [](ShowRecord& k, ShowRecord&) { ++k.waits[1].at; }, false,
                  "wait 40 did not return as kept"},
        MatchCase{"a_kept_wait_one_later", [](ShowRecord& k, ShowRecord&) { ++k.waits[1].wait; }, false,
                  "wait 40 did not return as kept"},
        MatchCase{"a_kept_key_another",
                  [](ShowRecord& k, ShowRecord&) { k.waits[2].keys[0] = *key_named("Enter"); }, false,
                  "wait 41 did not return as kept"},
        MatchCase{"kept_waits_never_reached",
                  [](ShowRecord& k, ShowRecord&) {
                      // Waits 1,000 to 60,999, all at 3 s, come after wait 41 at 2.6 s, so the
                      // list stays in order.
                      for (std::uint64_t w = 0; w < 60'000; ++w) k.waits.push_back({1000 + w, 3'000'000'000, {}});
                      // Raised from 2,000 so that the added waits still lie within the kept count.
                      k.wait_count = kLargest;
                  },
                  false, "60,000 kept waits never reached, from wait 1,000"},
        MatchCase{"a_wait_the_kept_show_never_had",
                  [](ShowRecord&, ShowRecord& r) { r.waits.push_back({50, 2'700'000'000, {}}); }, false,
                  "wait 50 returned as the kept show never had it"},
        MatchCase{"another_ending",
                  [](ShowRecord& k, ShowRecord& r) {
                      // The place of a stop is numbered by its kind: a stopped wait is already in
                      // wait_count, hence wait 2,000, while a stopped picture is not yet in
                      // presents, hence 2,476 + 1 = 2,477.
                      k.ended = ShowEnding::Signal;
                      k.stopped_in = StopPoint::Present;
                      r.ended = ShowEnding::Astray;
                      r.stopped_in = StopPoint::Wait;
                  },
                  false, "ended: astray in wait 2,000 (kept: signal in picture 2,477)"},
        MatchCase{"stopped_where_kept",
                  [](ShowRecord& k, ShowRecord& r) {
                      // A show need not have run to its end to match: the same ending at the same
                      // kind of place is enough.
                      k.ended = r.ended = ShowEnding::Closed;
                      k.stopped_in = r.stopped_in = StopPoint::Present;
                  },
                  true, "2,476 pictures"},
        MatchCase{"cut_by_a_time_limit_as_kept",
                  [](ShowRecord&, ShowRecord& r) {
                      r.ended = ShowEnding::Limit;
                      r.stopped_in = StopPoint::Wait;
                      r.wait_count = 41;  // stopped in wait 41: its kept keys never came
                      // Drops wait 41, leaving waits 3 and 40, which both returned before the cut.
                      r.waits.pop_back();
                      r.presents = 100;
                      // The hash is of another picture than the kept one, the 100th and not the
                      // 2,476th, so a cut replay must match without it.
                      r.last_picture = 7;
                  },
                  true, "up to the time limit"},
        MatchCase{"cut_by_a_time_limit_past_a_kept_wait",
                  [](ShowRecord&, ShowRecord& r) {
                      r.ended = ShowEnding::Limit;
                      r.stopped_in = StopPoint::Wait;
                      // One more than in the case above: being in wait 42 means wait 41 had
                      // returned, so its missing Esc is now a difference.
                      r.wait_count = 42;
                      r.waits.pop_back();
                  },
                  false, "1 kept wait never reached, from wait 41"},
        MatchCase{"cut_by_a_time_limit_with_more_pictures",
                  [](ShowRecord&, ShowRecord& r) {
                      r.ended = ShowEnding::Limit;
                      r.stopped_in = StopPoint::Wait;
                      // A time limit excuses fewer pictures than kept, but not even one more.
                      r.presents = 2477;
                  },
                  false, "2,477 pictures (kept: 2,476)"}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Covers zero, which must still give a digit, both sides of the first comma (999 and 1,000), and a
// number with two commas.
TEST(Grouped, PutsACommaBetweenThousands) {
    EXPECT_EQ(grouped(0), "0");
    EXPECT_EQ(grouped(999), "999");
    EXPECT_EQ(grouped(1000), "1,000");
    EXPECT_EQ(grouped(123456789), "123,456,789");
}

}  // namespace
}  // namespace vk
