// The little the window host needs from Wayland directly, behind a header that names neither SDL's
// internals nor Wayland's client library.
#pragma once

#include <memory>

#include "window/display_connection.h"

struct SDL_Window;

namespace vk {

// The window's Wayland connection, or nothing when the window is not on Wayland.
std::unique_ptr<DisplayConnection> wayland_connection(SDL_Window* window);

// Whether the Wayland display named by the environment can be reached, and offers a seat (a keyboard
// and pointer). SDL 2.26 crashes in its start-up on a compositor without one (Weston's headless back
// end, for instance).
enum class WaylandDisplay { Unreachable, NoSeat, Usable };
WaylandDisplay probe_wayland_display();

// Whether libdecor, through which SDL decorates a Wayland window, has a plugin to draw with.
bool libdecor_plugins_installed();

}  // namespace vk
