// The little the window host needs from X11 directly, behind a header that names neither SDL's internals
// nor Xlib: the shared-memory image it presents through, the connection it sleeps on, and the window
// manager's presence.
#pragma once

#include <memory>

#include "window/display_connection.h"
#include "window/window_image.h"

struct SDL_Window;

namespace vk {

// A shared image for the window, which a local X server copies into the window itself (a present is one
// request and the server's completion event); or nothing when the window is not on X11, or its server has
// no shared memory for this program (no MIT-SHM, or a display across the network).
std::unique_ptr<WindowImage> x11_shared_image(SDL_Window* window);

// The window's X11 connection, or nothing when the window is not on X11.
std::unique_ptr<DisplayConnection> x11_connection(SDL_Window* window);

// Makes the loss of the X connection end the program at once with one clear line and status 1. Xlib
// cannot carry on after such an error, and its default handler prints a cryptic line.
void end_program_when_display_lost();

// Whether a window manager runs on the window's X display (one that announces itself as EWMH asks).
// Without one, nobody acts on a request for full screen.
bool x11_window_manager_running(SDL_Window* window);

}  // namespace vk
