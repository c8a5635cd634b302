#include "platform/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

namespace vk {

namespace {

int on_display_lost(Display*) {
    // Nothing may touch Xlib or SDL any more; say why and leave without running any teardown.
    static constexpr char kMessage[] = "vorkandelita: the connection to the X display was lost\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(1);
}

}  // namespace

int display_connection_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

void end_program_when_display_lost() { XSetIOErrorHandler(on_display_lost); }

}  // namespace vk
