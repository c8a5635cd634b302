// The conventional port bench/play-cpu measures the window against: the show's pictures at their times
// in an SDL window at 2x, presented the way most SDL ports do it, whatever changed: the whole picture
// into a streaming texture, then SDL_RenderClear, SDL_RenderCopy and SDL_RenderPresent through SDL's
// default renderer, the events pumped at each picture.
//
//   sdl-conventional [KEY SCRIPT [SECONDS]]   (default: the keys bench/play-cpu types, the whole show)
#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "bench/anchor_show.h"
#include "platform/colour_8bit.h"

int main(int argc, char** argv) {
    constexpr int kScale = 2;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl-conventional: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl-conventional", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          vk::Screen::kWidth * kScale, vk::Screen::kHeight * kScale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                        vk::Screen::kWidth, vk::Screen::kHeight)
                                    : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "sdl-conventional: %s\n", SDL_GetError());
        return 1;
    }
    const int status = vk::anchor::play_in_real_time(
        argv[0],
        [&](const vk::Screen& screen) {
            std::array<std::uint32_t, 16> colours{};
            for (std::size_t a = 0; a < colours.size(); ++a) {
                const vk::Rgb6 c = screen.palette()[a];
                colours[a] = 0xff000000u | std::uint32_t{vk::component_8bit(c.red)} << 16 |
                             std::uint32_t{vk::component_8bit(c.green)} << 8 | vk::component_8bit(c.blue);
            }
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
                for (int y = 0; y < vk::Screen::kHeight; ++y) {
                    const std::uint8_t* row = screen.row(y);
                    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<char*>(pixels) + y * pitch);
                    for (int x = 0; x < vk::Screen::kWidth; ++x) out[x] = colours[row[x] & 15];
                }
                SDL_UnlockTexture(texture);
            }
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            for (SDL_Event event; SDL_PollEvent(&event);) {}
        },
        argc > 1 ? argv[1] : vk::anchor::kScript, argc > 2 ? argv[2] : nullptr);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
