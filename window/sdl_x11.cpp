#include "window/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "translation/translation.h"
#include "window/say.h"
#include "window/stop_signals.h"

namespace vk {

namespace {

#ifndef VK_X11_IO_EXIT_HANDLER
int on_display_lost(Display*) {
    // Nothing may touch Xlib or SDL any more; say why and leave without running any teardown.
    const char* message = tr("vorkandelita: the connection to the X display was lost\n");
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message, std::strlen(message));
    _exit(1);
}
#else
// Xlib calls it first on a broken connection; the exit handler that follows reports it.
int on_display_lost(Display*) { return 0; }

// Returning instead of exiting leaves the display marked dead: every later call on it returns at once.
void on_display_lost_exit(Display*, void* loss) { static_cast<X11Loss*>(loss)->display_lost = true; }
#endif

// The report of a window's losses hangs on the window in Xlib's own context table of the display, so
// the error handler, which Xlib gives no data of its own, finds it by the failing request's window.
XContext loss_context() { return static_cast<XContext>(XrmStringToQuark("vorkandelita window losses")); }

// A request on a window another client destroyed fails with BadWindow or BadDrawable on that window:
// that is the loss of our window, not a fault of the program. Any other error is said in words and the
// show goes on, where Xlib's default handler would print its raw report and end the program.
int on_error(Display* display, XErrorEvent* error) {
    XPointer found = nullptr;
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        XFindContext(display, error->resourceid, loss_context(), &found) == 0 && found != nullptr) {
        reinterpret_cast<X11Loss*>(found)->window_destroyed = true;
        return 0;
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    say(std::string("the X server refused a request (") + text + ", request " + std::to_string(error->request_code) +
        "." + std::to_string(error->minor_code) + ")");
    return 0;
}

bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

Display* x11_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    return x11_info(window, info) ? info.info.x11.display : nullptr;
}

// Set while a segment is being attached: a server that cannot reach this program's shared memory
// answers the attach with an error rather than failing the program.
bool attach_failed = false;
int on_attach_error(Display*, XErrorEvent*) {
    attach_failed = true;
    return 0;
}

// Whether the display is on this machine: shared memory is only worth trying there (as SDL decides).
bool local_display(Display* display) {
    const std::string_view name = DisplayString(display);
    return name.starts_with(':') || name.starts_with("unix:");
}

class X11SharedImage final : public WindowImage {
    static constexpr int kWaitStep = 50;      // milliseconds
    static constexpr int kLongestWait = 1000;

public:
    X11SharedImage(Display* display, Window window, Visual* visual, int depth, const X11Loss& loss)
        : display_(display), window_(window), visual_(visual), depth_(depth), loss_(loss),
          completion_(XShmGetEventBase(display) + ShmCompletion), gc_(XCreateGC(display, window, 0, nullptr)) {}
    ~X11SharedImage() override {
        release();
        XFreeGC(display_, gc_);
    }
    X11SharedImage(const X11SharedImage&) = delete;
    X11SharedImage& operator=(const X11SharedImage&) = delete;

    // Makes an image of the given size; false when the server cannot share it.
    bool make(int width, int height) {
        release();
        image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image_ == nullptr) return false;
        const std::size_t bytes = static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height);
        segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment_.shmid < 0) return release(), false;
        segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            segment_.shmaddr = nullptr;
            return release(), false;
        }
        image_->data = segment_.shmaddr;
        segment_.readOnly = True;
        XSync(display_, False);
        attach_failed = false;
        auto* previous = XSetErrorHandler(on_attach_error);
        const bool sent = XShmAttach(display_, &segment_) != 0;
        XSync(display_, False);
        XSetErrorHandler(previous);
        // Gone with its last user, even if this program dies.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        attached_ = sent && !attach_failed;
        if (!attached_) return release(), false;
        width_ = width;
        height_ = height;
        blank_ = true;
        return true;
    }

    // A new segment comes from the kernel filled with zeros, which is black in any true-colour format: an
    // image not drawn into since it was made is fresh, and need not be blackened again.
    PixelTarget pixels(int width, int height, bool& fresh) override {
        if (image_ == nullptr || width != width_ || height != height_) {
            if (!make(width, height)) return {};
        }
        fresh = blank_;
        blank_ = false;
        return {reinterpret_cast<std::uint8_t*>(image_->data), width_, height_, image_->bytes_per_line,
                image_->bits_per_pixel / 8,
                {static_cast<std::uint32_t>(visual_->red_mask), static_cast<std::uint32_t>(visual_->green_mask),
                 static_cast<std::uint32_t>(visual_->blue_mask), 0}};
    }

    bool present(const TargetRect* rects, std::size_t count) override {
        if (image_ == nullptr || count == 0) return image_ != nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            const TargetRect& r = rects[i];
            // Only the last copy asks for its completion: the server takes the requests in order.
            XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                         static_cast<unsigned>(r.h), i + 1 == count ? True : False);
        }
        // The image is not touched again until the server has read it. Other events that come in
        // first stay in Xlib's queue, where the host's next wait finds them. A stop signal, or a server
        // that never answers, ends the wait (the host's next wait sees the signal), and so does a window or
        // display that is gone: no completion will come for it.
        XFlush(display_);
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_signal_fd(), POLLIN, 0}};
        for (int late = 0; late < kLongestWait / kWaitStep;) {
            // Writing may already have read the event into Xlib's queue.
            XEvent done;
            if (XEventsQueued(display_, QueuedAlready) > 0 &&
                XCheckIfEvent(display_, &done, is_completion, reinterpret_cast<XPointer>(this)))
                break;
            if (loss_.window_destroyed || loss_.display_lost) break;
            const int ready = poll(fds, 2, kWaitStep);
            if (ready > 0 && fds[1].revents != 0) break;
            if (ready == 0) ++late;
            else XEventsQueued(display_, QueuedAfterReading);
            if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
        }
        return true;
    }

private:
    static Bool is_completion(Display*, XEvent* event, XPointer self) {
        const auto* image = reinterpret_cast<const X11SharedImage*>(self);
        return event->type == image->completion_ &&
               reinterpret_cast<const XShmCompletionEvent*>(event)->drawable == image->window_;
    }

    void release() {
        if (attached_) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
            attached_ = false;
        }
        if (segment_.shmaddr != nullptr) {
            shmdt(segment_.shmaddr);
            segment_.shmaddr = nullptr;
        }
        if (image_ != nullptr) {
            image_->data = nullptr;  // the segment, not Xlib's to free
            XDestroyImage(image_);
            image_ = nullptr;
        }
        width_ = height_ = 0;
    }

    Display* display_;
    Window window_;
    Visual* visual_;
    int depth_;
    const X11Loss& loss_;
    int completion_;
    GC gc_;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
    bool blank_ = false;  // as the kernel made it: nothing drawn into it yet
    int width_ = 0, height_ = 0;
};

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

SystemComposeTableLeftOut::SystemComposeTableLeftOut() {
    if (std::getenv("XCOMPOSEFILE") != nullptr) return;
    // libX11 reads ~/.XCompose in place of the locale's table when it can.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0' && access((std::string(home) + "/.XCompose").c_str(), R_OK) == 0) return;
    // A table that holds nothing. The one other thread by now, the stop signals' watcher, reads no
    // environment, so setting it here races with nothing.
    set_ = setenv("XCOMPOSEFILE", "/dev/null", 1) == 0;
}

SystemComposeTableLeftOut::~SystemComposeTableLeftOut() {
    if (set_) unsetenv("XCOMPOSEFILE");
}

std::unique_ptr<DisplayConnection> x11_connection(SDL_Window* window) {
    Display* display = x11_display(window);
    if (display == nullptr) return nullptr;
    return std::make_unique<X11Connection>(display);
}

std::unique_ptr<WindowImage> x11_shared_image(SDL_Window* window, const X11Loss& loss) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return nullptr;
    Display* display = info.info.x11.display;
    if (!local_display(display) || XShmQueryExtension(display) != True) return nullptr;
    XWindowAttributes attributes;
    // Pixels as channel masks make them, as SDL's window surface writes them too.
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor))
        return nullptr;
    auto image =
        std::make_unique<X11SharedImage>(display, info.info.x11.window, attributes.visual, attributes.depth, loss);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (!image->make(width, height)) return nullptr;
    return image;
}

namespace {
// The lookup's own answer says whether it failed: the error needs no more than to be swallowed.
int ignore_lookup_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

unsigned long x11_existing_window(unsigned long id, std::string& error) {
    const char* name = std::getenv("DISPLAY");
    const std::string display_name = name != nullptr ? name : "";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = format(tr("the X display \"%s\" cannot be reached"), display_name.c_str());
        return 0;
    }
    const Window window = id != 0 ? id : DefaultRootWindow(display);
    XWindowAttributes attributes;
    // Xlib's default handler would end the program with a raw request dump; this lookup's error is
    // an answer, caught here and only here.
    XSync(display, False);
    auto* previous = XSetErrorHandler(ignore_lookup_error);
    const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (found) return window;
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", window);
    error = format(tr("there is no window %s on the X display \"%s\""), hex, display_name.c_str());
    return 0;
}


void report_x11_losses(SDL_Window* window, X11Loss& loss) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return;
    Display* display = info.info.x11.display;
    XSetIOErrorHandler(on_display_lost);
#ifdef VK_X11_IO_EXIT_HANDLER
    XSetIOErrorExitHandler(display, on_display_lost_exit, &loss);
#endif
    XSaveContext(display, info.info.x11.window, loss_context(), reinterpret_cast<XPointer>(&loss));
    XSetErrorHandler(on_error);
    // The window's own DestroyNotify comes to the host as a window-manager event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void destroy_window(SDL_Window* window) {
    Display* display = x11_display(window);
    SDL_DestroyWindow(window);
    if (display != nullptr) XSync(display, False);
}

bool x11_window_destroyed_event(const void* sdl_event, SDL_Window* window) {
    const auto* event = static_cast<const SDL_Event*>(sdl_event);
    if (event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr || event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify) return false;
    SDL_SysWMinfo info;
    return x11_info(window, info) && x.xdestroywindow.window == info.info.x11.window;
}

bool on_x11(SDL_Window* window) { return x11_display(window) != nullptr; }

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

void set_window_title(SDL_Window* window, const std::string& title) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) {
        SDL_SetWindowTitle(window, title.c_str());
        return;
    }
    // Not through SDL at all: besides losing the characters, SDL 2.26 keeps the converted title it could
    // not use (its text property is freed only when the conversion succeeded), so every title would leak.
    Display* display = info.info.x11.display;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    for (const char* property : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_ICON_NAME", "WM_ICON_NAME"})
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, property, False), utf8, 8, PropModeReplace,
                        bytes, length);
}

}  // namespace vk
