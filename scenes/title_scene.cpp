/*
 * Paints the title picture and holds it in two stages, each ended by a key. Monsters are added one
 * at a time until a key is polled or the limit is reached; then the title is printed and a line of
 * text below it is rotated back and forth until another key. The palette is set before anything is
 * drawn.
 */
#include <cmath>
#include <string>

#include "figures/grinning_face.h"
#include "figures/monster.h"
#include "show/key_rules.h"
#include "scenes/scenes.h"

namespace vk {

namespace {
constexpr const char* kTitle = "MORTAVELISKUNDRAPOLENTIVARSKAS";
constexpr const char* kMarquee = "     Jeigu jau silpna, pasitraukite nuo ekrano...";
constexpr int kMonsters = 150;
constexpr float kStepSeconds = 0.1f;

// Blue goes in the high byte and red in the low one: rgb(40, 50, 62) is 62 * 65536 + 50 * 256 + 40
// = 4076072.
std::int32_t rgb(std::int32_t red, std::int32_t green, std::int32_t blue) { return blue * 65536 + green * 256 + red; }
}  // namespace

void rotate_text(std::string& text, std::int16_t direction) {
    // front() and back() need a non-empty string, and a single character has nowhere to move.
    if (text.size() < 2) return;
    if (direction == 1) {
        // "abc" becomes "bca" here and "cab" in the other branch.
        text = text.substr(1) + text.front();
    } else {
        text = text.back() + text.substr(0, text.size() - 1);
    }
}

void blank_palette(Platform& io) {
    for (std::int16_t a = 1; a <= 15; ++a) io.set_palette_entry(a, 0);
}

void run_title_scene(Platform& io) {
    // A ramp of blue-greys, and a pale blue for 15.
    for (std::int16_t a = 1; a <= 14; ++a) io.set_palette_entry(a, rgb(a + 10, a + 10, a + 14));
    io.set_palette_entry(15, rgb(40, 50, 62));

    // Stars; the number for x is drawn first.
    for (int i = 0; i < 200; ++i) {
        // Separate statements fix the order of the two draws; as arguments of one call their order
        // would be unspecified.
        const float x = io.random_unit() * 640;
        const float y = io.random_unit() * 470;
        io.set_pixel(x, y, 15);
    }

    // The band along the bottom, brightest at the top.
    for (std::int16_t k = 1; k <= 15; ++k) io.draw_line(0, 470 - k, 640, 470 - k, static_cast<std::int16_t>(k - 1));

    draw_grinning_face(io, 585, 427, 15);

    std::string monster_key;
    for (int counter = 1; counter <= kMonsters; ++counter) {
        const float x = std::floor(io.random_unit() * 500) + 60;
        const float y = std::floor(io.random_unit() * 300) + 60;
        // The added 0.1 keeps the size above zero even when the draw is 0.
        const float s = io.random_unit() + 0.1f;
        draw_monster(io, x, y, s);
        monster_key = io.poll_key();
        if (!monster_key.empty()) break;
    }
    if (monster_key == keys::kQuestion) show_credit(io);

    io.locate(27, 10);
    io.set_text_colour(9);
    io.print_text(kTitle, true);

    io.set_text_colour(15);
    std::string marquee_line = kMarquee;
    // Starting at 16 makes the first run to the right short: 17 to 25, nine moves. After that a
    // cycle is 24 moves right (2 to 25) and 26 left (26 to 51).
    std::int16_t step_counter = 16;
    for (;;) {
        step_counter = static_cast<std::int16_t>(step_counter + 1);
        const std::int16_t direction = step_counter > 25 ? 1 : 0;
        if (step_counter > 50) step_counter = 1;  // after the direction: 51 still moves left
        rotate_text(marquee_line, direction);
        io.locate(28, 10);
        io.print_text(marquee_line, true);
        // Keys are not looked at during the wait.
        ClockWait step(io, kStepSeconds);
        while (!step.over()) {
        }
        const std::string marquee_key = io.poll_key();
        if (marquee_key == keys::kQuestion) show_credit(io);
        if (!marquee_key.empty()) break;
    }

    io.clear_screen();
}

}  // namespace vk
