// The web host. The page's JavaScript (web/page.js) owns the canvas and the controls; this side converts
// the picture and keeps time, and web/web_host.js is what it calls in the browser.
//
// Presenting converts the changed span of each changed row (whole rows when the palette changed) into an
// RGBA copy of the picture in the module's memory and hands the page the rectangle around them: the first
// to the last changed row, the leftmost to the rightmost changed column. The page puts the union of the
// rectangles handed since into the canvas on the next display frame, so however often the show presents,
// the canvas changes at most once a frame, and a present costs no more than the pixels it changed.
//
// Waiting sleeps through Asyncify: the module's stack is unwound, the browser runs, and a timer or, in a
// wait for a key, the key itself resumes it. A wait for a key without a time limit sets no timer at all,
// so the tab idles until the viewer types.
#include "web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/colour_8bit.h"
#include "web/web_key_mapping.h"

// The browser's and the page's side, in web/web_host.js.
extern "C" {
double vk_js_local_time_of_day_ms();  // milliseconds since local midnight by the browser's clock
void vk_js_sleep_or_key(double ms);   // sleeps `ms` (without a limit when negative) or until vk_js_wake
void vk_js_wake();
// The picture (RGBA, 640 x 480, at `pixels`) and the rectangle that changed, both corners included.
void vk_js_present(const std::uint8_t* pixels, int left, int top, int right, int bottom);
void vk_js_toggle_fullscreen();
void vk_js_show_begins();
void vk_js_show_ended();  // returns once the page's "play again" button was pressed
}

namespace vk {

namespace {

constexpr int kWidth = Screen::kWidth;
constexpr int kHeight = Screen::kHeight;
constexpr Nanos kMillisecond = 1'000'000;
// Drawing that runs behind real time never sleeps; it still lets the page run this often.
constexpr Nanos kLongestBusy = 100 * kMillisecond;
// A wait shorter than this is not slept, and a wait that ended later than its deadline by less than this
// counts as ended on time: the browser's timers wake no finer than a few milliseconds, and the canvas
// shows a change only at the next display frame anyway. The show's clock may so run up to this far ahead
// of real time or behind it; the next longer wait brings them together again.
constexpr Nanos kShortestSleep = 8 * kMillisecond;
// Keys typed while the show is busy wait here for its next wait; more than this are dropped.
constexpr std::size_t kPendingLimit = 64;

// The page's keys, and whether a show takes them. Kept outside any one host: the page's listener
// outlives every show.
struct PageKeys {
    std::deque<Key> pending;
    bool taking = false;
    bool listening = false;
};
PageKeys page_keys;

EM_BOOL on_key_down(int /*event_type*/, const EmscriptenKeyboardEvent* event, void* /*user_data*/) {
    const WebKeyMeaning meaning = meaning_of_web_key_down(
        event->key, event->repeat != 0, {event->altKey != 0, event->ctrlKey != 0, event->metaKey != 0});
    if (meaning.action == KeyDownAction::ToggleFullscreen) vk_js_toggle_fullscreen();
    if (meaning.action == KeyDownAction::Queue && page_keys.taking && page_keys.pending.size() < kPendingLimit) {
        page_keys.pending.push_back(meaning.key);
        vk_js_wake();
    }
    return meaning.keep_from_browser ? EM_TRUE : EM_FALSE;
}

// Bytes R, G, B, A in memory, as the canvas's ImageData holds them (WebAssembly is little-endian).
constexpr ChannelMasks kCanvasMasks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};

// The picture as the canvas gets it, kept from show to show so the page's view of it stays valid.
std::vector<std::uint32_t>& canvas_picture() {
    static std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
    return picture;
}

class WebHost final : public Host {
public:
    WebHost() {
        origin_ms_ = emscripten_get_now();
        start_time_of_day_ = static_cast<Nanos>(std::llround(vk_js_local_time_of_day_ms() * 1e6));
        page_keys.pending.clear();
        page_keys.taking = true;
        if (!page_keys.listening) {
            emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key_down);
            page_keys.listening = true;
        }
        vk_js_show_begins();
    }
    ~WebHost() override {
        page_keys.taking = false;
        page_keys.pending.clear();
    }
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    Nanos start_time_of_day() const override { return start_time_of_day_; }
    Nanos refresh_period() const override { return kSecond / 60; }

    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        for (;;) {
            take_keys(keys);
            const Nanos real = real_now();
            const bool woken = wake_on_key && !keys.empty();
            const bool too_short = !wake_on_key && deadline - real < kShortestSleep;
            if (woken || real >= deadline || too_short) {
                if (real - last_sleep_ >= kLongestBusy) {
                    emscripten_sleep(0);
                    last_sleep_ = real_now();
                    take_keys(keys);
                }
                if (woken) return std::max(now, real);
                // Within a few milliseconds of the deadline the show keeps its own time: the browser's
                // timers wake a millisecond or more late each time, which would add up over the saucer's
                // hundreds of short pauses. The next wait is measured against real time again.
                if (real - deadline < kShortestSleep) return std::max(now, deadline);
                return std::max(now, real);
            }
            const Nanos length = deadline - real;
            if (wake_on_key) {
                vk_js_sleep_or_key(deadline == kForever ? -1.0 : std::ceil(static_cast<double>(length) / kMillisecond));
            } else {
                emscripten_sleep(
                    static_cast<unsigned>(std::min<Nanos>((length + kMillisecond - 1) / kMillisecond, 1 << 30)));
            }
            last_sleep_ = real_now();
        }
    }

    void present(const Screen& screen, Nanos /*now*/) override {
        const bool all = first_present_;
        first_present_ = false;
        std::array<std::uint32_t, 16> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = pixel_value(screen.palette()[i], kCanvasMasks);
        auto& picture = canvas_picture();
        int top = kHeight, bottom = -1, left = kWidth, right = -1;
        for (int y = 0; y < kHeight; ++y) {
            const ColumnSpan span = all ? ColumnSpan{0, kWidth - 1} : screen.span_to_present(y);
            if (span.empty()) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, span.left);
            right = std::max(right, span.right);
            const std::uint8_t* from = screen.row(y);
            std::uint32_t* to = &picture[static_cast<std::size_t>(y) * kWidth];
            for (int x = span.left; x <= span.right; ++x) to[x] = colours[from[x] & 15];
        }
        if (bottom >= top)
            vk_js_present(reinterpret_cast<const std::uint8_t*>(picture.data()), left, top, right, bottom);
    }

private:
    Nanos real_now() const { return static_cast<Nanos>(std::llround((emscripten_get_now() - origin_ms_) * 1e6)); }

    void take_keys(KeyRing& keys) {
        while (!page_keys.pending.empty()) {
            keys.push(page_keys.pending.front());  // a full ring drops the key, as the keyboard's would
            page_keys.pending.pop_front();
        }
    }

    double origin_ms_ = 0;
    Nanos start_time_of_day_ = 0;
    Nanos last_sleep_ = 0;
    bool first_present_ = true;
};

}  // namespace

std::unique_ptr<Host> open_web_host() { return std::make_unique<WebHost>(); }

void wait_for_another_show() { vk_js_show_ended(); }

}  // namespace vk
