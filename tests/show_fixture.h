// A small stage for scene tests: a headless host with a key script, the platform on it and the show's
// shared state, with helpers to set up the night landscape and to write key scripts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/key_names.h"
#include "platform/platform.h"
#include "scenes/scenes.h"
#include "show/show_state.h"

namespace vk::testing {

// Keys by their script names (see parse_key_script), all pressed at `at` on the show's clock.
inline std::vector<ScriptedKey> keys_at(Nanos at, std::initializer_list<const char*> names) {
    std::vector<ScriptedKey> script;
    for (const char* name : names) {
        const auto key = key_named(name);
        EXPECT_TRUE(key.has_value()) << "no key named " << name;
        if (key) script.push_back({at, *key});
    }
    return script;
}

// One script from several, e.g. concat(keys_at(t1, {"?"}), keys_at(t2, {"Esc"})).
inline std::vector<ScriptedKey> concat(std::initializer_list<std::vector<ScriptedKey>> parts) {
    std::vector<ScriptedKey> script;
    for (const auto& part : parts) script.insert(script.end(), part.begin(), part.end());
    return script;
}

inline Nanos seconds(double s) { return static_cast<Nanos>(s * kSecond); }

// The platform and the state live on the heap: the screen and the star arrays are large.
struct ShowRig {
    explicit ShowRig(std::vector<ScriptedKey> script = {}, Nanos until = kForever, Nanos start = kNoon)
        : host(start, std::move(script), until), io(std::make_unique<Platform>(host)),
          show(std::make_unique<ShowState>()) {}

    // The graphics screen with a pinned random sequence and the saucer's start values, as the show has
    // them when the flight begins. With `landscape`, the stars and the ground are drawn first, out of sight
    // as in the show, and the finished picture is presented.
    void prepare_flight(float seed, bool landscape = true) {
        io->seed_random(seed);
        io->set_screen_mode();
        if (landscape) {
            blank_palette(*io);
            io->clear_screen();
            draw_star_field(*io, *show);
            draw_ground_scenery(*io);
        }
        show->saucer_size = 5;
        show->saucer_x = 200;
        show->saucer_y = 200;
        show->pulsing = 1;
        io->finish();
    }

    const Screen& screen() const { return io->screen(); }

    HeadlessHost host;
    std::unique_ptr<Platform> io;
    std::unique_ptr<ShowState> show;
};

// The saucer's 25 x 20 frame rectangle around (x, y): its corner (x - 12, y - 12) rounded once.
inline ImageBuffer capture_frame(Platform& io, float x, float y) {
    const float left = std::nearbyint(x - 12), top = std::nearbyint(y - 12);
    ImageBuffer image;
    io.capture_image(left, top, left + 24, top + 19, image);
    return image;
}

// A copy of every pixel, to compare the screen before and after.
inline std::vector<std::uint8_t> pixels_of(const Screen& s) {
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight);
    for (int y = 0; y < Screen::kHeight; ++y)
        std::memcpy(&copy[static_cast<std::size_t>(y) * Screen::kWidth], s.row(y), Screen::kWidth);
    return copy;
}

// The number of pixels that differ from `before`.
inline int pixels_changed(const Screen& s, const std::vector<std::uint8_t>& before) {
    int changed = 0;
    for (int y = 0; y < Screen::kHeight; ++y) {
        const std::uint8_t* now = s.row(y);
        const std::uint8_t* then = &before[static_cast<std::size_t>(y) * Screen::kWidth];
        if (std::memcmp(now, then, Screen::kWidth) == 0) continue;
        for (int x = 0; x < Screen::kWidth; ++x) changed += now[x] != then[x];
    }
    return changed;
}

}  // namespace vk::testing
