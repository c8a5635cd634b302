// Sleeping on the window's Wayland connection. Wayland's client library lets several readers share one
// connection: each announces a read before it sleeps and then reads or cancels, so SDL's own reads and
// these never take events from under each other.
#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include "platform/sdl_x11.h"

namespace vk {

namespace {

class WaylandConnection final : public DisplayConnection {
public:
    explicit WaylandConnection(wl_display* display) : display_(display) {}
    int fd() const override { return wl_display_get_fd(display_); }
    bool prepare_to_sleep() override {
        // A refusal means events are queued and not yet dispatched: SDL's next pump dispatches them.
        if (wl_display_prepare_read(display_) != 0) return true;
        flush();
        return false;
    }
    void woke(bool readable) override {
        if (readable) wl_display_read_events(display_);
        else wl_display_cancel_read(display_);
    }
    void flush() override { wl_display_flush(display_); }

private:
    wl_display* display_;
};

}  // namespace

std::unique_ptr<DisplayConnection> wayland_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    return std::make_unique<WaylandConnection>(info.info.wl.display);
}

}  // namespace vk
