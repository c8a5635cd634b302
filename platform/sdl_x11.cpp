#include "platform/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace vk {

namespace {

int on_display_lost(Display*) {
    // Nothing may touch Xlib or SDL any more; say why and leave without running any teardown.
    static constexpr char kMessage[] = "vorkandelita: the connection to the X display was lost\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(1);
}

Display* x11_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

class X11Connection final : public DisplayConnection {
public:
    explicit X11Connection(Display* display) : display_(display) {}
    int fd() const override { return ConnectionNumber(display_); }
    bool prepare_to_sleep() override {
        // Events that came in with a reply (the one a present waits for) sit in Xlib's queue; this
        // looks at the queue only, without reading the connection.
        return XEventsQueued(display_, QueuedAlready) > 0;
    }
    void woke(bool) override {}
    void flush() override { XFlush(display_); }

private:
    Display* display_;
};

}  // namespace

std::unique_ptr<DisplayConnection> x11_connection(SDL_Window* window) {
    Display* display = x11_display(window);
    if (display == nullptr) return nullptr;
    return std::make_unique<X11Connection>(display);
}

void end_program_when_display_lost() { XSetIOErrorHandler(on_display_lost); }

bool x11_window_manager_running(SDL_Window* window) {
    Display* display = x11_display(window);
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

}  // namespace vk
