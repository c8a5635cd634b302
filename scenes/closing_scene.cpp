/*
 * Walks twenty stick figures out from one point while the saucer's lights flicker, then prints a
 * last line and holds it briefly. Parallel arrays keep each figure's position, pose and step, and
 * a pass moves the figures one by one. The walk ends once the last figure is past kOffScreenX, or
 * on a key other than the question key.
 */
#include <array>
#include <cmath>
#include <string>

#include "figures/saucer.h"
#include "figures/stick_figure.h"
#include "show/key_rules.h"
#include "scenes/scenes.h"

namespace vk {

namespace {
constexpr int kFigures = 20;
constexpr float kStartX = 315, kStartY = 260;
constexpr float kLevelY = 410;      // figures stop sinking here
constexpr float kOffScreenX = 645;  // figure 20 past here ends the walk
constexpr float kLastLineSeconds = 3;
constexpr std::int16_t kFigureColour = 2;

// A draw of 0.3 gives 1 - 2 * 0 = 1, and 0.7 gives 1 - 2 * 1 = -1.
float random_sign(Platform& io) { return 1 - 2 * std::floor(2 * io.random_unit()); }
}  // namespace

void run_closing_scene(Platform& io) {
    std::array<float, kFigures + 1> figure_x{}, figure_y{}, figure_pose{}, figure_step{};

    io.set_screen_mode();  // already in this mode: nothing changes

    for (int i = 1; i <= kFigures; ++i) {
        figure_x[i] = kStartX;
        figure_pose[i] = random_sign(io);
        // Drawn in its own statement because C++ does not fix which operand of a product is
        // evaluated first, and the order of the random draws matters.
        const float r2 = io.random_unit();
        figure_step[i] = (r2 + 1) * random_sign(io) / 2;
        figure_y[i] = kStartY;
    }
    figure_step[kFigures] = 0.5f;  // the slowest speed, always to the right

    std::string key;
    for (;;) {
        // The landed saucer's lights keep flickering.
        draw_light_row(io, kLandingX, kLandingY, light_half_width(kLandedSize));

        for (int j = 1; j <= kFigures; ++j) {
            const float new_x = figure_x[j] + figure_step[j];
            const float dy = figure_y[j] < kLevelY ? std::fabs(io.random_unit() * figure_step[j]) : 0.0f;
            const float new_y = figure_y[j] + dy;
            // Needs the old position and pose, so it must come before they are updated.
            draw_stick_figure(io, figure_x[j], figure_y[j], 0, figure_pose[j]);  // erase where it stood
            figure_x[j] = new_x;
            figure_y[j] = new_y;
            figure_pose[j] = -figure_pose[j];
            draw_stick_figure(io, new_x, new_y, kFigureColour, figure_pose[j]);
        }

        key = io.poll_key();
        if (key == keys::kQuestion) {
            show_credit(io);  // the walk goes on
        } else if (!key.empty()) {
            break;
        }
        // From 315 at 0.5 a pass this takes 661 passes, as 660 reach exactly 645.
        if (figure_x[kFigures] > kOffScreenX) break;
    }

    io.set_text_colour(7);
    io.locate(28, 23);
    io.print_text("(2-a dalis is ciklo ", false);
    io.print_text("\"", false);
    io.print_text("Vorkandelita", false);
    io.print_text("\"", false);
    io.print_text(")", true);

    ClockWait last_line(io, kLastLineSeconds);
    // Polls at least once, so the key that ended the walk is replaced and cannot cut this wait
    // short.
    do {
        key = io.poll_key();
    } while (key.empty() && !last_line.over());
    if (key == keys::kQuestion) show_credit(io);
}

}  // namespace vk
