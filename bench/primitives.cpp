// Our screen's drawing operations against Allegro 4 and SDL2_gfx on the show's own workloads, all on a
// 640 x 480 target that looks like the show's (stars over a textured ground), and a count of the ellipse
// outlines each of them leaves open to a 4-connected fill.
//
//   bench/primitives [--benchmark_repetitions=N] [--benchmark_min_time=S] ...
//
// The workloads run interleaved in random order (Google Benchmark's random interleaving), 12 times each
// unless told otherwise, and the table takes each one's median: for each workload our time per iteration,
// each library's, and the library's time divided by ours (above 1: we are faster). A memset of the whole
// screen is the floor that no drawing of the screen can beat. The flags ours was built with are printed
// first; the libraries are Debian's packages, built with Debian's default flags (-O2).
//
// Every iteration draws something the target does not already hold (the colours move on from one
// iteration to the next, puts alternate between a sprite and its complement), since our screen compares
// before it writes and would otherwise skip the writes, which no real frame lets it do. And every
// iteration of ours ends as a present ends a frame of the show: the change spans are reset
// (mark_presented), so each iteration marks its spans afresh and pays for the reset.
//
// The flood fill of the whole screen (3) alone starts from a plain screen, the one picture on which
// Allegro's fill (the region of the seed's colour) and ours (the region not of the fill colour) cover the
// same pixels.
//
// Each library does the work its fastest documented way. Where it lacks an operation it is shown as n/a:
// SDL2_gfx has no flood fill. Neither Allegro 4 nor SDL has an exclusive-or blit, so both combine the Xor
// put through their row pointers (Allegro's line[], SDL's pixels and pitch): Allegro eight bytes at a
// time, as its own C blitters go, SDL sixteen at a time with SSE2, as its own blitters do on this machine
// (a loop of bytes, which -O2 does not vectorise, would favour ours). SDL's blits go through
// SDL_LowerBlit, the documented entry for rectangles already clipped, which skips SDL_BlitSurface's checks
// and clipping; every rectangle here lies on the surface.
#include <allegro.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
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

// A colour 1..15 that moves on with the iteration, so no iteration finds its colours already drawn.
int moving(int base, int i) { return 1 + ((base + i) % 15 + 15) % 15; }

// The picture every target starts from, drawn once: about 150 stars over the night sky and a ground of
// brown and grey pixels from row 330 down, like the flight's landscape.
struct Scenery {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kW * kH, 0);
    // The saucer sprite (25 x 20) and its complement, which differs from it in every pixel.
    std::array<std::vector<std::uint8_t>, 2> sprites;
    Scenery() {
        std::uint32_t r = 12345;
        auto next = [&r] { return r = r * 1103515245u + 12345u, r >> 8; };
        for (int i = 0; i < 150; ++i)
            pixels[(next() % 320) * kW + next() % kW] = static_cast<std::uint8_t>(1 + next() % 15);
        for (int y = 330; y < kH; ++y)
            for (int x = 0; x < kW; ++x) pixels[y * kW + x] = (next() & 1) ? 6 : 8;
        vk::Screen saucer;
        saucer.draw_ellipse(12, 12, 12, 12, 0.3f);
        saucer.flood_fill(12, 12, 12);
        saucer.draw_ellipse(12, 11, 7, 15, 3.0f);
        saucer.draw_ellipse(12, 12, 12, 9, 0.3f);
        for (int x = 0; x < 25; ++x) saucer.set_pixel(x, 12, 1 + x % 15);
        vk::ImageBuffer image;
        saucer.capture_image(0, 0, 24, 19, image);
        sprites[0] = image.pixels;
        for (const std::uint8_t p : image.pixels) sprites[1].push_back(static_cast<std::uint8_t>(p ^ 15));
    }
};
const Scenery& scenery() {
    static const Scenery kScenery;
    return kScenery;
}

// Exclusive-or of `length` bytes of `source` into `target`, a word at a time and the rest byte by byte:
// the peers' Xor put.
void xor_row(std::uint8_t* target, const std::uint8_t* source, int length) {
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, target + i, 8);
        std::memcpy(&b, source + i, 8);
        a ^= b;
        std::memcpy(target + i, &a, 8);
    }
    for (; i < length; ++i) target[i] ^= source[i];
}

// The same sixteen bytes at a time with SSE2, then a word and the rest byte by byte: SDL's Xor put.
void xor_row_sse2(std::uint8_t* target, const std::uint8_t* source, int length) {
    int i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_xor_si128(a, b));
    }
    xor_row(target + i, source + i, length - i);
}

// ---- The workloads, one class per library; each method is one iteration of a workload, and presented()
// what a present does after it.

class Ours {
public:
    Ours() {
        for (int i = 0; i < 2; ++i) sprites_[i] = {25, 20, scenery().sprites[i]};
    }
    void load_scenery() {
        vk::ImageBuffer picture{kW, kH, scenery().pixels};
        screen_.put_image(0, 0, picture, vk::PutMode::Pset);
        screen_.mark_presented();
    }
    void head(int x, int y, int i) {
        for (float r = 1; r <= 49; r += 1) {
            const int k = moving(14 - static_cast<int>(r / 4), i);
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
    void quick_frame(int x, int y, int i) {
        screen_.capture_image(x - 12, y - 12, x + 12, y + 7, image_);
        screen_.put_image(x - 12, y - 12, sprites_[i & 1], vk::PutMode::Xor);
        screen_.put_image(x - 12, y - 12, image_, vk::PutMode::Pset);
    }
    void capture_and_put(int x, int y, int i) {
        screen_.capture_image(x - 12, y - 12, x + 12, y + 7, image_);
        screen_.put_image(x - 12, y - 12, sprites_[i & 1], vk::PutMode::Pset);
    }
    void light_row(int x, int y, int n) {
        for (int i = -12; i <= 12; ++i)
            screen_.set_pixel(static_cast<float>(x + i), static_cast<float>(y), moving(i, n));
    }
    void beam(int colour) {
        for (int x = 300; x <= 310; ++x) screen_.draw_line(x, 155, x, 280, colour);
    }
    void text(int colour) {
        for (int i = 0; kTextLine[i]; ++i)
            screen_.draw_glyph(8 * (4 + i), 16 * 26, vk::glyph_for(kTextLine[i]), colour);
    }
    void outline(int cx, int cy, int a, int b) {
        // The radius and aspect that give these half-axes.
        if (b <= a) screen_.draw_ellipse(cx, cy, a, 15, static_cast<float>(b) / static_cast<float>(a));
        else screen_.draw_ellipse(cx, cy, b, 15, static_cast<float>(b) / static_cast<float>(a));
    }
    bool drawn(int x, int y) const { return screen_.at(x, y) != 0; }
    bool failed() const { return false; }
    void presented() { screen_.mark_presented(); }

private:
    vk::Screen screen_;
    vk::ImageBuffer image_;
    std::array<vk::ImageBuffer, 2> sprites_;
};

class Allegro {
public:
    Allegro() : bitmap_(create_bitmap_ex(8, kW, kH)), image_(create_bitmap_ex(8, 25, 20)) {
        clear_to_color(bitmap_, 0);
        for (int i = 0; i < 2; ++i) {
            sprites_[i] = create_bitmap_ex(8, 25, 20);
            for (int y = 0; y < 20; ++y) std::memcpy(sprites_[i]->line[y], &scenery().sprites[i][y * 25], 25);
        }
    }
    void load_scenery() {
        for (int y = 0; y < kH; ++y) std::memcpy(bitmap_->line[y], &scenery().pixels[y * kW], kW);
    }
    ~Allegro() {
        for (BITMAP* sprite : sprites_) destroy_bitmap(sprite);
        destroy_bitmap(image_);
        destroy_bitmap(bitmap_);
    }
    Allegro(const Allegro&) = delete;
    Allegro& operator=(const Allegro&) = delete;

    void head(int x, int y, int i) {
        for (float r = 1; r <= 49; r += 1) {
            const int k = moving(14 - static_cast<int>(r / 4), i);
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
    void quick_frame(int x, int y, int n) {
        blit(bitmap_, image_, x - 12, y - 12, 0, 0, 25, 20);
        const BITMAP* sprite = sprites_[n & 1];
        for (int j = 0; j < 20; ++j) xor_row(bitmap_->line[y - 12 + j] + (x - 12), sprite->line[j], 25);
        blit(image_, bitmap_, 0, 0, x - 12, y - 12, 25, 20);
    }
    void capture_and_put(int x, int y, int n) {
        blit(bitmap_, image_, x - 12, y - 12, 0, 0, 25, 20);
        blit(sprites_[n & 1], bitmap_, 0, 0, x - 12, y - 12, 25, 20);
    }
    void light_row(int x, int y, int n) {
        for (int i = -12; i <= 12; ++i) putpixel(bitmap_, x + i, y, moving(i, n));
    }
    void beam(int colour) {
        for (int x = 300; x <= 310; ++x) line(bitmap_, x, 155, x, 280, colour);
    }
    void text(int colour) { textout_ex(bitmap_, font, kTextLine, 32, 16 * 26, colour, 0); }
    void outline(int cx, int cy, int a, int b) { ellipse(bitmap_, cx, cy, a, b, 15); }
    bool drawn(int x, int y) const { return bitmap_->line[y][x] != 0; }
    bool failed() const { return false; }
    void presented() {}  // Allegro keeps no record of what changed

private:
    BITMAP* bitmap_;
    BITMAP* image_;
    std::array<BITMAP*, 2> sprites_{};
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
        for (int i = 0; i < 2; ++i)
            sprites_[i] = SDL_CreateRGBSurfaceWithFormat(0, 25, 20, indexed ? 8 : 32,
                                                         indexed ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_ARGB8888);
        if (indexed) {
            SDL_SetPaletteColors(surface_->format->palette, colours_.data(), 0, 16);
            SDL_SetPaletteColors(image_->format->palette, colours_.data(), 0, 16);
            for (SDL_Surface* sprite : sprites_) SDL_SetPaletteColors(sprite->format->palette, colours_.data(), 0, 16);
        }
        SDL_FillRect(surface_, nullptr, 0);
        for (int i = 0; i < 2; ++i) load(sprites_[i], scenery().sprites[i], 25, 20);
        // The puts copy: no blending of the 32-bit surfaces' alpha.
        for (SDL_Surface* each : {surface_, image_, sprites_[0], sprites_[1]}) SDL_SetSurfaceBlendMode(each, SDL_BLENDMODE_NONE);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!renderer_) {
            std::fprintf(stderr, "primitives: SDL software renderer: %s\n", SDL_GetError());
            std::exit(1);
        }
    }
    void load_scenery() { load(surface_, scenery().pixels, kW, kH); }
    ~SdlGfx() {
        // The text routines keep glyph textures of the last renderer they drew on; drop them while it
        // still exists, or the next renderer would be handed stale ones.
        gfxPrimitivesSetFont(nullptr, 8, 8);
        SDL_DestroyRenderer(renderer_);
        for (SDL_Surface* sprite : sprites_) SDL_FreeSurface(sprite);
        SDL_FreeSurface(image_);
        SDL_FreeSurface(surface_);
    }
    SdlGfx(const SdlGfx&) = delete;
    SdlGfx& operator=(const SdlGfx&) = delete;

    void head(int x, int y, int i) {
        for (float r = 1; r <= 49; r += 1) {
            const SDL_Color& k = colours_[moving(14 - static_cast<int>(r / 4), i)];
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
    void quick_frame(int x, int y, int n) {
        SDL_Rect area{x - 12, y - 12, 25, 20}, whole{0, 0, 25, 20};
        check(SDL_LowerBlit(surface_, &area, image_, &whole));
        // SDL has no exclusive-or blit: combine through the pixel rows.
        const SDL_Surface* sprite = sprites_[n & 1];
        const int bytes = surface_->format->BytesPerPixel;
        for (int j = 0; j < 20; ++j) {
            auto* target =
                static_cast<std::uint8_t*>(surface_->pixels) + (y - 12 + j) * surface_->pitch + (x - 12) * bytes;
            const auto* source = static_cast<const std::uint8_t*>(sprite->pixels) + j * sprite->pitch;
            xor_row_sse2(target, source, 25 * bytes);
        }
        check(SDL_LowerBlit(image_, &whole, surface_, &area));
    }
    void capture_and_put(int x, int y, int n) {
        SDL_Rect area{x - 12, y - 12, 25, 20}, whole{0, 0, 25, 20};
        check(SDL_LowerBlit(surface_, &area, image_, &whole));
        check(SDL_LowerBlit(sprites_[n & 1], &whole, surface_, &area));
    }
    void light_row(int x, int y, int n) {
        for (int i = -12; i <= 12; ++i) {
            const SDL_Color& k = colours_[moving(i, n)];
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
    void presented() {}  // SDL keeps no record of what changed

private:
    // Attributes into a surface of this target's format.
    void load(SDL_Surface* surface, const std::vector<std::uint8_t>& pixels, int width, int height) {
        for (int y = 0; y < height; ++y) {
            auto* line = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t a = pixels[y * width + x];
                if (surface->format->BytesPerPixel == 1) line[x] = a;
                else
                    reinterpret_cast<Uint32*>(line)[x] =
                        SDL_MapRGB(surface->format, colours_[a].r, colours_[a].g, colours_[a].b);
            }
        }
    }

    void check(int status) {
        if (status == 0 || failed_) return;
        failed_ = true;
        std::fprintf(stderr, "primitives: SDL2_gfx: %s\n", SDL_GetError());
    }

    bool failed_ = false;
    SDL_Surface* surface_;
    SDL_Surface* image_;
    std::array<SDL_Surface*, 2> sprites_{};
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
// The target starts from the scenery, or with `plain` from a screen of one colour.
template <class Target>
void add(const std::string& workload, const std::string& library, std::function<void(Target&, int)> step,
         bool plain = false) {
    std::string name = workload;
    name.append(1, '/').append(library);
    benchmark::RegisterBenchmark(name.c_str(), [step, plain](benchmark::State& state) {
        auto target = std::make_unique<Target>();
        if (!plain) target->load_scenery();
        int i = 0;
        for (auto _ : state) {
            step(*target, i++);
            target->presented();
            benchmark::ClobberMemory();
        }
        if (target->failed()) state.SkipWithError("the library reported an error");
    })->Unit(benchmark::kMicrosecond);
}

template <class Target>
void add_common(const std::string& library) {
    // Monster heads at a few places, as the title scene spreads them.
    add<Target>("1 monster head (441 outlines)", library, [](Target& t, int i) { t.head(100 + (i % 8) * 60, 240, i); });
    add<Target>("4a quick frame (capture 25x20, Xor, Pset)", library,
                [](Target& t, int i) { t.quick_frame(200 + (i & 63), 150, i); });
    add<Target>("4b capture 25x20 and put Pset", library,
                [](Target& t, int i) { t.capture_and_put(200 + (i & 63), 150, i); });
    add<Target>("5a row of 25 pixels", library, [](Target& t, int i) { t.light_row(305, 150 + (i & 15), i); });
    add<Target>("5b 11 vertical lines of 126 pixels", library, [](Target& t, int i) { t.beam(9 + (i & 3)); });
    add<Target>("5c text line of 34 characters", library, [](Target& t, int i) { t.text(7 + (i & 7)); });
}

template <class Target>
void add_fills(const std::string& library) {
    add<Target>("2 saucer body (outline + fill)", library,
                [](Target& t, int i) { t.saucer_body(200 + (i & 63), 150); });
    // On a plain screen: Allegro fills the region of the seed's colour and ours the region not of the fill
    // colour, which are the same pixels only where the screen is of one colour.
    add<Target>(
        "3 flood fill of the whole screen", library, [](Target& t, int i) { t.whole_fill(1 + (i & 1)); }, true);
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
            if (it == row.end()) std::printf(" %11s %7s", "n/a", "");
            else std::printf(" %10.3f%s %7.2f", it->second, partial ? "*" : " ", it->second / ours->second);
        }
        std::printf("\n");
    }
    std::printf(
        "ratio = library time / our time; above 1 means ours is faster.\n"
        "* outline only: SDL2_gfx has no flood fill.\n");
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

    // Interleaved and repeated unless told otherwise; the table takes the medians.
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        return std::any_of(args.begin(), args.end(),
                           [flag](const char* a) { return std::strncmp(a, flag, std::strlen(flag)) == 0; });
    };
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repetitions[] = "--benchmark_repetitions=12";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_report_aggregates_only")) args.push_back(aggregates);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    std::printf(
        "ours built with: %s\npeers: Debian's liballegro4.4 and libsdl2-gfx, built with Debian's flags (-O2)\n\n",
        VK_BENCH_FLAGS);
    benchmark::Initialize(&count, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_table(collector);
    benchmark::Shutdown();
    SDL_Quit();
    return ours_open == 0 ? 0 : 1;
}
