// The kept-show readers under the fuzzer, the file's and the link's: any bytes at all are either refused
// with a message or read into a record that writes back to the very same record, and a record read, from
// either, always replays on the headless host without breaking anything: it may go astray from its own
// counts, which the match then says in words.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kept/recording_host.h"
#include "kept/replay_match.h"
#include "kept/replaying_host.h"
#include "kept/show_file.h"
#include "kept/show_link.h"
#include "platform/headless_host.h"
#include "show/show.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "replay_fuzzer: invariant broken: %s\n", what);
    std::abort();
}

// A short stretch of play: enough for the kept waits near the start to meet the show.
void replay(const vk::ShowRecord& record) {
    vk::HeadlessHost host(record.start_time_of_day, {}, 30 * vk::kSecond);
    vk::ReplayingHost replaying(host, record);
    vk::RecordingHost recording(replaying);
    vk::run_show(recording);
    const vk::ReplayMatch match = vk::match_replay(record, recording.record());
    if (match.words.empty()) fail("a replay's match says nothing");
    if (!replaying.problem().empty() && recording.record().ended != vk::ShowEnding::Astray)
        fail("a replay gone astray is not kept as astray");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // The same bytes as a page's link.
    if (const auto linked = vk::parse_show_link(text, error)) {
        std::string again_error;
        const auto again = vk::parse_show_link(vk::show_record_link(*linked), again_error);
        if (!again || !(*again == *linked)) fail("a link read does not survive being written");
        replay(*linked);
    } else if (error.empty()) {
        fail("a refused link without a message");
    }
    error.clear();
    const auto record = vk::parse_show_record(text, error);
    if (!record) {
        if (error.empty()) fail("a refused file without a message");
        return 0;
    }
    std::string again_error;
    const auto again = vk::parse_show_record(vk::show_record_json(*record), again_error);
    if (!again || !(*again == *record)) fail("a record read does not survive being written");
    replay(*record);
    return 0;
}
