#include "kept/replay_match.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace vk {

std::string grouped(std::uint64_t count) {
    std::string digits = std::to_string(count), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return grouped(count) + " " + std::string(count == 1 ? one : many);
}

std::string ending_text(const ShowRecord& r) {
    std::string text(ending_word(r.ended));
    if (r.stopped_in == StopPoint::Wait) text += " in wait " + grouped(r.wait_count);
    if (r.stopped_in == StopPoint::Present) text += " in picture " + grouped(r.presents + 1);
    return text;
}

// The first kept wait among `kept` (those the replay should have met) that the replay did not meet as kept.
std::string kept_waits_difference(const std::vector<KeptWait>& kept, const std::vector<KeptWait>& met) {
    std::size_t same = 0;
    while (same < kept.size() && same < met.size() && kept[same] == met[same]) ++same;
    if (same == kept.size() && same == met.size()) return {};
    if (same == met.size())
        return plural(kept.size() - same, "kept wait", "kept waits") + " never reached, from wait " +
               grouped(kept[same].wait);
    if (same == kept.size()) return "wait " + grouped(met[same].wait) + " returned as the kept show never had it";
    return "wait " + grouped(std::min(kept[same].wait, met[same].wait)) + " did not return as kept";
}

}  // namespace

ReplayMatch match_replay(const ShowRecord& kept, const ShowRecord& replayed) {
    const bool cut = replayed.ended == ShowEnding::Limit && kept.ended != ShowEnding::Limit;
    std::vector<std::string> differ;
    auto count = [&](std::uint64_t got, std::uint64_t want, std::string_view one, std::string_view many) {
        if (cut ? got > want : got != want) differ.push_back(plural(got, one, many) + " (kept: " + grouped(want) + ")");
    };
    count(replayed.presents, kept.presents, "picture", "pictures");
    if (!cut && replayed.last_picture != kept.last_picture)
        differ.push_back("the last picture " + hex64(replayed.last_picture) + " (kept: " + hex64(kept.last_picture) +
                         ")");
    count(replayed.wait_count, kept.wait_count, "wait", "waits");
    // Cut off, the replay should have met the kept waits it passed: those before the wait it was
    // stopped in, or all up to its count when it was stopped in a present.
    std::vector<KeptWait> due;
    for (const KeptWait& w : kept.waits) {
        const bool passed = replayed.stopped_in == StopPoint::Wait ? w.wait < replayed.wait_count
                                                                   : w.wait <= replayed.wait_count;
        if (!cut || passed) due.push_back(w);
    }
    if (const std::string waits = kept_waits_difference(due, replayed.waits); !waits.empty()) differ.push_back(waits);
    if (!cut && (replayed.ended != kept.ended || replayed.stopped_in != kept.stopped_in))
        differ.push_back("ended: " + ending_text(replayed) + " (kept: " + ending_text(kept) + ")");
    ReplayMatch match;
    match.matched = differ.empty();
    if (match.matched) {
        match.words = plural(replayed.presents, "picture", "pictures") + ", the last " + hex64(replayed.last_picture);
        if (cut) match.words += ", up to the time limit";
    }
    for (std::size_t i = 0; i < differ.size(); ++i) match.words += (i ? "; " : "") + differ[i];
    return match;
}

}  // namespace vk
