/*
 * Compares the record of a replay with the record it was replayed from and puts the result into
 * words. match_replay gathers one phrase for each thing that differs, in the order pictures, last
 * picture, waits, kept waits, ending, and calls it a match when that list stays empty. A replay
 * cut off by a time limit is held only to what it had time to show, so several comparisons are
 * loosened or left out for it.
 */
#include "kept/replay_match.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "translation/translation.h"

namespace vk {

// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// 12345 gets it at i = 2, where 5 - 2 = 3. The test i > 0 keeps 476 from becoming ",476".
std::string grouped(std::uint64_t count) {
    std::string digits = std::to_string(count), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

std::string ending_text(const ShowRecord& r) {
    std::string text(ending_word(r.ended));
    if (r.stopped_in == StopPoint::Wait) text += format(tr(" in wait %s"), grouped(r.wait_count).c_str());
    // A present that was stopped is not in the count, so the picture under way is one further; a
    // stopped wait has already been counted.
    if (r.stopped_in == StopPoint::Present) text += format(tr(" in picture %s"), grouped(r.presents + 1).c_str());
    return text;
}

// The first kept wait among `kept` (those the replay should have met) that the replay did not meet as kept.
std::string kept_waits_difference(const std::vector<KeptWait>& kept, const std::vector<KeptWait>& met) {
    std::size_t same = 0;
    while (same < kept.size() && same < met.size() && kept[same] == met[same]) ++same;
    if (same == kept.size() && same == met.size()) return {};
    if (same == met.size())
        return format(trn("%s kept wait never reached, from wait %s", "%s kept waits never reached, from wait %s",
                          kept.size() - same),
                      grouped(kept.size() - same).c_str(), grouped(kept[same].wait).c_str());
    if (same == kept.size())
        return format(tr("wait %s returned as the kept show never had it"), grouped(met[same].wait).c_str());
    // The lower number is where the two part: with 5 kept and 8 met next, wait 5 already returned
    // otherwise than kept.
    return format(tr("wait %s did not return as kept"), grouped(std::min(kept[same].wait, met[same].wait)).c_str());
}

}  // namespace

ReplayMatch match_replay(const ShowRecord& kept, const ShowRecord& replayed) {
    // When the kept show itself ended at a limit, the replay is not cut: it must then agree in
    // full.
    const bool cut = replayed.ended == ShowEnding::Limit && kept.ended != ShowEnding::Limit;
    std::vector<std::string> differ;
    // `pattern` is for `got` things: "%s pictures (kept: %s)".
    auto count = [&](std::uint64_t got, std::uint64_t want, const char* pattern) {
        if (cut ? got > want : got != want)
            differ.push_back(format(pattern, grouped(got).c_str(), grouped(want).c_str()));
    };
    count(replayed.presents, kept.presents,
          trn(/* xgettext:c-format */ "%s picture (kept: %s)", "%s pictures (kept: %s)", replayed.presents));
    if (!cut && replayed.last_picture != kept.last_picture)
        differ.push_back(format(tr("the last picture %s (kept: %s)"), hex64(replayed.last_picture).c_str(),
                                hex64(kept.last_picture).c_str()));
    count(replayed.wait_count, kept.wait_count,
          trn(/* xgettext:c-format */ "%s wait (kept: %s)", "%s waits (kept: %s)", replayed.wait_count));
    // Cut off, the replay should have met the kept waits it passed: those before the wait it was
    // stopped in, or all up to its count when it was stopped in a present.
    std::vector<KeptWait> due;
    for (const KeptWait& w : kept.waits) {
        // Stopped in wait 7, the replay has counted 7 but only waits up to 6 have returned, so a
        // kept wait 7 is not yet due.
        const bool passed = replayed.stopped_in == StopPoint::Wait ? w.wait < replayed.wait_count
                                                                   : w.wait <= replayed.wait_count;
        if (!cut || passed) due.push_back(w);
    }
    if (const std::string waits = kept_waits_difference(due, replayed.waits); !waits.empty()) differ.push_back(waits);
    if (!cut && (replayed.ended != kept.ended || replayed.stopped_in != kept.stopped_in))
        differ.push_back(format(tr("ended: %s (kept: %s)"), ending_text(replayed).c_str(), ending_text(kept).c_str()));
    ReplayMatch match;
    match.matched = differ.empty();
    if (match.matched) {
        match.words = format(trn("%s picture, the last %s", "%s pictures, the last %s", replayed.presents),
                             grouped(replayed.presents).c_str(), hex64(replayed.last_picture).c_str());
        if (cut) match.words += tr(", up to the time limit");
    }
    for (std::size_t i = 0; i < differ.size(); ++i) match.words += (i ? "; " : "") + differ[i];
    return match;
}

}  // namespace vk
