// The window host: the show's 640 x 480 picture in an SDL window, real time kept in step with the
// show's clock, and the viewer's keys.
//
// Presenting converts and sends only the changed span of each changed row: on a local X server into an
// image shared with the server, which the host has the server copy itself (no round trip after it, as SDL's
// window surface makes); on Wayland into buffers shared with the compositor, attached with only the
// written rectangles damaged; elsewhere through SDL's window surface. An SDL_Renderer costs far more per
// frame under a software X server whatever changed. The host keeps its own copy of the presented picture,
// so it can draw the window again by itself after a resize, an expose or a fullscreen toggle while the
// show stands still.
//
// The show's clock may run a little ahead of real time where the show cannot tell (drawing, tones,
// clock waits): the host sleeps only before a picture is due, at a poll of the keys that would otherwise
// come too late, or once the clock is far ahead, so a frame of the flight costs one sleep, not one per
// drawing call and wait. That pacing, the pause and the first call are the ShowClock's (show_clock.h),
// which this host hands its real time and its one wake-up.
//
// Waits sleep in ppoll on the display connection (X11 or Wayland) and the stop signals' descriptor: no
// spinning, nanosecond deadlines (SDL_Delay oversleeps), one wake-up per deadline or event, and SDL's
// events are pumped only when the connection brought something (a pump reads the connection several
// times over). SIGINT, SIGTERM and SIGHUP end the show with status 128 + signal (stop_signals.h); closing
// the window ends it with status 0.
//
// The viewer's own keys act here and never reach the show: F11 and Alt+Enter switch to full screen and
// back, Pause and Ctrl+P pause and go on, Ctrl+S saves the picture on show, Ctrl+Q and Ctrl+W quit as a
// close does, Ctrl+R asks for a new show. How the window goes full screen is full_screen.h's; where a saved
// picture goes, under which name, and what is said of it, picture_saving.h's. A pause, the viewer's or a
// hidden window's, is taken inside a wait and held there: the show's clock stands still (PauseClock),
// events are still taken and the window drawn again when asked, and the keys typed meanwhile are the
// viewer's, so the show's are dropped. The window's title names the keys of the scene playing, or the
// pause, or for two seconds a saved picture.
#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "files/standard_descriptors.h"
#include "translation/translation.h"
#include "window/full_screen.h"
#include "window/key_mapping.h"
#include "window/picture_saving.h"
#include "window/picture_scaler.h"
#include "window/sdl_host.h"
#include "window/say.h"
#include "window/sdl_wayland.h"
#include "window/sdl_x11.h"
#include "window/show_clock.h"
#include "window/stop_signals.h"
#include "window/window_icon.h"
#include "window/window_title.h"

namespace vk {

namespace {

constexpr int kWidth = Screen::kWidth;
constexpr int kHeight = Screen::kHeight;
// Without a display connection to sleep on (SDL's KMSDRM driver), waits wake this often to pump events.
constexpr Nanos kFallbackPollStep = 10'000'000;
// Input that reaches SDL other than through the display connection (an input method over D-Bus, say)
// is pumped for at least this often.
constexpr Nanos kLongestSleep = ShowClock::kLongestSleep;

// The local time of day now, and the date and time for a file's name.
Nanos local_time_of_day(std::tm& local) {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    localtime_r(&wall.tv_sec, &local);
    return (static_cast<Nanos>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * kSecond + wall.tv_nsec;
}

// The largest window the picture is drawn for: 8K, or the display when it is larger. A window asked to be
// larger (a window manager, or a tool, may make it 32000 x 32000) is brought back within it, and nothing
// larger is ever drawn, so the window's pixels take at most what a display can show.
constexpr int kLargestWidth = 7680, kLargestHeight = 4320;

// SDL's video subsystem, shut down when its owner goes.
class SdlVideo {
public:
    SdlVideo() : ok_(SDL_Init(SDL_INIT_VIDEO) == 0) {}
    ~SdlVideo() { SDL_Quit(); }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

struct WindowDestroyer {
    void operator()(SDL_Window* window) const { destroy_window(window); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDestroyer>;

class WindowHost final : public Host, private ShowClockHost {
public:
    WindowHost(std::unique_ptr<SdlVideo> video, WindowPtr window, Nanos refresh, const WindowOptions& options)
        : video_(std::move(video)), window_(std::move(window)), refresh_(refresh), options_(options),
          frequency_(SDL_GetPerformanceFrequency()), clock_(*this), full_screen_window_(window_.get()) {
        start_clock();
        connection_ = x11_connection(window_.get());
        if (connection_) {
            report_x11_losses(window_.get(), loss_);
            image_ = x11_shared_image(window_.get(), loss_);
        } else {
            connection_ = wayland_connection(window_.get());
            image_ = wayland_shared_image(window_.get());
        }
        // Once Xlib's errors reach the host: the way is found by asking the X server.
        full_screen_ = FullScreen(full_screen_way(window_.get(), options_.foreign_window != 0));
        largest_ = {0, 0, kLargestWidth, kLargestHeight};
        for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(d, &bounds) != 0) continue;
            largest_.w = std::max(largest_.w, bounds.w);
            largest_.h = std::max(largest_.h, bounds.h);
        }
        // Someone else's window (a screen saver's) is theirs to size and name.
        if (!options_.foreign_window) SDL_SetWindowMaximumSize(window_.get(), largest_.w, largest_.h);
        shown_palette_ = default_palette();
        SDL_StartTextInput();
        if (options_.fullscreen) set_fullscreen(true);
        // Not drawn here: the window is drawn whole once it is shown (its first events) or at the first
        // present, whichever comes first, and drawn now as well the same black would be sent twice.
    }

    // With the display gone nothing of SDL or Xlib can be shut down: SDL would wait for ever for the
    // server to answer the window's withdrawal. The show is kept by now, so the program ends here, with
    // the status of a lost display.
    ~WindowHost() override {
        if (!loss_.display_lost) return;
        std::fflush(nullptr);
        _exit(1);
    }

    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    Nanos start_time_of_day() const override { return start_time_of_day_; }
    Nanos refresh_period() const override { return refresh_; }

    Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) override {
        clock_.begin_at_first_call();
        take_held_keys(keys);
        return clock_.wait_until(now, deadline, keys, wake_on_key);
    }

    void scene_begins(std::string_view scene) override {
        scene_ = scene;
        show_title();
    }

    Nanos pass_time(Nanos /*now*/, Nanos deadline, KeyRing& keys) override {
        clock_.begin_at_first_call();
        take_held_keys(keys);
        return clock_.pass_time(deadline, keys);
    }

    // The picture is the show's at its time `now`, shown no sooner (ShowClock::before_present).
    void present(const Screen& screen, Nanos now) override {
        clock_.begin_at_first_call();
        end_show_when_lost();
        clock_.before_present(now, held_keys_);
        // A new palette changes the colour of every pixel of the picture: all of it is drawn again, but not
        // the black bars beside it, which no palette colours.
        const bool all = pending_full_redraw_;
        const bool whole_picture = all || screen.palette() != shown_palette_;
        shown_palette_ = screen.palette();
        for (int y = 0; y < kHeight; ++y) {
            ColumnSpan& span = spans_[static_cast<std::size_t>(y)];
            span = whole_picture ? ColumnSpan{0, kWidth - 1} : screen.span_to_present(y);
            if (span.empty()) continue;
            std::memcpy(&shown_[static_cast<std::size_t>(y) * kWidth + span.left], screen.row(y) + span.left,
                        static_cast<std::size_t>(span.right - span.left + 1));
        }
        if (all) redraw_all();
        else draw_spans();
    }

private:
    // Real time, from the performance counter.
    Nanos real_time() const override {
        const Uint64 ticks = SDL_GetPerformanceCounter();
        const Uint64 seconds = ticks / frequency_;
        const Uint64 rest = ticks % frequency_;
        return static_cast<Nanos>(seconds) * kSecond + static_cast<Nanos>(rest * kSecond / frequency_);
    }
    void between_looks() override { end_message_when_due(); }
    // Real time since the show began.
    Nanos raw_now() const { return clock_.raw_now(); }

    // The show's clock starts at 0 now, its time of day read afresh, so a new show takes a new seed.
    void start_clock() {
        clock_.restart(hidden_);
        std::tm local{};
        start_time_of_day_ = local_time_of_day(local);
        if (options_.start_time_of_day) start_time_of_day_ = *options_.start_time_of_day;
        last_pump_ = -kSecond;
        // Keys typed for a show that ended are not the next one's.
        held_keys_ = KeyRing{};
    }

    // The keys typed since the last wait, oldest first, before any typed from now on.
    void take_held_keys(KeyRing& keys) {
        while (const auto key = held_keys_.pop()) keys.push(*key);
    }

    // Pauses when the viewer asked or the window is hidden, goes on when neither holds.
    void pause_or_go_on() {
        if (viewer_paused_ || hidden_) clock_.pause();
        else clock_.go_on();
        show_title();
    }

    void show_title() {
        if (options_.foreign_window) return;
        const std::string title = title_.text(clock_.paused(), options_.demo, scene_);
        if (!title_.change_to(title)) return;
        set_window_title(window_.get(), title);
        if (connection_) connection_->flush();
    }

    // Called at every wake-up: the clock is read only while a message shows.
    void end_message_when_due() {
        if (title_.saying() && title_.message_over(raw_now())) show_title();
    }

    // Saves the picture the window holds, as the viewer sees it; says where, or why not, in the title and
    // on stderr.
    void save_shown_picture() {
        std::tm local{};
        local_time_of_day(local);
        PictureSaved saved = save_picture_on_show([](const char* name) { return std::getenv(name); }, local,
                                                  shown_.data(), shown_palette_);
        say(saved.said);
        title_.say(std::move(saved.title), raw_now() + kSavedMessageLength);
        show_title();
    }

    // One wake-up: sleeps up to `length` (0: only looks) until the display or a stop signal has something,
    // then takes what came.
    void look(Nanos length, KeyRing& keys) override {
        const Nanos started = raw_now();
        length = title_.wake_within(started, length);
        bool pump = started - last_pump_ >= kLongestSleep;
        pollfd fds[2] = {{stop_signal_fd(), POLLIN, 0}, {-1, POLLIN, 0}};
        if (connection_) {
            if (connection_->prepare_to_sleep()) {
                pump = true;
                length = 0;
            } else {
                fds[1].fd = connection_->fd();
            }
        } else {
            // No connection to sleep on: SDL is pumped in short steps.
            length = std::min(length, kFallbackPollStep);
            pump = true;
        }
        length = std::min(length, kLongestSleep);
        const timespec timeout{static_cast<time_t>(length / kSecond), static_cast<long>(length % kSecond)};
        const int ready = ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr);
        clock_.looked();
        if (fds[1].fd >= 0) connection_->woke(ready > 0 && (fds[1].revents & POLLIN) != 0);
        if (ready > 0 && fds[0].revents != 0) {
            throw ShowInterrupted{128 + stop_signal_number(), "stopped by a signal", false, ShowEnding::Signal};
        }
        if (ready > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // On X11 the pump reads the closed connection, and Xlib's handlers say whether it was lost.
            SDL_PumpEvents();
            if (!loss_.window_destroyed) loss_.display_lost = true;
        }
        end_show_when_lost();
        if (pump || (ready > 0 && fds[1].revents != 0)) take_events(keys);
        end_show_when_lost();
    }

    // Ends the show, in words, once the window or its display is gone: nothing can be shown any more.
    void end_show_when_lost() {
        if (loss_.display_lost) {
            say(tr("the connection to the display was lost"));
            throw ShowInterrupted{1, "display lost", false, ShowEnding::WindowLost};
        }
        if (loss_.window_destroyed) {
            say(tr("the window was destroyed by another program"));
            throw ShowInterrupted{1, "window destroyed", false, ShowEnding::WindowLost};
        }
    }

    // Pumps SDL once and takes every waiting event: keys into the ring, window changes drawn, a close
    // thrown. The window is drawn whole at most once for all the events of a pump (a mapped window
    // comes with its shown and exposed events, a resize with its size change and expose).
    void take_events(KeyRing& keys) {
        take_each_event(keys);
        if (pending_full_redraw_) redraw_all();
    }

    void take_each_event(KeyRing& keys) {
        SDL_PumpEvents();
        last_pump_ = raw_now();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            switch (event.type) {
            case SDL_QUIT:
                throw ShowInterrupted{0, "window closed", false, ShowEnding::Closed};
            case SDL_SYSWMEVENT:
                if (x11_window_destroyed_event(&event, window_.get())) loss_.window_destroyed = true;
                break;
            case SDL_WINDOWEVENT:
                take_window_event(event.window.event);
                break;
            case SDL_KEYDOWN:
                take_key_down(event.key, keys);
                break;
            case SDL_KEYUP:
                key_events_.key_up();
                break;
            case SDL_TEXTINPUT:
                // Typed while paused, the keys are the viewer's: none reaches the show.
                if (!clock_.paused()) key_events_.text(event.text.text, keys);
                break;
            default:  // input-method editing, mouse, and the rest: nothing for the show
                break;
            }
        }
    }

    // A change of the window: a close, hidden or shown again, resized or to be drawn again (after the
    // pump's events, by take_events).
    void take_window_event(Uint8 what) {
        switch (what) {
        case SDL_WINDOWEVENT_CLOSE:
            throw ShowInterrupted{0, "window closed", false, ShowEnding::Closed};
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            // No one sees the show: it waits for the viewer.
            hidden_ = true;
            pause_or_go_on();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (hidden_) {
                hidden_ = false;
                pause_or_go_on();
            }
            pending_full_redraw_ = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            keep_within_largest();
            pending_full_redraw_ = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            pending_full_redraw_ = true;
            break;
        default:
            break;
        }
    }

    // A key pressed: the show's, queued unless paused, or one of the viewer's own, acted on here.
    void take_key_down(const SDL_KeyboardEvent& event, KeyRing& keys) {
        const auto& pressed = event.keysym;
        const KeyDownMeaning meaning = key_events_.key_down(pressed.sym, pressed.mod, event.repeat != 0);
        switch (meaning.action) {
        case KeyAction::Queue:
            if (!clock_.paused()) keys.push(meaning.key);
            break;
        case KeyAction::ToggleFullscreen:
            set_fullscreen(!full_screen_.on(full_screen_window_));
            break;
        case KeyAction::TogglePause:
            viewer_paused_ = !viewer_paused_;
            pause_or_go_on();
            break;
        case KeyAction::SavePicture:
            save_shown_picture();
            break;
        case KeyAction::Quit:
            throw ShowInterrupted{0, "quit", false, ShowEnding::Quit};
        case KeyAction::StartAgain:
            // The next show starts on this window, from the title, on a clock of its own.
            viewer_paused_ = false;
            scene_.clear();
            key_events_ = KeyEvents{};
            start_clock();
            show_title();
            throw ShowInterrupted{0, "started again", true, ShowEnding::NewShow};
        case KeyAction::Ignore:
            break;
        }
    }

    // Full screen on or off (full_screen.h), and the window drawn again at its new size.
    void set_fullscreen(bool on) {
        if (!full_screen_.set(full_screen_window_, on)) return;
        redraw_all();
        if (connection_) connection_->flush();
    }

    // Brings a window grown beyond the largest size back within it (a window manager keeps to the
    // maximum size it was told; without one, nothing else does).
    void keep_within_largest() {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_.get(), &width, &height);
        if (width > largest_.w || height > largest_.h)
            SDL_SetWindowSize(window_.get(), std::min(width, largest_.w), std::min(height, largest_.h));
    }

    bool too_large() const {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_.get(), &width, &height);
        return width > largest_.w || height > largest_.h;
    }

    void redraw_all() {
        spans_.fill({0, kWidth - 1});
        pending_full_redraw_ = !draw(true);
    }

    void draw_spans() {
        if (!draw(false)) pending_full_redraw_ = true;
    }

    // Converts what spans_ marks of the kept picture into the window's pixels and sends the rectangles
    // written; `all` first blackens the whole window (the bars) and sends all of it. False when nothing
    // could be drawn now.
    bool draw(bool all) {
        if (!image_) return draw_on_surface(all);
        int width = 0, height = 0;
        SDL_GetWindowSize(window_.get(), &width, &height);
        // Until the window is back within the largest size, the picture is drawn for that size only.
        width = std::min(width, largest_.w);
        height = std::min(height, largest_.h);
        bool fresh = false;
        const PixelTarget target = image_->pixels(width, height, fresh);
        if (target.pixels == nullptr) {
            // The server would not share an image of the new size: SDL's surface from now on.
            image_.reset();
            spans_.fill({0, kWidth - 1});
            return draw_on_surface(true);
        }
        if (fresh && !all) {  // a new image is all black, so everything is drawn into it
            spans_.fill({0, kWidth - 1});
            all = true;
        }
        if (all && !fresh)  // zero is black in any true-colour format
            std::memset(target.pixels, 0,
                        static_cast<std::size_t>(target.pitch) * static_cast<std::size_t>(target.height));
        const std::vector<TargetRect>& written = scaler_.draw(shown_.data(), spans_, palette_pixels(target), target);
        if (all) {
            const TargetRect whole{0, 0, target.width, target.height};
            return image_->present(&whole, 1);
        }
        return image_->present(written.data(), written.size());
    }

    // The shown palette as pixel values of the target's format, worked out again only when the palette or
    // the format changed.
    const std::array<std::uint32_t, 16>& palette_pixels(const PixelTarget& target) {
        if (!pixel_values_ || pixel_values_->palette != shown_palette_ ||
            pixel_values_->masks != target.channel_masks) {
            pixel_values_ = PaletteValues{shown_palette_, target.channel_masks, {}};
            for (std::size_t i = 0; i < pixel_values_->values.size(); ++i)
                pixel_values_->values[i] = pixel_value(shown_palette_[i], target.channel_masks);
        }
        return pixel_values_->values;
    }

    // The same through SDL's window surface.
    bool draw_on_surface(bool all) {
        // SDL's surface is as large as the window: none is asked for while the window is too large.
        if (too_large()) return false;
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        if (surface == nullptr) return false;
        if (all) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        const SDL_PixelFormat* format = surface->format;
        const bool lock = SDL_MUSTLOCK(surface);
        if (lock && SDL_LockSurface(surface) != 0) return false;
        const PixelTarget target{static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                                 format->BytesPerPixel, {format->Rmask, format->Gmask, format->Bmask, format->Amask}};
        const auto& written = scaler_.draw(shown_.data(), spans_, palette_pixels(target), target);
        if (lock) SDL_UnlockSurface(surface);
        if (all) return SDL_UpdateWindowSurface(window_.get()) == 0;
        rects_.clear();
        for (const TargetRect& r : written) rects_.push_back({r.x, r.y, r.w, r.h});
        if (rects_.empty()) return true;
        return SDL_UpdateWindowSurfaceRects(window_.get(), rects_.data(), static_cast<int>(rects_.size())) == 0;
    }

    // Filled in by Xlib's error handlers, looked at after each wake-up; first of all, since those handlers
    // may still report while the window and SDL shut down.
    X11Loss loss_;
    // SDL first and its window second, so the window goes before SDL shuts down.
    std::unique_ptr<SdlVideo> video_;
    WindowPtr window_;
    std::unique_ptr<DisplayConnection> connection_;
    std::unique_ptr<WindowImage> image_;  // on a local X server; else SDL's window surface
    Nanos refresh_;
    WindowOptions options_;
    Uint64 frequency_ = 1;
    ShowClock clock_;  // the pacing, the pause and the first call, on the performance counter
    Nanos start_time_of_day_ = 0;
    Nanos last_pump_ = -kSecond;
    SdlFullScreenWindow full_screen_window_;
    FullScreen full_screen_;
    SDL_Rect largest_{};  // the largest size drawn for
    std::vector<std::uint8_t> shown_ = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight, 0);
    Palette shown_palette_{};
    struct PaletteValues {
        Palette palette;
        ChannelMasks masks;
        std::array<std::uint32_t, 16> values;
    };
    std::optional<PaletteValues> pixel_values_;  // palette_pixels()'s last answer
    bool pending_full_redraw_ = true;
    RowSpans spans_{};
    PictureScaler scaler_;
    KeyEvents key_events_;
    std::vector<SDL_Rect> rects_;
    bool viewer_paused_ = false;  // Pause or Ctrl+P
    bool hidden_ = false;         // minimised or unmapped
    std::string scene_;
    WindowTitle title_;
    // Keys typed while a present sleeps: they reach the show's buffer at its next wait, where every key
    // the show is given enters it (so a kept show knows each key's wait).
    KeyRing held_keys_;
};

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// The video drivers worth trying, in SDL's own order, unless SDL_VIDEODRIVER names others: only those
// whose display is there, so a missing one neither prints its own complaints nor falls through to
// SDL's offscreen driver, which would play the show to no one.
std::string display_drivers(std::string& no_seat) {
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
        const WaylandDisplay wayland = probe_wayland_display();
        if (wayland == WaylandDisplay::Usable) drivers += "wayland,";
        else if (wayland == WaylandDisplay::NoSeat) no_seat = std::getenv("WAYLAND_DISPLAY");
    }
    return drivers + "KMSDRM";
}

// The displays SDL was to open, in words: those of the drivers SDL_VIDEODRIVER names, if it is set
// (it overrides the drivers chosen here), else those of the displays set. Empty for a driver of neither.
std::string displays_tried() {
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    std::string drivers = forced != nullptr ? forced : "";
    if (forced == nullptr) {
        if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
        if (std::getenv("WAYLAND_DISPLAY") != nullptr) drivers += "wayland,";
    }
    std::string said;
    std::size_t from = 0;
    while (from <= drivers.size()) {
        const std::size_t comma = std::min(drivers.find(',', from), drivers.size());
        std::string driver = drivers.substr(from, comma - from);
        std::transform(driver.begin(), driver.end(), driver.begin(), [](unsigned char c) { return std::tolower(c); });
        from = comma + 1;
        std::string display;
        if (driver == "x11") {
            const char* name = std::getenv("DISPLAY");
            display = name != nullptr ? format(tr("the X display \"%s\""), name)
                                      : std::string(tr("the X display (DISPLAY is unset)"));
        } else if (driver == "wayland") {
            // SDL, as every Wayland client, takes wayland-0 when WAYLAND_DISPLAY is unset.
            const char* name = std::getenv("WAYLAND_DISPLAY");
            display = format(tr("the Wayland display \"%s\""), name != nullptr ? name : "wayland-0");
        }
        if (!display.empty() && said.find(display) == std::string::npos)
            said = said.empty() ? display : format(tr("%s and %s"), said.c_str(), display.c_str());
    }
    return said;
}

// Why no window opened, in words, naming the display that failed.
std::string no_window_error(const std::string& no_seat) {
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        return tr("no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    if (!no_seat.empty() && std::getenv("DISPLAY") == nullptr)
        return format(tr("cannot open the window: the Wayland display \"%s\" has no seat (no keyboard)"),
                      no_seat.c_str());
    const std::string displays = displays_tried();
    if (displays.empty())
        return format(tr("cannot open the window: SDL_VIDEODRIVER (\"%s\") names no driver that opens a display here"),
                      forced != nullptr ? forced : "");
    return format(tr("cannot open the window: %s cannot be reached"), displays.c_str());
}

bool shows_a_window(const char* driver) {
    if (driver == nullptr) return false;
    const std::string name = driver;
    return name != "offscreen" && name != "dummy" && name != "evdev";
}

// Draws into a window of someone else's (a screen saver's), or the root window, instead of one of its own.
std::unique_ptr<Host> open_foreign_window_host(std::unique_ptr<SdlVideo> video, const char* driver,
                                               const WindowOptions& options, std::string& error) {
    if (std::string(driver) != "x11") {
        error = tr("cannot draw into another program's window: it needs an X display");
        return nullptr;
    }
    // SDL would meet a window that is not there with a fatal X error of its own.
    std::string missing;
    const unsigned long id = x11_existing_window(options.foreign_window, missing);
    if (id == 0) {
        error = format(tr("cannot draw into the window: %s"), missing.c_str());
        return nullptr;
    }
    // An X window id is what SDL takes as the native window for its X11 driver.
    const auto native = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    WindowPtr window(SDL_CreateWindowFrom(native));
    if (!window) {
        error = sdl_error(format(tr("cannot draw into the window %lu"), id).c_str());
        return nullptr;
    }
    WindowOptions foreign = options;
    foreign.foreign_window = id;
    foreign.fullscreen = false;
    return std::make_unique<WindowHost>(std::move(video), std::move(window), kSecond / 60, foreign);
}

}  // namespace

std::string sdl_version() {
    // The library loaded may be newer than the headers: both are told.
    SDL_version running;
    SDL_GetVersion(&running);
    SDL_version built;
    SDL_VERSION(&built);
    const auto text = [](const SDL_version& v) {
        return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    };
    return format(tr("SDL %s (built with %s)"), text(running).c_str(), text(built).c_str());
}

std::optional<unsigned long> parse_window_id(std::string_view text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    unsigned long long value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    if (value == 0 || value > 0xffffffffULL) return std::nullopt;
    return static_cast<unsigned long>(value);
}

std::unique_ptr<Host> open_window_host(const WindowOptions& options, std::string& error) {
    // Before anything opens a descriptor or starts a thread: a closed stdout must not become the display
    // connection, and every thread must have the stop signals blocked.
    open_standard_descriptors();
    if (!watch_stop_signals(error)) return nullptr;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string no_seat;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, display_drivers(no_seat).c_str());
    // Without a plugin libdecor says so on stderr at every start and draws no decorations anyway; SDL
    // then does without it (and a compositor that decorates windows itself still does).
    if (!libdecor_plugins_installed()) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    std::unique_ptr<SdlVideo> video;
    {
        const SystemComposeTableLeftOut compose;  // read as SDL starts, and only then
        video = std::make_unique<SdlVideo>();
    }
    if (!video->ok()) {
        error = no_window_error(no_seat);
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!shows_a_window(driver)) {
        error = format(tr("no display to open the window on (SDL's video driver \"%s\" shows nothing)"),
                       driver ? driver : "");
        return nullptr;
    }
    // Should the host's own shared image not be had, SDL's window surface is the fallback: under X11 a
    // shared-memory image, far cheaper than a software-rendered texture (Wayland has no such surface in
    // SDL, which then draws it through a texture).
    if (std::string(driver) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    if (options.foreign_window != 0 || options.root_window)
        return open_foreign_window_host(std::move(video), driver, options, error);

    SDL_Rect usable{0, 0, kWidth, kHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    // As large as the picture can be on the desktop: a whole factor, or a sharp fit.
    const Placement size = place_picture(usable.w, usable.h);

    WindowPtr window(SDL_CreateWindow("Vorkandelita", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                      size.height, SDL_WINDOW_RESIZABLE));
    if (!window) {
        error = sdl_error(tr("cannot open the window"));
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window.get(), kWidth, kHeight);
    Icon icon = saucer_icon();
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.argb.data(), icon.size, icon.size, 32,
                                                                  icon.size * 4, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(window.get(), surface);
        SDL_FreeSurface(surface);
    }
    Nanos refresh = kSecond / 60;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window.get());
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        refresh = kSecond / mode.refresh_rate;
    return std::make_unique<WindowHost>(std::move(video), std::move(window), refresh, options);
}

}  // namespace vk
