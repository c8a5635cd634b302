// Our screen's drawing operations against Allegro 4 and SDL2_gfx on the show's own workloads, all on a
// 640 x 480 target, and a count of the ellipse outlines each of them leaves open to a 4-connected fill.
//
//   bench/primitives [--benchmark_min_time=0.2] [--benchmark_repetitions=N] ...
//
// After Google Benchmark's own lines it prints one table: for each workload our time per iteration, each
// library's, and the library's time divided by ours (above 1: we are faster). A memset of the whole screen
// is the floor that no drawing of the screen can beat.
//
// Where a library lacks an operation it is shown as n/a: SDL2_gfx has no flood fill and SDL has no
// exclusive-or blit, so the quick frame is also timed without its Xor step (4b). Allegro's exclusive-or put is its putpixel in XOR drawing mode, pixel by pixel, which
// is how a program would do it with that library.
#include <allegro.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/screen.h"

namespace {

constexpr int kW = vk::Screen::kWidth;
constexpr int kH = vk::Screen::kHeight;

// Half-axes exactly as our screen derives them from a radius and an aspect, so every library draws the
// same ellipse sizes.
struct Axes {
    int a, b;
};
Axes axes(float radius, float aspect) {
    const float h = aspect > 1.0f ? radius / aspect : radius;
    const float v = aspect > 1.0f ? radius : radius * aspect;
    return {std::abs(vk::to_pixel(h)), std::abs(vk::to_pixel(v))};
}

constexpr std::array<std::array<int, 2>, 8> kNeighbours{
    {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}}};

constexpr const char* kTextLine = "MORTAVELISKUNDRAPOLENTIVARSKAS 123";  // 34 characters

// ---- The workloads, one class per library; each method is one iteration of a workload.

class Ours {
public:
    void head(int x, int y) {
        for (float r = 1; r <= 49; r += 1) {
            const int k = 15 - static_cast<int>(r / 4);
            screen_.draw_ellipse(static_cast<float>(x), static_cast<float>(y), r * 0.6f, k, 1.1f);
            for (const auto& [dx, dy] : kNeighbours)
                screen_.draw_ellipse(static_cast<float>(x + dx), static_cast<float>(y + dy), (r - 1) * 0.6f, k, 1.1f);
        }
    }
    void saucer_body(int x, int y) {
        screen_.fill_box(x - 13, y - 5, x + 13, y + 5, 0);
        screen_.draw_ellipse(x, y, 12, 12, 0.3f);
        screen_.flood_fill(x, y, 12);
    }
    void whole_fill(int colour) { screen_.flood_fill(320, 240, colour); }
    void quick_frame(int x, int y) {
        screen_.capture_image(x - 12, y - 12, x + 12, y + 7, image_);
        screen_.put_image(x - 12, y - 12, image_, vk::PutMode::Xor);
        screen_.put_image(x - 12, y - 12, image_, vk::PutMode::Pset);
    }
    void capture_and_put(int x, int y) {
        screen_.capture_image(x - 12, y - 12, x + 12, y + 7, image_);
        screen_.put_image(x - 12, y - 12, image_, vk::PutMode::Pset);
    }
    void light_row(int x, int y) {
        for (int i = -12; i <= 12; ++i) screen_.set_pixel(static_cast<float>(x + i), static_cast<float>(y), 1 + (i & 7));
    }
    void beam(int colour) {
        for (int x = 300; x <= 310; ++x) screen_.draw_line(x, 155, x, 280, colour);
    }
    void text(int colour) {
        for (int i = 0; kTextLine[i]; ++i) screen_.draw_glyph(8 * (4 + i), 16 * 26, vk::glyph_for(kTextLine[i]), colour);
    }
    void outline(int cx, int cy, int a, int b) {
        // The radius and aspect that give these half-axes.
        if (b <= a)
            screen_.draw_ellipse(cx, cy, a, 15, static_cast<float>(b) / static_cast<float>(a));
        else
            screen_.draw_ellipse(cx, cy, b, 15, static_cast<float>(b) / static_cast<float>(a));
    }
    bool drawn(int x, int y) const { return screen_.at(x, y) != 0; }
    bool failed() const { return false; }

private:
    vk::Screen screen_;
    vk::ImageBuffer image_;
};

class Allegro {
public:
    Allegro() : bitmap_(create_bitmap_ex(8, kW, kH)), image_(create_bitmap_ex(8, 25, 20)) {
        clear_to_color(bitmap_, 0);
    }
    ~Allegro() {
        destroy_bitmap(image_);
        destroy_bitmap(bitmap_);
    }
    Allegro(const Allegro&) = delete;
    Allegro& operator=(const Allegro&) = delete;

    void head(int x, int y) {
        for (float r = 1; r <= 49; r += 1) {
            const int k = 15 - static_cast<int>(r / 4);
            const Axes ring = axes(r * 0.6f, 1.1f), inner = axes((r - 1) * 0.6f, 1.1f);
            ellipse(bitmap_, x, y, ring.a, ring.b, k);
            for (const auto& [dx, dy] : kNeighbours) ellipse(bitmap_, x + dx, y + dy, inner.a, inner.b, k);
        }
    }
    void saucer_body(int x, int y) {
        rectfill(bitmap_, x - 13, y - 5, x + 13, y + 5, 0);
        const Axes body = axes(12, 0.3f);
        ellipse(bitmap_, x, y, body.a, body.b, 12);
        floodfill(bitmap_, x, y, 12);
    }
    void whole_fill(int colour) { floodfill(bitmap_, 320, 240, colour); }
    void quick_frame(int x, int y) {
        blit(bitmap_, image_, x - 12, y - 12, 0, 0, 25, 20);
        drawing_mode(DRAW_MODE_XOR, nullptr, 0, 0);
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 25; ++i) putpixel(bitmap_, x - 12 + i, y - 12 + j, _getpixel(image_, i, j));
        drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
        blit(image_, bitmap_, 0, 0, x - 12, y - 12, 25, 20);
    }
    void capture_and_put(int x, int y) {
        blit(bitmap_, image_, x - 12, y - 12, 0, 0, 25, 20);
        blit(image_, bitmap_, 0, 0, x - 12, y - 12, 25, 20);
    }
    void light_row(int x, int y) {
        for (int i = -12; i <= 12; ++i) putpixel(bitmap_, x + i, y, 1 + (i & 7));
    }
    void beam(int colour) {
        for (int x = 300; x <= 310; ++x) line(bitmap_, x, 155, x, 280, colour);
    }
    void text(int colour) { textout_ex(bitmap_, font, kTextLine, 32, 16 * 26, colour, 0); }
    void outline(int cx, int cy, int a, int b) { ellipse(bitmap_, cx, cy, a, b, 15); }
    bool drawn(int x, int y) const { return bitmap_->line[y][x] != 0; }
    bool failed() const { return false; }

private:
    BITMAP* bitmap_;
    BITMAP* image_;
};

class SdlGfx {
public:
    explicit SdlGfx(bool indexed)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, indexed ? 8 : 32,
                                                  indexed ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_ARGB8888)),
          image_(SDL_CreateRGBSurfaceWithFormat(0, 25, 20, indexed ? 8 : 32,
                                                indexed ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_ARGB8888)) {
        if (!surface_ || !image_) {
            std::fprintf(stderr, "primitives: SDL surface: %s\n", SDL_GetError());
            std::exit(1);
        }
        const vk::Palette palette = vk::default_palette();
        for (int i = 0; i < 16; ++i)
            colours_[i] = {static_cast<Uint8>(palette[i].red * 4), static_cast<Uint8>(palette[i].green * 4),
                           static_cast<Uint8>(palette[i].blue * 4), 255};
        if (indexed) {
            SDL_SetPaletteColors(surface_->format->palette, colours_.data(), 0, 16);
            SDL_SetPaletteColors(image_->format->palette, colours_.data(), 0, 16);
        }
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!renderer_) {
            std::fprintf(stderr, "primitives: SDL software renderer: %s\n", SDL_GetError());
            std::exit(1);
        }
        SDL_FillRect(surface_, nullptr, 0);
    }
    ~SdlGfx() {
        // The text routines keep glyph textures of the last renderer they drew on; drop them while it
        // still exists, or the next renderer would be handed stale ones.
        gfxPrimitivesSetFont(nullptr, 8, 8);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(image_);
        SDL_FreeSurface(surface_);
    }
    SdlGfx(const SdlGfx&) = delete;
    SdlGfx& operator=(const SdlGfx&) = delete;

    void head(int x, int y) {
        for (float r = 1; r <= 49; r += 1) {
            const SDL_Color& k = colours_[15 - static_cast<int>(r / 4)];
            const Axes ring = axes(r * 0.6f, 1.1f), inner = axes((r - 1) * 0.6f, 1.1f);
            check(ellipseRGBA(renderer_, x, y, ring.a, ring.b, k.r, k.g, k.b, 255));
            for (const auto& [dx, dy] : kNeighbours)
                check(ellipseRGBA(renderer_, x + dx, y + dy, inner.a, inner.b, k.r, k.g, k.b, 255));
        }
        SDL_RenderFlush(renderer_);
    }
    void saucer_outline(int x, int y) {
        const Axes body = axes(12, 0.3f);
        check(ellipseRGBA(renderer_, x, y, body.a, body.b, colours_[12].r, colours_[12].g, colours_[12].b, 255));
        SDL_RenderFlush(renderer_);
    }
    // SDL has no exclusive-or blit, so it has only this part of the quick frame.
    void capture_and_put(int x, int y) {
        SDL_Rect area{x - 12, y - 12, 25, 20};
        check(SDL_BlitSurface(surface_, &area, image_, nullptr));
        check(SDL_BlitSurface(image_, nullptr, surface_, &area));
    }
    void light_row(int x, int y) {
        for (int i = -12; i <= 12; ++i) {
            const SDL_Color& k = colours_[1 + (i & 7)];
            check(pixelRGBA(renderer_, x + i, y, k.r, k.g, k.b, 255));
        }
        SDL_RenderFlush(renderer_);
    }
    void beam(int colour) {
        const SDL_Color& k = colours_[colour];
        for (int x = 300; x <= 310; ++x) check(lineRGBA(renderer_, x, 155, x, 280, k.r, k.g, k.b, 255));
        SDL_RenderFlush(renderer_);
    }
    void text(int colour) {
        const SDL_Color& k = colours_[colour];
        check(stringRGBA(renderer_, 32, 16 * 26, kTextLine, k.r, k.g, k.b, 255));
        SDL_RenderFlush(renderer_);
    }
    void outline(int cx, int cy, int a, int b) {
        check(ellipseRGBA(renderer_, cx, cy, a, b, 255, 255, 255, 255));
        SDL_RenderFlush(renderer_);
    }
    bool drawn(int x, int y) const {
        const auto* line = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        if (surface_->format->BytesPerPixel == 1) return line[x] != 0;
        return (reinterpret_cast<const Uint32*>(line)[x] & 0xffffff) != 0;
    }

    bool failed() const { return failed_; }

private:
    void check(int status) {
        if (status == 0 || failed_) return;
        failed_ = true;
        std::fprintf(stderr, "primitives: SDL2_gfx: %s\n", SDL_GetError());
    }

    bool failed_ = false;
    SDL_Surface* surface_;
    SDL_Surface* image_;
    SDL_Renderer* renderer_ = nullptr;
    std::array<SDL_Color, 16> colours_{};
};

struct SdlGfx8 : SdlGfx {
    SdlGfx8() : SdlGfx(true) {}
};
struct SdlGfx32 : SdlGfx {
    SdlGfx32() : SdlGfx(false) {}
};

// ---- Benchmarks.

// Registers `name/library` running `step(target, i)` once per iteration, with a fresh target.
template <class Target>
void add(const std::string& workload, const std::string& library, std::function<void(Target&, int)> step) {
    std::string name = workload;
    name.append(1, '/').append(library);
    benchmark::RegisterBenchmark(name.c_str(), [step](benchmark::State& state) {
        auto target = std::make_unique<Target>();
        int i = 0;
        for (auto _ : state) {
            step(*target, i++);
            benchmark::ClobberMemory();
        }
        if (target->failed()) state.SkipWithError("the library reported an error");
    })->Unit(benchmark::kMicrosecond);
}

template <class Target>
void add_common(const std::string& library) {
    // Monster heads at a few places, as the title scene spreads them.
    add<Target>("1 monster head (441 outlines)", library, [](Target& t, int i) { t.head(100 + (i % 8) * 60, 240); });
    add<Target>("4b capture 25x20 and put Pset", library,
                [](Target& t, int i) { t.capture_and_put(200 + (i & 63), 150); });
    add<Target>("5a row of 25 pixels", library, [](Target& t, int i) { t.light_row(305, 150 + (i & 15)); });
    add<Target>("5b 11 vertical lines of 126 pixels", library, [](Target& t, int i) { t.beam(9 + (i & 3)); });
    add<Target>("5c text line of 34 characters", library, [](Target& t, int i) { t.text(7 + (i & 7)); });
}

template <class Target>
void add_fills(const std::string& library) {
    add<Target>("2 saucer body (outline + fill)", library, [](Target& t, int i) { t.saucer_body(200 + (i & 63), 150); });
    add<Target>("4a quick frame (capture 25x20, Xor, Pset)", library,
                [](Target& t, int i) { t.quick_frame(200 + (i & 63), 150); });
    add<Target>("3 flood fill of the whole screen", library, [](Target& t, int i) { t.whole_fill(1 + (i & 1)); });
}

void add_floor() {
    benchmark::RegisterBenchmark("0 memset of the screen/floor", [](benchmark::State& state) {
        std::vector<std::uint8_t> pixels(kW * kH);
        int i = 0;
        for (auto _ : state) {
            std::memset(pixels.data(), i++ & 15, pixels.size());
            benchmark::DoNotOptimize(pixels.data());
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMicrosecond);
}

// Keeps each run's time per iteration for the table.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions, keep the median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            const auto slash = name.rfind('/');
            const std::string workload = name.substr(0, slash), library = name.substr(slash + 1);
            if (run.run_type == Run::RT_Aggregate || !times[workload].count(library))
                times[workload][library] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, std::map<std::string, double>> times;  // microseconds
};

void print_table(const Collector& collector) {
    const char* libraries[] = {"allegro4", "sdl2_gfx-8bit", "sdl2_gfx-32bit"};
    std::printf("\n%-42s %11s %11s %7s %11s %7s %11s %7s\n", "workload (us per iteration)", "ours", libraries[0],
                "ratio", libraries[1], "ratio", libraries[2], "ratio");
    for (const auto& [workload, row] : collector.times) {
        const auto ours = row.find(workload[0] == '0' ? "floor" : "ours");
        if (ours == row.end()) continue;
        std::printf("%-42s %11.3f", workload.c_str(), ours->second);
        for (const char* library : libraries) {
            auto it = row.find(library);
            const bool partial =
                it == row.end() && (it = row.find(std::string(library).append("-outline-only"))) != row.end();
            if (it == row.end())
                std::printf(" %11s %7s", "n/a", "");
            else
                std::printf(" %10.3f%s %7.2f", it->second, partial ? "*" : " ", it->second / ours->second);
        }
        std::printf("\n");
    }
    std::printf("ratio = library time / our time; above 1 means ours is faster.\n"
                "* outline only: SDL2_gfx has no flood fill. SDL has no exclusive-or blit: see 4b for its part.\n");
}

// ---- Closed outlines.

// True when a 4-connected fill from the centre over undrawn pixels reaches past the ellipse's box.
template <class Target>
bool leaks(const Target& target, int cx, int cy, int a, int b) {
    if (target.drawn(cx, cy)) return false;
    std::vector<std::uint8_t> seen(kW * kH, 0);
    std::vector<std::pair<int, int>> stack{{cx, cy}};
    seen[cy * kW + cx] = 1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (std::abs(x - cx) > a || std::abs(y - cy) > b) return true;
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= kW || ny >= kH || seen[ny * kW + nx] || target.drawn(nx, ny)) continue;
            seen[ny * kW + nx] = 1;
            stack.emplace_back(nx, ny);
        }
    }
    return false;
}

template <class Target>
int count_leaks(const char* library) {
    int open = 0;
    std::string first;
    for (int a = 1; a <= 60; ++a) {
        for (int b = 1; b <= 60; ++b) {
            auto target = std::make_unique<Target>();
            target->outline(320, 240, a, b);
            if (target->failed()) {
                std::printf("%-16s could not draw %dx%d\n", library, a, b);
                return -1;
            }
            if (leaks(*target, 320, 240, a, b)) {
                if (open++ < 6) first.append(1, ' ').append(std::to_string(a)).append(1, 'x').append(std::to_string(b));
            }
        }
    }
    std::printf("%-16s %5d of 3600 outlines leak%s%s\n", library, open, open ? "; e.g. half-axes" : "", first.c_str());
    return open;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "primitives: Allegro would not start\n");
        return 1;
    }
    set_color_depth(8);
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "primitives: SDL: %s\n", SDL_GetError());
        return 1;
    }

    std::printf("Closed outlines: half-axes 1..60 x 1..60, 4-connected fill from the centre\n");
    const int ours_open = count_leaks<Ours>("ours");
    count_leaks<Allegro>("allegro4");
    count_leaks<SdlGfx8>("sdl2_gfx-8bit");
    count_leaks<SdlGfx32>("sdl2_gfx-32bit");
    std::printf("\n");

    add_floor();
    add_common<Ours>("ours");
    add_common<Allegro>("allegro4");
    add_common<SdlGfx8>("sdl2_gfx-8bit");
    add_common<SdlGfx32>("sdl2_gfx-32bit");
    add_fills<Ours>("ours");
    add_fills<Allegro>("allegro4");
    add<SdlGfx8>("2 saucer body (outline + fill)", "sdl2_gfx-8bit-outline-only",
                 [](SdlGfx8& t, int i) { t.saucer_outline(200 + (i & 63), 150); });
    add<SdlGfx32>("2 saucer body (outline + fill)", "sdl2_gfx-32bit-outline-only",
                  [](SdlGfx32& t, int i) { t.saucer_outline(200 + (i & 63), 150); });

    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_table(collector);
    benchmark::Shutdown();
    SDL_Quit();
    return ours_open == 0 ? 0 : 1;
}
