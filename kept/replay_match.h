// Whether a replay showed the kept show, and if not, what differed. The replay is kept like any show (a
// RecordingHost over the ReplayingHost), so the two records are compared field by field: the pictures
// and the last of them, the waits, every kept wait met as it was kept, and how and where the show ended.
#pragma once

#include <cstdint>
#include <string>

#include "kept/show_record.h"

namespace vk {

struct ReplayMatch {
    bool matched = false;
    // In words: what differed, "; " between them, or, for a match, the pictures and the last of them.
    std::string words;
};

// `replayed` is the record of the replay of `kept`. A replay stopped by a time limit (ShowEnding::Limit)
// matches when everything up to there was as kept: no more pictures or waits than the kept show had, and
// every kept wait before the stop met.
ReplayMatch match_replay(const ShowRecord& kept, const ShowRecord& replayed);

// A count with its thousands grouped: "2,476".
std::string grouped(std::uint64_t count);

}  // namespace vk
