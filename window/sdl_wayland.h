// The little the window host needs from Wayland directly, behind a header that names neither SDL's
// internals nor Wayland's client library: the connection it sleeps on and the shared memory it presents
// through.
#pragma once

#include <memory>

#include "window/display_connection.h"
#include "window/window_image.h"

struct SDL_Window;

namespace vk {

// The window's Wayland connection, or nothing when the window is not on Wayland.
std::unique_ptr<DisplayConnection> wayland_connection(SDL_Window* window);

// The window's picture in buffers shared with the compositor, shown with only the written rectangles
// damaged; nothing when the window is not on Wayland or the compositor offers no shared memory.
std::unique_ptr<WindowImage> wayland_shared_image(SDL_Window* window);

// Whether the Wayland display named by the environment can be reached, and offers a seat (a keyboard
// and pointer). SDL 2.26 crashes in its start-up on a compositor without one (Weston's headless back
// end, for instance).
enum class WaylandDisplay { Unreachable, NoSeat, Usable };
WaylandDisplay probe_wayland_display();

// Whether libdecor, through which SDL decorates a Wayland window, has a plugin to draw with.
bool libdecor_plugins_installed();

}  // namespace vk
