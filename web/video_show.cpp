// The video module: plays a kept show again on the headless host's virtual clock, as fast as the show
// draws, and hands each distinct picture with its moment to the video worker (web/video_worker.js),
// which encodes it. It runs in the worker, apart from the page's real-time module: its every picture
// waits for the encoder to take it, which would stall the page's own show.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kept/replaying_host.h"
#include "kept/show_file.h"
#include "platform/colour_8bit.h"
#include "platform/headless_host.h"
#include "platform/platform.h"
#include "show/show.h"
#include "translation/translation.h"

// In web/video_lib.js. The picture's colour attributes (640 x 480 bytes) and its palette as 16 RGB
// triples; it returns once the worker has taken the picture (Asyncify unwinds the stack meanwhile).
extern "C" {
void vk_js_video_picture(const std::uint8_t* pixels, const std::uint8_t* colours, double moment_us, double present,
                         double presents);
void vk_js_video_failed(const char* why, int length);
}

namespace {

void failed(const std::string& why) { vk_js_video_failed(why.data(), static_cast<int>(why.size())); }

// The run's pictures, each only when it differs from the one before: a repeated picture adds nothing to
// a video of variable frame rate.
struct PictureFeed {
    std::uint64_t presents_kept = 0;
    std::uint64_t presents = 0;
    std::optional<std::uint64_t> last;
    std::array<std::uint8_t, vk::Screen::kWidth * vk::Screen::kHeight> pixels{};

    void presented(const vk::Screen& screen, vk::Nanos now) {
        ++presents;
        const std::uint64_t hash = vk::picture_hash(screen);
        if (last == hash) return;
        last = hash;
        for (int y = 0; y < vk::Screen::kHeight; ++y) {
            const std::uint8_t* row = screen.row(y);
            std::copy(row, row + vk::Screen::kWidth, pixels.begin() + y * vk::Screen::kWidth);
        }
        std::array<std::uint8_t, 48> colours{};
        for (std::size_t i = 0; i < 16; ++i) {
            colours[3 * i] = vk::component_8bit(screen.palette()[i].red);
            colours[3 * i + 1] = vk::component_8bit(screen.palette()[i].green);
            colours[3 * i + 2] = vk::component_8bit(screen.palette()[i].blue);
        }
        vk_js_video_picture(pixels.data(), colours.data(), static_cast<double>(now / (vk::kSecond / 1'000'000)),
                            static_cast<double>(presents), static_cast<double>(presents_kept));
    }
};

}  // namespace

// Plays the kept show in `json` (`length` bytes) to its kept end; returns that end in microseconds on
// the show's clock, the video's length, or -1 when it could not (the worker is told why).
extern "C" EMSCRIPTEN_KEEPALIVE double vk_video_play(const char* json, int length) {
    std::string error;
    const auto record = vk::parse_show_record(std::string_view(json, static_cast<std::size_t>(length)), error);
    if (!record) {
        failed(vk::format(vk::tr("this is no show this page can play (%s)"), error.c_str()));
        return -1;
    }
    vk::HeadlessHost headless(record->start_time_of_day, {}, vk::kForever);
    vk::ReplayingHost replaying(headless, *record);
    PictureFeed feed;
    feed.presents_kept = record->presents;
    headless.on_present([&](const vk::Screen& screen, vk::Nanos now) { feed.presented(screen, now); });
    vk::Platform io(replaying);
    vk::ShowState show;
    try {
        vk::run_show(io, show);
    } catch (const vk::ShowInterrupted&) {
        // The kept show's own stop, or a replay gone astray, said below.
    }
    if (!replaying.problem().empty()) {
        failed(vk::format(vk::tr("the show did not play as it was kept: %s"), replaying.problem().c_str()));
        return -1;
    }
    return static_cast<double>(io.now() / (vk::kSecond / 1'000'000));
}
