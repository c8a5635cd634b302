// Makes the desktop icons from the landed saucer, at build time: plays the show on the headless host until
// the saucer has landed, crops the saucer out of that picture and writes it at whole-factor,
// nearest-neighbour scales, with everything around the saucer transparent.
//
//   make_icons DIR                  writes DIR/hicolor/NxN/apps/vorkandelita.png for N = 16, 32, 48, 64,
//                                   128, 192, 256, 512 (192 and 512 are the sizes a web app's manifest
//                                   asks for)
//   make_icons --window-icon FILE   writes FILE, a C++ source with the window's icon as data: the saucer
//                                   drawn large (58 pixels wide) in a 64-pixel square, black transparent,
//                                   so the window program shows it without drawing a figure itself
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
#include "files/output_file.h"
#include "files/png_file.h"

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
    vk::HeadlessHost host(vk::kNoon, *script);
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

// The window's icon: the saucer at size 12 with the lights of seed 0.5, its bounding box centred in a
// 64-pixel square, as 0xAARRGGBB values with the black around it transparent and a dark outline.
constexpr int kWindowIconSide = 64;
std::vector<std::uint32_t> window_icon_argb() {
    vk::HeadlessHost host;  // a virtual clock: the saucer's silent pause costs nothing
    vk::Platform io(host, 0.5f);
    io.set_screen_mode();
    vk::draw_saucer(io, 320, 240, 12);
    const vk::Screen& screen = io.screen();
    const vk::Rect drawn = vk::drawn_bounds(screen);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(kWindowIconSide) * kWindowIconSide, 0);
    if (drawn.right < drawn.left) return argb;
    const int x0 = (drawn.left + drawn.right + 1) / 2 - kWindowIconSide / 2;
    const int y0 = (drawn.top + drawn.bottom + 1) / 2 - kWindowIconSide / 2;
    for (int y = 0; y < kWindowIconSide; ++y) {
        for (int x = 0; x < kWindowIconSide; ++x) {
            const int sx = x0 + x, sy = y0 + y;
            if (sx < 0 || sx >= vk::Screen::kWidth || sy < 0 || sy >= vk::Screen::kHeight) continue;
            const int attribute = screen.at(sx, sy);
            if (attribute == 0) continue;
            argb[static_cast<std::size_t>(y) * kWindowIconSide + static_cast<std::size_t>(x)] =
                vk::pixel_value(screen.palette()[static_cast<std::size_t>(attribute)], vk::kArgbMasks);
        }
    }
    // A dark outline two pixels wide, as the desktop's icons have one, so the white dome holds on a light
    // title bar or panel.
    constexpr std::uint32_t kOutline = 0xFF181820u;
    const std::vector<std::uint32_t> figure = argb;
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kWindowIconSide && y < kWindowIconSide &&
               figure[static_cast<std::size_t>(y) * kWindowIconSide + static_cast<std::size_t>(x)] != 0;
    };
    for (int y = 0; y < kWindowIconSide; ++y) {
        for (int x = 0; x < kWindowIconSide; ++x) {
            if (opaque(x, y)) continue;
            bool touches = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) touches = touches || (dx * dx + dy * dy <= 5 && opaque(x + dx, y + dy));
            if (touches) argb[static_cast<std::size_t>(y) * kWindowIconSide + static_cast<std::size_t>(x)] = kOutline;
        }
    }
    return argb;
}

// The window's icon as a C++ source that defines window/window_icon.h's data.
int write_window_icon(const std::filesystem::path& file) {
    const std::vector<std::uint32_t> argb = window_icon_argb();
    std::string text = "// Made by make_icons at build time: the window's icon, the show's saucer.\n"
                       "#include \"window/window_icon.h\"\n\nnamespace vk {\n\nstatic_assert(kWindowIconSide == " +
                       std::to_string(kWindowIconSide) + ");\n\nconst std::uint32_t kWindowIconArgb[" +
                       std::to_string(argb.size()) + "] = {\n";
    char value[16];
    for (std::size_t i = 0; i < argb.size(); ++i) {
        std::snprintf(value, sizeof value, "0x%08xu,", static_cast<unsigned>(argb[i]));
        text += (i % 8 == 0 ? "    " : " ") + std::string(value) + (i % 8 == 7 ? "\n" : "");
    }
    text += "};\n\n}  // namespace vk\n";
    std::string error;
    if (!vk::write_file(file, text.data(), text.size(), error)) {
        std::fprintf(stderr, "make_icons: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

vk::RgbaPicture as_picture(const Image& image) {
    vk::RgbaPicture picture{image.side, image.side, {}};
    picture.rgba.reserve(image.pixels.size() * 4);
    for (const Rgba& p : image.pixels) picture.rgba.insert(picture.rgba.end(), {p.r, p.g, p.b, p.a});
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--window-icon") return write_window_icon(argv[2]);
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs("usage: make_icons DIR | --window-icon FILE\n", stderr);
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
    } icons[] = {{16, &small},  {32, &large},  {48, &small},  {64, &large},
                 {128, &large}, {192, &large}, {256, &large}, {512, &large}};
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
