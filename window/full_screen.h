// Full screen for the window (F11, Alt+Enter, --fullscreen) and back: asked of the window manager
// through SDL, or, on an X display with no window manager (where nobody would act on that request), by
// the window itself covering its display as a plain move and resize, and going back to where it was and
// as large. A window of someone else's (a screen saver's) is theirs: it never goes full screen. The
// pointer hides in full screen, where it would only cover part of the picture.
//
// The decisions are apart from SDL, on a window seen through FullScreenWindow, so they are checked
// without a display; SdlFullScreenWindow is that seam for an SDL window.
#pragma once

struct SDL_Window;

namespace vk {

// Where a window is and how large, or a display's bounds.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// How the window goes full screen.
enum class FullScreenWay {
    WindowManager,  // SDL asks the window manager
    Own,            // the window covers its display by itself
    Never,          // someone else's window
};

// What full screen needs of a window.
class FullScreenWindow {
public:
    virtual ~FullScreenWindow() = default;
    virtual WindowPlace place() const = 0;
    // The bounds of the display the window is on.
    virtual WindowPlace display_bounds() const = 0;
    virtual void move(int x, int y) = 0;
    virtual void resize(int width, int height) = 0;
    // Whether the window manager has the window in full screen (whoever asked for it).
    virtual bool managed_full_screen() const = 0;
    virtual void ask_full_screen(bool on) = 0;
    virtual void show_pointer(bool shown) = 0;
};

class FullScreen {
public:
    explicit FullScreen(FullScreenWay way = FullScreenWay::Never) : way_(way) {}

    bool on(const FullScreenWindow& window) const;
    // Full screen on or off. False when nothing was done (a window that never goes full screen), so
    // there is nothing to draw again.
    bool set(FullScreenWindow& window, bool on);
    bool toggle(FullScreenWindow& window) { return set(window, !on(window)); }

private:
    FullScreenWay way_;
    bool own_on_ = false;   // Own: the window covers its display
    WindowPlace windowed_;  // Own: where it was before, to go back to
};

// The way for an SDL window: never for someone else's, the window's own on an X display without a
// window manager, else the window manager's.
FullScreenWay full_screen_way(SDL_Window* window, bool foreign);

// The seam for an SDL window.
class SdlFullScreenWindow final : public FullScreenWindow {
public:
    explicit SdlFullScreenWindow(SDL_Window* window) : window_(window) {}
    WindowPlace place() const override;
    WindowPlace display_bounds() const override;
    void move(int x, int y) override;
    void resize(int width, int height) override;
    bool managed_full_screen() const override;
    void ask_full_screen(bool on) override;
    void show_pointer(bool shown) override;

private:
    SDL_Window* window_;
};

}  // namespace vk
