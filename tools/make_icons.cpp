// Makes the desktop icons from the landed saucer, at build time: plays the show on the headless host until
// the saucer has landed, crops the saucer out of that picture and writes it at whole-factor, nearest-neighbour
// scales, with everything around the saucer transparent.
//
//   make_icons DIR    writes DIR/hicolor/NxN/apps/vorkandelita.png for N = 16, 32, 48, 64, 128, 256
//
// A 16-pixel square cannot hold the landed saucer (25 pixels wide), so the 16- and 48-pixel icons show the
// same figure drawn by the show at size 3, where it is 15 pixels wide, at one and three times.
//
// The saucer gets a dark outline, one pixel of the figure wide: its white dome would otherwise melt into a
// light menu or panel, and on a dark one the outline is lost in the background while the saucer's own
// colours stand out as before.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "figures/saucer.h"
#include "platform/colour_8bit.h"
#include "platform/headless_host.h"
#include "platform/key_script.h"
#include "platform/platform.h"
#include "show/show.h"
#include "platform/png_file.h"

namespace {

constexpr float kLandedX = 305, kLandedY = 150, kLandedSize = 5;  // where and how big the show lands it
constexpr float kSmallSize = 3;
constexpr float kSeed = 1;  // pins the lights' colours, so every build makes the same icons

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A square of pixels, row by row.
struct Image {
    int side = 0;
    std::vector<Rgba> pixels;
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y * side + x)]; }
};

// The screen as the show leaves it at the start of the beam scene: the landed saucer over the landscape.
vk::Screen landed_picture() {
    std::string error;
    // Ends the monsters, then the swaying line, then the flight at once: the saucer shows up landed.
    auto script = vk::parse_key_script("0:x 0.1:x 0.5:B", error);
    vk::HeadlessHost host(12 * 3600 * vk::kSecond, *script);
    vk::Platform io(host, kSeed);
    vk::ShowState show;
    struct StopAtBeam final : vk::ShowObserver {
        explicit StopAtBeam(const vk::Platform& io) : io(io) {}
        void scene_begins(std::string_view name) override {
            if (name == "beam") throw vk::ShowInterrupted{0, "the saucer has landed"};
        }
        const vk::Platform& io;
    } stop(io);
    try {
        vk::run_show(io, show, &stop);
    } catch (const vk::ShowInterrupted&) {
        return io.screen();
    }
    std::fputs("make_icons: the show ended without landing the saucer\n", stderr);
    std::exit(1);
}

// The saucer alone at the landing spot, on black, in the palette of `palette_from`.
vk::Screen saucer_alone(float size, const vk::Screen& palette_from) {
    vk::HeadlessHost host;
    vk::Platform io(host, kSeed);
    io.set_screen_mode();
    io.seed_random(kSeed);
    for (int a = 0; a < 16; ++a) {
        const auto c = palette_from.palette()[static_cast<std::size_t>(a)];
        io.set_palette_entry(static_cast<std::int16_t>(a), c.blue * 65536 + c.green * 256 + c.red);
    }
    vk::draw_saucer(io, kLandedX, kLandedY, size);
    return io.screen();
}

// Crops a `side`-pixel square centred on the saucer of `shape` (the figure drawn alone on black), in the
// colours of `picture`. Pixels of the square that black reaches from its border without crossing the
// saucer's outline are outside the saucer and become transparent; the black seam and the dark between the
// dome's outlines are enclosed by the outline, so they stay.
Image crop(const vk::Screen& picture, const vk::Screen& shape, int side) {
    const vk::Rect drawn = vk::drawn_bounds(shape);
    const int left = drawn.left, right = drawn.right, top = drawn.top, bottom = drawn.bottom;
    const int x0 = left - (side - (right - left + 1)) / 2, y0 = top - (side - (bottom - top + 1)) / 2;
    if (right - left + 1 > side || bottom - top + 1 > side) {
        std::fprintf(stderr, "make_icons: the saucer (%d x %d) does not fit %d pixels\n", right - left + 1,
                     bottom - top + 1, side);
        std::exit(1);
    }

    std::vector<char> outside(static_cast<std::size_t>(side * side), 0);
    std::vector<std::pair<int, int>> stack;
    auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= side || y >= side) return;
        auto& o = outside[static_cast<std::size_t>(y * side + x)];
        if (o || shape.at(x0 + x, y0 + y) != 0) return;
        o = 1;
        stack.emplace_back(x, y);
    };
    for (int i = 0; i < side; ++i) reach(i, 0), reach(i, side - 1), reach(0, i), reach(side - 1, i);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        reach(x + 1, y), reach(x - 1, y), reach(x, y + 1), reach(x, y - 1);
    }

    Image image{side, std::vector<Rgba>(static_cast<std::size_t>(side * side))};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (outside[static_cast<std::size_t>(y * side + x)]) continue;
            const auto c = picture.palette()[picture.at(x0 + x, y0 + y)];
            image.at(x, y) = {vk::component_8bit(c.red), vk::component_8bit(c.green), vk::component_8bit(c.blue), 255};
        }
    }
    return image;
}

// Every transparent pixel that touches the saucer, also corner to corner, becomes the outline. Where the
// square leaves no room (the small saucer's rim), the outline is cut off by the square's edge.
void outline(Image& image) {
    constexpr Rgba kOutline{24, 24, 32, 255};
    const Image before = image;
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < before.side && y < before.side &&
               before.pixels[static_cast<std::size_t>(y * before.side + x)].a != 0;
    };
    for (int y = 0; y < image.side; ++y) {
        for (int x = 0; x < image.side; ++x) {
            if (opaque(x, y)) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) touches = touches || opaque(x + dx, y + dy);
            if (touches) image.at(x, y) = kOutline;
        }
    }
}

// Each pixel becomes a `factor` x `factor` block.
Image scaled(Image& source, int factor) {
    Image image{source.side * factor, {}};
    image.pixels.resize(static_cast<std::size_t>(image.side * image.side));
    for (int y = 0; y < image.side; ++y) {
        for (int x = 0; x < image.side; ++x) image.at(x, y) = source.at(x / factor, y / factor);
    }
    return image;
}

vk::RgbaPicture as_picture(const Image& image) {
    vk::RgbaPicture picture{image.side, image.side, {}};
    picture.rgba.reserve(image.pixels.size() * 4);
    for (const Rgba& p : image.pixels) picture.rgba.insert(picture.rgba.end(), {p.r, p.g, p.b, p.a});
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_icons DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const vk::Screen landed = landed_picture();
    Image large = crop(landed, saucer_alone(kLandedSize, landed), 32);
    const vk::Screen small_saucer = saucer_alone(kSmallSize, landed);
    Image small = crop(small_saucer, small_saucer, 16);
    outline(large);
    outline(small);

    const struct {
        int size;
        Image* source;
    } icons[] = {{16, &small}, {32, &large}, {48, &small}, {64, &large}, {128, &large}, {256, &large}};
    for (const auto& icon : icons) {
        const std::string size = std::to_string(icon.size);
        const std::filesystem::path apps = dir / "hicolor" / (size + "x" + size) / "apps";
        std::error_code failed;
        std::filesystem::create_directories(apps, failed);
        if (failed) {
            std::fprintf(stderr, "make_icons: cannot make the folder %s: %s\n", apps.c_str(), failed.message().c_str());
            return 1;
        }
        std::string error;
        if (!vk::write_png(apps / "vorkandelita.png", as_picture(scaled(*icon.source, icon.size / icon.source->side)),
                           error)) {
            std::fprintf(stderr, "make_icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
