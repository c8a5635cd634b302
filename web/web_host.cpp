// The web host. The page's JavaScript (web/page.js) owns the canvas and the controls; this side converts
// the picture, keeps time, takes the viewer's keys and tells the page which scene is playing, and
// web/web_host.js is what it calls in the browser.
//
// Presenting converts the changed span of each changed row (whole rows when the palette changed) into an
// RGBA copy of the picture in the module's memory and hands the page the rectangle around them: the first
// to the last changed row, the leftmost to the rightmost changed column. The page puts the union of the
// rectangles handed since into the canvas on the next display frame, so however often the show presents,
// the canvas changes at most once a frame, and a present costs no more than the pixels it changed. The
// colour attributes of the picture are kept too, for the picture the viewer saves.
//
// Waiting sleeps through Asyncify: the module's stack is unwound, the browser runs, and a timer or, in a
// wait for a key, the key itself resumes it. A wait for a key without a time limit sets no timer at all,
// so the tab idles until the viewer types.
//
// A pause is the viewer's, not the show's: while the page is paused a wait does not return, and when the
// pause ends its length is taken off real time ever after, so the show's clock stood still and every
// later wait keeps its length. Keys typed while paused are dropped: they were meant for the page.
#include "web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/colour_8bit.h"
#include "show/scene_keys.h"
#include "vk/version.h"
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
// A scene begins: its name, its key line for a keyboard and for a touch screen, its on-screen keys (JSON).
void vk_js_scene_begins(const char* name, const char* line, const char* touch_line, const char* keys);
void vk_js_viewer_keys(const char* keys);  // the viewer's own keys that work in the page (JSON), once
// Every scene's key lines and keys (JSON), once before the show, so the page makes room for the longest.
void vk_js_key_table(const char* scenes);
void vk_js_version(const char* text);  // the build's version and commit, once
void vk_js_pause_changed(bool paused);
bool vk_js_focus_on_button();  // whether Enter and Space would press a focused button
void vk_js_typed_key(char* buffer, int size);  // the key being typed (KeyboardEvent.key, UTF-8)
// The picture as the viewer saves it: 640 x 480 colour attributes, a byte each, and the 16 colours as
// 8-bit red, green and blue.
void vk_js_save_picture(const std::uint8_t* attributes, const std::uint8_t* colours);
void vk_js_show_ended();    // never returns: the page drops this module for the next show
void vk_js_start_again();   // the page's "Start again": this show kept as it stands, the next one in a new module
void vk_js_cancel_sleep();  // the sleep under way never ends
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

// The page's side of the show: its keys and whether the show takes them, and the pause. Kept outside the
// host: the page's buttons call it between the show's turns.
struct PageLink {
    std::deque<Key> pending;
    bool taking = false;
    bool paused = false;
    double paused_since_ms = 0;
    double paused_total_ms = 0;  // over the show's whole life
    bool waiting_for_another_show = false;
    bool hearing_keys = false;  // from the host's start until the page leaves this module
};
PageLink page;

// Real time without the pauses, in milliseconds.
double unpaused_now_ms() {
    const double now = emscripten_get_now();
    return now - page.paused_total_ms - (page.paused ? now - page.paused_since_ms : 0);
}

void set_paused(bool paused) {
    // An ended show has no clock to stop.
    if (paused == page.paused || (paused && page.waiting_for_another_show)) return;
    const double now = emscripten_get_now();
    if (paused) {
        page.paused_since_ms = now;
    } else {
        page.paused_total_ms += now - page.paused_since_ms;
    }
    page.paused = paused;
    vk_js_pause_changed(paused);
    vk_js_wake();
}

void queue_key(Key key) {
    if (page.paused || !page.taking || page.pending.size() >= kPendingLimit) return;
    page.pending.push_back(key);
    vk_js_wake();
}

// The colour attributes and the palette of the picture on show.
struct ShownPicture {
    std::vector<std::uint8_t> attributes = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight, 0);
    Palette palette = default_palette();
};
ShownPicture& shown_picture() {
    static ShownPicture picture;
    return picture;
}

void save_picture() {
    const ShownPicture& shown = shown_picture();
    std::array<std::uint8_t, 48> colours{};
    for (std::size_t i = 0; i < 16; ++i) {
        colours[3 * i] = component_8bit(shown.palette[i].red);
        colours[3 * i + 1] = component_8bit(shown.palette[i].green);
        colours[3 * i + 2] = component_8bit(shown.palette[i].blue);
    }
    vk_js_save_picture(shown.attributes.data(), colours.data());
}

// A key typed on the keyboard (its KeyboardEvent.key); whether the browser is to be kept from it.
bool on_key_down(const char* key, bool repeat, WebModifiers modifiers) {
    if (!page.hearing_keys) return false;
    const bool plain = !modifiers.alt && !modifiers.ctrl && !modifiers.meta;
    // Enter and Space on a focused button press the button, as on any page.
    if (plain && (std::strcmp(key, "Enter") == 0 || std::strcmp(key, " ") == 0) && vk_js_focus_on_button())
        return false;
    const WebKeyMeaning meaning = meaning_of_web_key_down(key, repeat, modifiers);
    switch (meaning.action) {
    case KeyAction::Ignore: break;
    case KeyAction::Queue: queue_key(meaning.key); break;
    case KeyAction::ToggleFullscreen: vk_js_toggle_fullscreen(); break;
    case KeyAction::TogglePause: set_paused(!page.paused); break;
    case KeyAction::SavePicture: save_picture(); break;
    case KeyAction::StartAgain: vk_js_start_again(); break;
    case KeyAction::Quit: break;  // the browser's tab closes the page
    }
    return meaning.keep_from_browser;
}

// `text` as a JSON string.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 15];
            out += kHex[c & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string scene_keys_json(std::string_view scene) {
    std::string json = "[";
    for (const SceneKey& key : scene_keys(scene)) {
        if (json.size() > 1) json += ",";
        json += "{\"keys\":" + json_string(key.keys) + ",\"words\":" + json_string(key.words) +
                ",\"label\":" + json_string(key.touch) +
                ",\"code\":" + std::to_string(static_cast<unsigned char>(key.key.code)) +
                ",\"scan\":" + std::to_string(key.key.scan) + "}";
    }
    return json + "]";
}

std::string key_table_json() {
    std::string json = "[";
    for (const std::string_view scene : key_reading_scenes()) {
        if (json.size() > 1) json += ",";
        json += "{\"scene\":" + json_string(scene) + ",\"line\":" + json_string(scene_key_line(scene)) +
                ",\"touchLine\":" + json_string(scene_touch_line(scene)) + ",\"keys\":" + scene_keys_json(scene) + "}";
    }
    return json + "]";
}

std::string viewer_keys_json() {
    std::string json = "[";
    for (const ViewerKey& key : viewer_keys()) {
        if (key.where == ViewerKeyWhere::Window) continue;
        if (json.size() > 1) json += ",";
        json += "{\"keys\":" + json_string(key.keys) + ",\"words\":" + json_string(key.words) + "}";
    }
    return json + "]";
}

// Bytes R, G, B, A in memory, as the canvas's ImageData holds them (WebAssembly is little-endian).
constexpr ChannelMasks kCanvasMasks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};

// The picture as the canvas gets it, in one place for the module's life, so the page's view of it (an
// ImageData over the module's memory) stays valid.
std::vector<std::uint32_t>& canvas_picture() {
    static std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
    return picture;
}

class WebHost final : public Host {
public:
    WebHost() {
        origin_ms_ = unpaused_now_ms();
        start_time_of_day_ = static_cast<Nanos>(std::llround(vk_js_local_time_of_day_ms() * 1e6));
        page.pending.clear();
        page.taking = true;
        page.hearing_keys = true;
        vk_js_viewer_keys(viewer_keys_json().c_str());
        vk_js_version(version_line("vorkandelita").c_str());
        vk_js_key_table(key_table_json().c_str());
        vk_js_show_begins();
    }
    ~WebHost() override {
        page.taking = false;
        page.pending.clear();
    }
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    Nanos start_time_of_day() const override { return start_time_of_day_; }
    Nanos refresh_period() const override { return kSecond / 60; }

    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        for (;;) {
            if (page.paused) {
                vk_js_sleep_or_key(-1);  // the end of the pause wakes it
                continue;
            }
            take_keys(keys);
            const Nanos real = real_now();
            const bool woken = wake_on_key && !keys.empty();
            const bool too_short = !wake_on_key && deadline - real < kShortestSleep;
            if (woken || real >= deadline || too_short) {
                if (real - last_sleep_ >= kLongestBusy) {
                    vk_js_sleep_or_key(0);
                    last_sleep_ = real_now();
                    if (page.paused) continue;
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
                // Woken early by a pause; an early wake is otherwise just another pass.
                vk_js_sleep_or_key(std::ceil(static_cast<double>(length) / kMillisecond));
            }
            last_sleep_ = real_now();
        }
    }

    void present(const Screen& screen, Nanos /*now*/) override {
        const bool all = first_present_;
        first_present_ = false;
        ShownPicture& shown = shown_picture();
        shown.palette = screen.palette();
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
            const std::size_t row = static_cast<std::size_t>(y) * kWidth;
            std::uint32_t* to = &picture[row];
            std::uint8_t* attributes = &shown.attributes[row];
            for (int x = span.left; x <= span.right; ++x) {
                attributes[x] = from[x] & 15;
                to[x] = colours[attributes[x]];
            }
        }
        if (bottom >= top)
            vk_js_present(reinterpret_cast<const std::uint8_t*>(picture.data()), left, top, right, bottom);
    }

    void scene_begins(std::string_view scene) override {
        const std::string name(scene);
        vk_js_scene_begins(name.c_str(), scene_key_line(scene).c_str(), scene_touch_line(scene).c_str(),
                           scene_keys_json(scene).c_str());
    }

private:
    Nanos real_now() const { return static_cast<Nanos>(std::llround((unpaused_now_ms() - origin_ms_) * 1e6)); }

    void take_keys(KeyRing& keys) {
        while (!page.pending.empty()) {
            keys.push(page.pending.front());  // a full ring drops the key, as the keyboard's would
            page.pending.pop_front();
        }
    }

    double origin_ms_ = 0;
    Nanos start_time_of_day_ = 0;
    Nanos last_sleep_ = 0;
    bool first_present_ = true;
};

}  // namespace

std::unique_ptr<Host> open_web_host() { return std::make_unique<WebHost>(); }

void wait_for_another_show() {
    page.waiting_for_another_show = true;
    page.taking = false;
    vk_js_show_ended();
    std::abort();  // the page resumed a module it should have dropped
}

void leave_page() {
    page.hearing_keys = false;
    vk_js_cancel_sleep();
    page.taking = false;
}

}  // namespace vk

// What the page's buttons, taps and gamepad call.
extern "C" {

// A key for the show from an on-screen key, a tap or the gamepad: `code` its character, or 0 and `scan`.
EMSCRIPTEN_KEEPALIVE void vk_page_queue_key(int code, int scan) {
    vk::queue_key(vk::Key{static_cast<char>(code), static_cast<std::uint8_t>(scan)});
}

EMSCRIPTEN_KEEPALIVE void vk_page_set_paused(int paused) { vk::set_paused(paused != 0); }
EMSCRIPTEN_KEEPALIVE int vk_page_paused() { return vk::page.paused ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void vk_page_save_picture() { vk::save_picture(); }

// A key typed on the keyboard (the page's Module.vkTypedKey, and its flags), from the page's one listener:
// what it does; bit 0 of the answer when the page is to keep it from the browser (preventDefault), bit 1
// when it is one of the show's keys. Called directly, as ccall would defer it while the show sleeps.
EMSCRIPTEN_KEEPALIVE int vk_page_key_down(int repeat, int alt, int ctrl, int meta) {
    char key[64];
    vk_js_typed_key(key, sizeof key);
    const vk::WebModifiers modifiers{alt != 0, ctrl != 0, meta != 0};
    const bool keep = vk::on_key_down(key, repeat != 0, modifiers);
    return (keep ? 1 : 0) | (vk::web_key_reaches_show(key, modifiers) ? 2 : 0);
}
}
