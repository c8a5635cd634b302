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
