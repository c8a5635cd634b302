// The little the window host needs from X11 directly, behind a header that names neither SDL's internals
// nor Xlib: the shared-memory image it presents through, the connection it sleeps on, and the window
// manager's presence.
#pragma once

#include <memory>
#include <string>

#include "window/display_connection.h"
#include "window/window_image.h"

struct SDL_Window;

namespace vk {

// While it lives, the input method SDL opens as it starts on X11 (libX11's own: it only composes
// characters from dead keys and the Compose key) reads an empty compose table instead of the locale's,
// unless the user chose a table of their own (XCOMPOSEFILE is set, or ~/.XCompose can be read), which is
// then read as before. Parsing the locale's table, thousands of sequences for accented letters and
// symbols, was most of the program's start; the show takes every character beyond ASCII as one key with
// no code, so those sequences change nothing it sees. XCOMPOSEFILE is as it was once this is gone.
class SystemComposeTableLeftOut {
public:
    SystemComposeTableLeftOut();
    ~SystemComposeTableLeftOut();
    SystemComposeTableLeftOut(const SystemComposeTableLeftOut&) = delete;
    SystemComposeTableLeftOut& operator=(const SystemComposeTableLeftOut&) = delete;

private:
    bool set_ = false;
};

// The window's X11 connection, or nothing when the window is not on X11.
std::unique_ptr<DisplayConnection> x11_connection(SDL_Window* window);

// What has become of the window's X display and window, as Xlib's error handlers learn it while any
// call to Xlib or SDL runs. The host looks at it after each such call and ends the show in words.
struct X11Loss {
    bool window_destroyed = false;  // another client destroyed the window (xdotool windowclose)
    bool display_lost = false;      // the connection to the X server broke (the server died)
};

// Makes the loss of the window or of its X display a report into `loss` instead of the end of the
// process: Xlib's default handlers print a raw line ("BadWindow", "Fatal IO error") and exit at once,
// so nothing of the show could be kept. Where libX11 has no exit handler of its own (before 1.7), a
// lost display still ends the program at once, with one clear line and status 1. `loss` must outlive
// the window. Does nothing for a window that is not on X11.
void report_x11_losses(SDL_Window* window, X11Loss& loss);

// A shared image for the window, which a local X server copies into the window itself (a present is one
// request and the server's completion event); or nothing when the window is not on X11, or its server has
// no shared memory for this program (no MIT-SHM, or a display across the network). A present no longer
// waits for the server once `loss` tells the window or the display is gone.
std::unique_ptr<WindowImage> x11_shared_image(SDL_Window* window, const X11Loss& loss);

// Destroys the SDL window; on X11 it then waits for the server's answer, so that an error about a window
// another client destroyed first still reaches the handler above, not the one SDL puts back as it quits.
void destroy_window(SDL_Window* window);

// Whether `event` (an SDL_SYSWMEVENT) tells that the X window of `window` was destroyed.
bool x11_window_destroyed_event(const void* sdl_event, SDL_Window* window);

// Whether the window is on an X display.
bool on_x11(SDL_Window* window);

// Whether a window manager runs on the window's X display (one that announces itself as EWMH asks).
// Without one, nobody acts on a request for full screen.
bool x11_window_manager_running(SDL_Window* window);

// The X window `id` on the display DISPLAY names, or its default screen's root window when `id` is 0;
// 0, with the reason in words in `error`, when there is no such window. The window is looked up on a
// connection of its own, so that a window that does not exist is not a fatal X error for SDL's.
unsigned long x11_existing_window(unsigned long id, std::string& error);

// Sets the window's title, in UTF-8. On X11 SDL converts a title to the C library's locale, which in the
// "C" locale a program starts in loses every character beyond ASCII (the dash, the dots, the arrows of
// the keys' line); there the title's properties are written in UTF-8 directly, as window managers read
// them, and SDL is not asked.
void set_window_title(SDL_Window* window, const std::string& title);

}  // namespace vk
