// The window host: the show's 640 x 480 picture in an SDL window, real time kept in step with the
// show's clock, and the viewer's keys.
//
// Presenting goes through the window surface, a plain shared-memory image, and touches only the rows
// that changed: an SDL_Renderer costs far more per frame under a software X server whatever changed.
// The host keeps its own copy of the presented picture, so it can draw the window again by itself
// after a resize, an expose or a fullscreen toggle while the show stands still.
//
// Waits sleep in ppoll on the X connection and a signalfd: no spinning, nanosecond deadlines (SDL_Delay
// oversleeps), and SIGINT, SIGTERM and SIGHUP wake the wait and end the show with status 128 + signal.
// Closing the window ends it with status 0.
#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/key_mapping.h"
#include "platform/picture_scaler.h"
#include "platform/sdl_x11.h"
#include "platform/window_host.h"

namespace vk {

namespace {

constexpr int kWidth = Screen::kWidth;
constexpr int kHeight = Screen::kHeight;
// Without an X connection to sleep on, waits wake this often to look for events.
constexpr Nanos kFallbackPollStep = 10'000'000;
// Input that reaches SDL other than through the X connection (an input method over D-Bus, say) is
// looked for at least this often.
constexpr Nanos kLongestSleep = 250'000'000;

// SIGINT, SIGTERM and SIGHUP, blocked for this thread and the threads SDL starts, and read from a
// signalfd instead, so a signal is just another thing a wait wakes for.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~StopSignals() {
        if (fd_ >= 0) close(fd_);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The number of a signal that came, or 0.
    int take() const {
        signalfd_siginfo info;
        if (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        return 0;
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
    int fd_ = -1;
};

class WindowHost final : public Host {
public:
    WindowHost(std::unique_ptr<StopSignals> signals, SDL_Window* window, Nanos refresh)
        : signals_(std::move(signals)), window_(window), refresh_(refresh) {
        frequency_ = SDL_GetPerformanceFrequency();
        origin_ = SDL_GetPerformanceCounter();
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        tm local{};
        localtime_r(&wall.tv_sec, &local);
        start_time_of_day_ =
            (static_cast<Nanos>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * kSecond + wall.tv_nsec;
        display_fd_ = display_connection_fd(window_);
        shown_palette_ = default_palette();
        SDL_StartTextInput();
        redraw_all();
    }

    ~WindowHost() override {
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    Nanos start_time_of_day() const override { return start_time_of_day_; }
    Nanos refresh_period() const override { return refresh_; }

    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        for (;;) {
            take_events(keys);
            const Nanos real = real_now();
            if (wake_on_key && !keys.empty()) return std::max(now, real);
            if (real >= deadline) return std::max(now, real);
            sleep_for(deadline - real);
        }
    }

    void present(const Screen& screen, Nanos /*now*/) override {
        bool all = pending_full_redraw_;
        if (screen.palette_changed() || screen.palette() != shown_palette_) {
            shown_palette_ = screen.palette();
            all = true;
        }
        std::bitset<kHeight> changed;
        for (int y = 0; y < kHeight; ++y) changed[static_cast<std::size_t>(y)] = !screen.changed_span(y).empty();
        for (int y = 0; y < kHeight; ++y) {
            if (all || changed[static_cast<std::size_t>(y)])
                std::memcpy(&shown_[static_cast<std::size_t>(y) * kWidth], screen.row(y), kWidth);
        }
        if (all) {
            redraw_all();
            return;
        }
        draw_rows(changed);
    }

private:
    Nanos real_now() const {
        const Uint64 ticks = SDL_GetPerformanceCounter() - origin_;
        const Uint64 seconds = ticks / frequency_;
        const Uint64 rest = ticks % frequency_;
        return static_cast<Nanos>(seconds) * kSecond + static_cast<Nanos>(rest * kSecond / frequency_);
    }

    // Sleeps until `length` has passed or something arrives: an X event, a signal.
    void sleep_for(Nanos length) {
        if (display_fd_ < 0) {
            // Not on X11: SDL's own wait, in short steps so signals are still seen in time.
            const Nanos step = std::min(length, kFallbackPollStep);
            SDL_WaitEventTimeout(nullptr, static_cast<int>((step + 999'999) / 1'000'000));
            return;
        }
        length = std::min(length, kLongestSleep);
        pollfd fds[2] = {{display_fd_, POLLIN, 0}, {signals_->fd(), POLLIN, 0}};
        const timespec timeout{static_cast<time_t>(length / kSecond), static_cast<long>(length % kSecond)};
        ppoll(fds, 2, &timeout, nullptr);
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // Xlib's handler normally ends the program as it reads the closed connection; make sure.
            SDL_PumpEvents();
            std::fputs("vorkandelita: the connection to the X display was lost\n", stderr);
            throw ShowInterrupted{1, "display lost"};
        }
    }

    // Takes every waiting event: keys into the ring, window changes drawn, a close or a signal thrown.
    void take_events(KeyRing& keys) {
        if (const int signal_number = signals_->take(); signal_number != 0)
            throw ShowInterrupted{128 + signal_number, "stopped by a signal"};
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
            case SDL_QUIT:
                throw ShowInterrupted{0, "window closed"};
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    throw ShowInterrupted{0, "window closed"};
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    redraw_all();
                    break;
                default:
                    break;
                }
                break;
            case SDL_KEYDOWN: {
                const auto& pressed = event.key.keysym;
                const KeyDownMeaning meaning = meaning_of_key_down(pressed.sym, pressed.mod, event.key.repeat != 0);
                if (meaning.action == KeyDownAction::Queue) keys.push(meaning.key);
                if (meaning.action == KeyDownAction::ToggleFullscreen) toggle_fullscreen();
                break;
            }
            case SDL_TEXTINPUT:
                queue_text(event.text.text, keys);
                break;
            default:  // input-method editing, mouse, and the rest: nothing for the show
                break;
            }
        }
    }

    void toggle_fullscreen() {
        const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redraw_all();
    }

    void redraw_all() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            pending_full_redraw_ = true;
            return;
        }
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        std::bitset<kHeight> rows;
        rows.set();
        convert_rows(surface, rows);
        pending_full_redraw_ = SDL_UpdateWindowSurface(window_) != 0;
    }

    void draw_rows(const std::bitset<kHeight>& rows) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            pending_full_redraw_ = true;
            return;
        }
        convert_rows(surface, rows);
        // One rectangle per run of changed rows, clipped to the window.
        const Placement p = place_picture(surface->w, surface->h);
        const int left = std::max(0, p.left);
        const int width = std::min(surface->w, p.left + kWidth * p.scale) - left;
        rects_.clear();
        for (int y = 0; y < kHeight;) {
            if (!rows[static_cast<std::size_t>(y)]) {
                ++y;
                continue;
            }
            const int first = y;
            while (y < kHeight && rows[static_cast<std::size_t>(y)]) ++y;
            const int top = std::max(0, p.top + first * p.scale);
            const int bottom = std::min(surface->h, p.top + y * p.scale);
            if (bottom > top && width > 0) rects_.push_back({left, top, width, bottom - top});
        }
        if (rects_.empty()) return;
        if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) != 0)
            pending_full_redraw_ = true;
    }

    // Converts the given rows of the kept picture into the surface.
    void convert_rows(SDL_Surface* surface, const std::bitset<kHeight>& rows) {
        std::array<std::uint32_t, 16> colours{};
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const Rgb6 c = shown_palette_[i];
            colours[i] = SDL_MapRGB(surface->format, component_8bit(c.red), component_8bit(c.green), component_8bit(c.blue));
        }
        const bool lock = SDL_MUSTLOCK(surface);
        if (lock && SDL_LockSurface(surface) != 0) return;
        scaler_.draw_rows(shown_.data(), rows, colours,
                          {static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                           surface->format->BytesPerPixel});
        if (lock) SDL_UnlockSurface(surface);
    }

    std::unique_ptr<StopSignals> signals_;
    SDL_Window* window_;
    Nanos refresh_;
    Uint64 frequency_ = 1;
    Uint64 origin_ = 0;
    Nanos start_time_of_day_ = 0;
    int display_fd_ = -1;
    std::vector<std::uint8_t> shown_ = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight, 0);
    Palette shown_palette_{};
    bool pending_full_redraw_ = true;
    PictureScaler scaler_;
    std::vector<SDL_Rect> rects_;
};

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// The video drivers worth trying, in SDL's own order, unless SDL_VIDEODRIVER names others: only those
// whose display is there, so a missing one neither prints its own complaints nor falls through to
// SDL's offscreen driver, which would play the show to no one.
std::string display_drivers() {
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers += "wayland,";
    return drivers + "KMSDRM";
}

std::string display_name() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : std::getenv("WAYLAND_DISPLAY");
}

bool shows_a_window(const char* driver) {
    if (driver == nullptr) return false;
    const std::string name = driver;
    return name != "offscreen" && name != "dummy" && name != "evdev";
}

}  // namespace

std::unique_ptr<Host> open_window_host(const WindowOptions& options, std::string& error) {
    auto signals = std::make_unique<StopSignals>();
    if (!signals->ok()) {
        error = "cannot watch for stop signals";
        return nullptr;
    }
    // The host handles SIGINT and SIGTERM itself; a plain shared-memory window surface presents far
    // cheaper than a software-rendered texture.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, display_drivers().c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr
                    ? "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                    : std::string("cannot open the window: the display \"") + display_name() + "\" cannot be reached";
        SDL_Quit();
        return nullptr;
    }
    if (!shows_a_window(SDL_GetCurrentVideoDriver())) {
        error = std::string("no display to open the window on (SDL's video driver \"") + SDL_GetCurrentVideoDriver() +
                "\" shows nothing)";
        SDL_Quit();
        return nullptr;
    }
    SDL_Rect usable{0, 0, kWidth, kHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));

    SDL_Window* window = SDL_CreateWindow("Vorkandelita", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                                          kHeight * scale,
                                          SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (window == nullptr) {
        error = sdl_error("cannot open the window");
        SDL_Quit();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, kWidth, kHeight);
    end_program_when_display_lost();

    Nanos refresh = kSecond / 60;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        refresh = kSecond / mode.refresh_rate;
    return std::make_unique<WindowHost>(std::move(signals), window, refresh);
}

}  // namespace vk
