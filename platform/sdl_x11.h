// The little the window host needs from X11 directly, behind a header that names neither SDL nor Xlib.
#pragma once

struct SDL_Window;

namespace vk {

// The file descriptor of the window's X connection, so waits can sleep on it; -1 when the window is not
// on X11 (the host then sleeps in short steps).
int display_connection_fd(SDL_Window* window);

// Makes the loss of the X connection end the program at once with one clear line and status 1. Xlib
// cannot carry on after such an error, and its default handler prints a cryptic line.
void end_program_when_display_lost();

}  // namespace vk
