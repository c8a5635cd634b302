// Sleeping on the window's Wayland connection. Wayland's client library lets several readers share one
// connection: each announces a read before it sleeps and then reads or cancels, so SDL's own reads and
// these never take events from under each other.
#include "window/sdl_wayland.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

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

void note_seat(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
void ignore_removal(void*, wl_registry*, std::uint32_t) {}

}  // namespace

WaylandDisplay probe_wayland_display() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return WaylandDisplay::Unreachable;
    bool seat = false;
    static const wl_registry_listener kListener = {note_seat, ignore_removal};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &seat);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return seat ? WaylandDisplay::Usable : WaylandDisplay::NoSeat;
}

bool libdecor_plugins_installed() {
    // Where libdecor itself looks.
    const char* folder = std::getenv("LIBDECOR_PLUGIN_DIR");
    DIR* plugins = opendir(folder != nullptr ? folder : VK_LIBDECOR_PLUGIN_DIR);
    if (plugins == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(plugins)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with("libdecor-") && name.ends_with(".so")) found = true;
    }
    closedir(plugins);
    return found;
}

std::unique_ptr<DisplayConnection> wayland_connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    return std::make_unique<WaylandConnection>(info.info.wl.display);
}

}  // namespace vk
