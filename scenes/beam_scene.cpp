/*
 * Sweeps coloured vertical lines and random sparkles across a narrow strip until a key or the time
 * limit ends it, then puts back the picture captured there beforehand.
 */
#include <array>
#include <string>

#include "show/key_rules.h"
#include "scenes/scenes.h"

namespace vk {

namespace {
// Magenta, blue and cyan tones, every second one light magenta; entry 0 unused.
constexpr std::array<std::int16_t, 9> kBeamColours = {0, 5, 13, 9, 13, 3, 13, 11, 13};
constexpr float kLeft = 300, kRight = 310, kTop = 155, kBottom = 280;
constexpr float kLimitSeconds = 10;
}  // namespace

void run_beam_scene(Platform& io) {
    std::int16_t index = 0;  // runs on from one sweep to the next
    ImageBuffer beam_backup;
    io.capture_image(kLeft, kTop, kRight, kBottom, beam_backup);
    ClockWait time_out(io, kLimitSeconds);
    std::string key;
    for (;;) {
        for (float x = kLeft; x <= kRight; x = x + 1) {
            index = static_cast<std::int16_t>(index + 1);
            // Entries 1 to 8 cycle. A sweep draws 11 columns, so the first ends on entry 3 and the
            // next starts on 4, shifting the colours.
            if (index > 8) index = 1;
            io.draw_line(x, kTop, x, kBottom, kBeamColours[static_cast<std::size_t>(index)]);
            for (int sparkle = 0; sparkle < 4; ++sparkle) {
                const float u = 300 + 10 * io.random_unit();
                const float v = 155 + 100 * io.random_unit();
                io.set_pixel(u, v, 15);
            }
        }
        // Looked at only between sweeps, so a started sweep is drawn to its end.
        key = io.poll_key();
        if (!key.empty()) break;
        if (time_out.over()) break;
    }
    io.put_image(kLeft, kTop, beam_backup, PutMode::Pset);
    if (key == keys::kQuestion) show_credit(io);
}

}  // namespace vk
