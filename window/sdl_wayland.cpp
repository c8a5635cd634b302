// Sleeping on the window's Wayland connection, and the window's picture in shared memory there. Wayland's
// client library lets several readers share one connection: each announces a read before it sleeps and
// then reads or cancels, so SDL's own reads and these never take events from under each other.
#include "window/sdl_wayland.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "window/buffer_catch_up.h"
#include "window/stop_signals.h"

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

// The window's picture in buffers of memory shared with the compositor (wl_shm), attached to SDL's own
// surface of the window, with only the rectangles written marked as damaged. SDL 2.26 has no such
// surface on Wayland and draws its window surface through OpenGL, which in software costs many times
// this. A compositor may read a buffer until it releases it (a software compositor keeps the one on
// show until the next is attached), so there are a few buffers, each brought up to date before it is
// written (buffer_catch_up.h).
class WaylandSharedImage final : public WindowImage {
    static constexpr std::size_t kBuffers = 3;
    static constexpr int kReleaseWaitMs = 1000;

    struct Buffer {
        wl_buffer* buffer = nullptr;
        std::uint8_t* pixels = nullptr;
        std::size_t bytes = 0;
        bool busy = false;  // the compositor may still read it
    };

public:
    WaylandSharedImage(wl_display* display, wl_surface* surface) : display_(display), surface_(surface) {
        queue_ = wl_display_create_queue(display_);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
        registry_ = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        static const wl_registry_listener kListener = {on_global, on_global_removed};
        wl_registry_add_listener(registry_, &kListener, this);
        wl_display_roundtrip_queue(display_, queue_);
    }
    ~WaylandSharedImage() override {
        release_buffers();
        if (shm_ != nullptr) wl_shm_destroy(shm_);
        wl_registry_destroy(registry_);
        wl_event_queue_destroy(queue_);
    }
    WaylandSharedImage(const WaylandSharedImage&) = delete;
    WaylandSharedImage& operator=(const WaylandSharedImage&) = delete;

    bool usable() const { return shm_ != nullptr; }

    PixelTarget pixels(int width, int height, bool& fresh) override {
        fresh = width != width_ || height != height_ || buffers_.empty();
        if (fresh) {
            release_buffers();
            width_ = width;
            height_ = height;
        }
        wl_display_dispatch_queue_pending(display_, queue_);
        Buffer* free = pick_free();
        if (free == nullptr) return {};
        const BufferCatchUp::CatchUp lag = catch_up_.take(index_of(*free));
        if (shown_ == nullptr) std::memset(free->pixels, 0, free->bytes);
        else if (lag.all) std::memcpy(free->pixels, shown_->pixels, free->bytes);
        else
            for (const TargetRect& r : lag.rects) copy_rect(*shown_, *free, r);
        current_ = free;
        return {free->pixels, width_, height_, pitch(), 4, {0xFF0000, 0xFF00, 0xFF, 0}};
    }

    bool present(const TargetRect* rects, std::size_t count) override {
        if (current_ == nullptr) return false;
        if (count == 0) return true;
        const bool by_buffer =
            wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
        wl_surface_attach(surface_, current_->buffer, 0, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const TargetRect& r = rects[i];
            if (by_buffer) wl_surface_damage_buffer(surface_, r.x, r.y, r.w, r.h);
            else wl_surface_damage(surface_, r.x, r.y, r.w, r.h);
        }
        wl_surface_commit(surface_);
        wl_display_flush(display_);
        current_->busy = true;
        catch_up_.presented(index_of(*current_), rects, count);
        shown_ = current_;
        current_ = nullptr;
        return true;
    }

private:
    static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* self = static_cast<WaylandSharedImage*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && self->shm_ == nullptr)
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    }
    static void on_global_removed(void*, wl_registry*, std::uint32_t) {}
    static void on_release(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }

    int pitch() const { return width_ * 4; }
    std::size_t index_of(const Buffer& b) const { return static_cast<std::size_t>(&b - buffers_.data()); }

    void copy_rect(const Buffer& from, Buffer& to, const TargetRect& r) const {
        const std::size_t row_bytes = static_cast<std::size_t>(r.w) * 4;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch()) + static_cast<std::size_t>(r.x) * 4;
            std::memcpy(to.pixels + at, from.pixels + at, row_bytes);
        }
    }

    // A buffer the compositor is done with: one released, else a new one while there are fewer than
    // kBuffers, else the first released within kReleaseWaitMs.
    Buffer* pick_free() {
        for (Buffer& b : buffers_)
            if (!b.busy) return &b;
        if (buffers_.size() < kBuffers) return make_buffer();
        for (int waited = 0; waited < kReleaseWaitMs;) {
            if (wl_display_prepare_read_queue(display_, queue_) != 0) {
                wl_display_dispatch_queue_pending(display_, queue_);
            } else {
                wl_display_flush(display_);
                pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {stop_signal_fd(), POLLIN, 0}};
                const int ready = poll(fds, 2, 50);
                if (ready > 0 && (fds[0].revents & POLLIN) != 0) wl_display_read_events(display_);
                else wl_display_cancel_read(display_);
                wl_display_dispatch_queue_pending(display_, queue_);
                if (ready > 0 && fds[1].revents != 0) return nullptr;
                if (ready == 0) waited += 50;
            }
            for (Buffer& b : buffers_)
                if (!b.busy) return &b;
        }
        return nullptr;
    }

    Buffer* make_buffer() {
        const std::size_t bytes = static_cast<std::size_t>(pitch()) * static_cast<std::size_t>(height_);
        const int fd = memfd_create("vorkandelita-window", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        void* memory = MAP_FAILED;
        if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
            memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
        wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, pitch(), WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        Buffer& b = buffers_.emplace_back();
        b.buffer = buffer;
        b.pixels = static_cast<std::uint8_t*>(memory);
        b.bytes = bytes;
        static const wl_buffer_listener kListener = {on_release};
        wl_buffer_add_listener(buffer, &kListener, &b);
        return &b;
    }

    void release_buffers() {
        for (Buffer& b : buffers_) {
            wl_buffer_destroy(b.buffer);
            munmap(b.pixels, b.bytes);
        }
        buffers_.clear();
        catch_up_.forget();
        shown_ = current_ = nullptr;
        width_ = height_ = 0;
    }

    wl_display* display_;
    wl_surface* surface_;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    // Reserved up front: the buffers' listeners hold their addresses.
    std::vector<Buffer> buffers_ = [] {
        std::vector<Buffer> v;
        v.reserve(kBuffers);
        return v;
    }();
    BufferCatchUp catch_up_{kBuffers};
    Buffer* shown_ = nullptr;    // the one last presented: the whole picture as it is on show
    Buffer* current_ = nullptr;  // the one handed out to be written
    int width_ = 0, height_ = 0;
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

std::unique_ptr<WindowImage> wayland_shared_image(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    auto image = std::make_unique<WaylandSharedImage>(info.info.wl.display, info.info.wl.surface);
    if (!image->usable()) return nullptr;
    return image;
}

}  // namespace vk
