/*
 * Switches a window in and out of full screen and tells which state it is in. A way chosen from
 * the window's owner and display system decides whether a switch is refused, requested or done
 * here by moving and resizing. Only the last keeps state: a flag and the former place, saved on
 * entering and used on leaving. The SDL calls sit behind the window interface.
 */
#include "window/full_screen.h"

#include <SDL.h>

#include "platform/screen.h"
#include "window/sdl_x11.h"

namespace vk {

bool FullScreen::on(const FullScreenWindow& window) const {
    // The managed state is read from the window each time, so a change made outside set() counts
    // too.
    return own_on_ || window.managed_full_screen();
}

bool FullScreen::set(FullScreenWindow& window, bool on) {
    switch (way_) {
    case FullScreenWay::Never:
        return false;
    case FullScreenWay::WindowManager:
        window.ask_full_screen(on);
        break;
    case FullScreenWay::Own:
        // Asked again for what it is, the window stays put: the place to go back to is kept.
        if (on && !own_on_) {
            // Saved before the move: a window at 100,80 sized 640x480 returns to exactly that.
            windowed_ = window.place();
            const WindowPlace display = window.display_bounds();
            window.move(display.x, display.y);
            window.resize(display.width, display.height);
        } else if (!on && own_on_) {
            window.resize(windowed_.width, windowed_.height);
            window.move(windowed_.x, windowed_.y);
        }
        own_on_ = on;
        break;
    }
    window.show_pointer(!on);
    return true;
}

FullScreenWay full_screen_way(SDL_Window* window, bool foreign) {
    // The order matters: the window manager is looked for only once the window is known to be on
    // X11.
    if (foreign) return FullScreenWay::Never;
    // Elsewhere than on X11 (Wayland) the compositor acts on the request itself.
    return on_x11(window) && !x11_window_manager_running(window) ? FullScreenWay::Own : FullScreenWay::WindowManager;
}

WindowPlace SdlFullScreenWindow::place() const {
    WindowPlace place;
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.width, &place.height);
    return place;
}

WindowPlace SdlFullScreenWindow::display_bounds() const {
    // These bounds remain if SDL cannot give the display's; a negative index falls back to display
    // 0.
    SDL_Rect bounds{0, 0, Screen::kWidth, Screen::kHeight};
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
    return {bounds.x, bounds.y, bounds.w, bounds.h};
}

void SdlFullScreenWindow::move(int x, int y) { SDL_SetWindowPosition(window_, x, y); }

void SdlFullScreenWindow::resize(int width, int height) { SDL_SetWindowSize(window_, width, height); }

bool SdlFullScreenWindow::managed_full_screen() const {
    // The desktop flag includes SDL's plain full-screen bit, so either kind gives true.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlFullScreenWindow::ask_full_screen(bool on) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlFullScreenWindow::show_pointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace vk
