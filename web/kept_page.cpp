// The page side of kept shows is in web/kept_show.js (and what this side calls of it in
// web/kept_page_lib.js); this side reads the address, chooses the host and hands the kept show to the page.
#include "web/kept_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "kept/recording_host.h"
#include "kept/replay_match.h"
#include "kept/replaying_host.h"
#include "kept/show_file.h"
#include "kept/show_link.h"
#include "show/demo.h"
#include "web/web_host.h"

// In web/kept_page_lib.js.
extern "C" {
int vk_js_address_part(int which, char* out, int size);  // the fragment (0) or query (1); its whole length
// `kind` is 0 for a show of the page's own, 1 for a replayed link and 2 for the demo; `why` is
// empty unless a link could not be read.
void vk_js_show_kind(int kind, const char* why, int length);
// `matched` is 1 or 0 for a replay that was compared with its record, and -1 when there was
// nothing to compare. `hash` comes without a length, so it must end in a null.
void vk_js_show_kept(const char* json, int json_length, const char* link, int link_length, int matched,
                     const char* hash, int presents);
}

namespace vk {

namespace {

// The first call learns the whole length, and a second one fetches the text again only if it
// outgrew the 4096 bytes. Past kLongestLink nothing more is fetched: question marks, one over the
// limit, stand in for the text. A negative length gives an empty string.
std::string address_part(int which) {
    std::string text(4096, '\0');
    const int length = vk_js_address_part(which, text.data(), static_cast<int>(text.size()));
    if (length > static_cast<int>(text.size())) {
        if (static_cast<std::size_t>(length) > kLongestLink) return std::string(kLongestLink + 1, '?');
        text.assign(static_cast<std::size_t>(length), '\0');
        vk_js_address_part(which, text.data(), length);
    }
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

bool asks_for_demo(const std::string& query) {
    std::size_t at = 0;
    while (at <= query.size()) {
        // The min turns "no more &" into the end of the text. For "x=1&demo" the parts are [0, 3)
        // and [4, 8); "demos" would not match.
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string part = query.substr(at, end - at);
        if (part == "demo" || part.rfind("demo=", 0) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The show under way, as the page keeps it: the replay of the address's link, if any, and the recorder.
struct PageShow {
    PageShow(Host& host, std::optional<ShowRecord> kept) : replay(std::move(kept)), recorder(played_on(host)) {}
    PageShow(const PageShow&) = delete;
    PageShow& operator=(const PageShow&) = delete;

    std::optional<ShowRecord> replay;
    std::optional<ReplayingHost> replaying;
    RecordingHost recorder;

private:
    // The host the recorder keeps: the replay of the link on `host`, or `host` itself.
    Host& played_on(Host& host) {
        if (replay) replaying.emplace(host, *replay);
        return replaying ? static_cast<Host&>(*replaying) : host;
    }
};

// The show under way, for the page's call that finishes it while it sleeps (its exports reach nothing
// else); none once it was handed to the page.
PageShow* now_playing = nullptr;

// Hands the show kept so far to the page, once.
void hand_over(PageShow& show) {
    now_playing = nullptr;
    const ShowRecord kept = show.recorder.record();
    int matched = -1;
    if (show.replaying && show.replaying->replaying()) matched = match_replay(*show.replay, kept).matched;
    const std::string json = show_record_json(kept), link = show_record_link(kept), hash = hex64(kept.last_picture);
    vk_js_show_kept(json.data(), static_cast<int>(json.size()), link.data(), static_cast<int>(link.size()), matched,
                    hash.data(), static_cast<int>(kept.presents));
}

}  // namespace

ShowEnd play_page_show(Host& host, bool first) {
    // A show in the address is what the viewer was given; it plays even where the demo is asked for.
    if (asks_for_demo(address_part(1)) && !(first && is_show_link(address_part(0)))) {
        vk_js_show_kind(2, "", 0);
        // A kiosk's demo runs for ever; keys typed at it are not the show's.
        for (;;) run_demo(host, static_cast<std::uint64_t>(emscripten_get_now() * 1000), 0, false);
    }
    std::optional<ShowRecord> replay;
    const std::string fragment = first ? address_part(0) : std::string();
    if (is_show_link(fragment)) {
        std::string error;
        replay = parse_show_link(fragment, error);
        // The reason alone: the page says it in a sentence of its own, in the viewer's language.
        if (!replay) vk_js_show_kind(0, error.data(), static_cast<int>(error.size()));
    }
    if (replay) vk_js_show_kind(1, "", 0);
    else if (!is_show_link(fragment)) vk_js_show_kind(0, "", 0);

    PageShow show(host, std::move(replay));
    now_playing = &show;
    const ShowEnd end = run_show(show.recorder);
    hand_over(show);
    return end;
}

void finish_page_show(ShowEnding ending) {
    if (!now_playing) return;
    now_playing->recorder.stop_here(ending);
    hand_over(*now_playing);
}

// The page's way to stop a show: it is kept as it stands, the page is told it has ended, and this module
// waits to be dropped, its stack never unwound.
void stop_show(ShowInterrupted stop) {
    finish_page_show(stop.ending);
    wait_for_another_show();
}

}  // namespace vk
