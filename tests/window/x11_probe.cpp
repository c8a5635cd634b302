// A small X client for the window tests: does to the show's window what a window manager or a viewer
// would, and looks at what the window shows.
//
//   x11_probe close WINDOW              asks the window to close, as a window manager's close button does
//   x11_probe picture WINDOW SCALE      checks the window's picture: every show pixel a SCALE x SCALE
//                                       block, centred with black bars, and more than one colour in it
//   x11_probe fitted WINDOW L T W H     checks a picture fitted to the rectangle L,T W x H: black bars
//                                       around it, and more colours in it than the palette's 16 (the
//                                       blended edges of a fit that is no whole factor)
//   x11_probe keys WINDOW COUNT         sends COUNT key presses of mixed kinds as synthetic events
//   x11_probe pointer WINDOW            moves the pointer over the window's middle and says whether it
//                                       shows there: prints "shown" or "hidden"; status 0 either way
//   x11_probe title WINDOW              prints the window's title (_NET_WM_NAME, UTF-8)
//   x11_probe title-text WINDOW SCALE [RRGGBB]
//                                       checks that the title scene's title text stands in the picture
//                                       (shown at SCALE, centred): text row 27, columns 10 to 39, holds
//                                       only black and one colour, and that in the glyphs' many pixels;
//                                       with RRGGBB (hexadecimal), that colour
//   x11_probe titles WINDOW SECONDS     prints the title and then every change of it for SECONDS, a line
//                                       each: the wall clock in milliseconds since 1970, a space, the title;
//                                       ends early, status 0, when the window goes
//
// DISPLAY says which server. Exit status 0 when the check holds, 1 when not, 2 on bad use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

int close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

int check_picture(Display* display, Window window, int scale) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
    const int w = attributes.width, h = attributes.height;
    XImage* image =
        XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "cannot read the window's picture\n");
        return 1;
    }
    const int left = (w - kWidth * scale) / 2, top = (h - kHeight * scale) / 2;
    int status = 0;
    long bar_faults = 0, block_faults = 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            const bool inside = x >= left && x < left + kWidth * scale && y >= top && y < top + kHeight * scale;
            if (!inside) {
                if (pixel != 0) ++bar_faults;
                continue;
            }
            colours.insert(pixel);
            // Each pixel must equal the top-left pixel of its block.
            const int bx = left + (x - left) / scale * scale, by = top + (y - top) / scale * scale;
            if ((XGetPixel(image, bx, by) & 0xFFFFFF) != pixel) ++block_faults;
        }
    }
    std::printf(
        "window %dx%d, picture at %d,%d scale %d, %zu colours, %ld bar pixels not black, %ld pixels unlike their "
        "block\n",
        w, h, left, top, scale, colours.size(), bar_faults, block_faults);
    if (left < 0 || top < 0 || bar_faults != 0 || block_faults != 0 || colours.size() < 2) status = 1;
    XDestroyImage(image);
    return status;
}

int check_fitted(Display* display, Window window, int left, int top, int width, int height) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
    const int w = attributes.width, h = attributes.height;
    XImage* image =
        XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    long bar_faults = 0;
    int edges_reached[4] = {0, 0, 0, 0};  // top, bottom, left, right
    std::set<unsigned long> colours;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            if (!inside) {
                bar_faults += pixel != 0;
                continue;
            }
            colours.insert(pixel);
            if (pixel == 0) continue;
            edges_reached[0] += y == top;
            edges_reached[1] += y == top + height - 1;
            edges_reached[2] += x == left;
            edges_reached[3] += x == left + width - 1;
        }
    }
    XDestroyImage(image);
    std::printf(
        "window %dx%d, picture fitted to %d,%d %dx%d: %zu colours, %ld bar pixels not black, edges reached %d %d %d "
        "%d\n",
        w, h, left, top, width, height, colours.size(), bar_faults, edges_reached[0], edges_reached[1],
        edges_reached[2], edges_reached[3]);
    return bar_faults == 0 && colours.size() > 16 ? 0 : 1;
}

// Synthetic presses and releases, the way a flood of typing would come: printable keys, keys the show
// maps, and keys it ignores.
int send_keys(Display* display, Window window, int count) {
    static const KeySym kKeys[] = {XK_a,    XK_Right,  XK_F5,        XK_Shift_L, XK_space,
                                   XK_Left, XK_Insert, XK_Caps_Lock, XK_z,       XK_Down};
    for (int i = 0; i < count; ++i) {
        const KeySym sym = kKeys[static_cast<std::size_t>(i) % (sizeof kKeys / sizeof kKeys[0])];
        XEvent event{};
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.same_screen = True;
        event.xkey.keycode = XKeysymToKeycode(display, sym);
        event.xkey.time = CurrentTime;
        event.type = KeyPress;
        XSendEvent(display, window, True, KeyPressMask, &event);
        event.type = KeyRelease;
        XSendEvent(display, window, True, KeyReleaseMask, &event);
    }
    XSync(display, False);
    return 0;
}

int check_pointer(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
    XWarpPointer(display, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
    XSync(display, False);
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (cursor == nullptr) {
        std::fprintf(stderr, "cannot read the pointer's image\n");
        return 1;
    }
    // A hidden pointer is a cursor whose every pixel is transparent.
    bool visible = false;
    for (int i = 0; i < cursor->width * cursor->height; ++i) visible = visible || (cursor->pixels[i] >> 24) != 0;
    std::printf("%s\n", visible ? "shown" : "hidden");
    XFree(cursor);
    return 0;
}

int check_title_text(Display* display, Window window, int scale, long wanted) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return 1;
    const int w = attributes.width, h = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    const int left = (w - kWidth * scale) / 2, top = (h - kHeight * scale) / 2;
    std::set<unsigned long> colours;
    long lit = 0;
    // Text cells are 8 x 16 pixels; row 27 and columns 10 to 39, counted from 1.
    for (int y = 26 * 16; y < 27 * 16; ++y) {
        for (int x = 9 * 8; x < 39 * 8; ++x) {
            const unsigned long pixel = XGetPixel(image, left + x * scale, top + y * scale) & 0xFFFFFF;
            colours.insert(pixel);
            lit += pixel != 0;
        }
    }
    XDestroyImage(image);
    const bool text = colours.size() == 2 && colours.count(0) == 1 && lit > 500;
    return text && (wanted < 0 || colours.count(static_cast<unsigned long>(wanted)) == 1) ? 0 : 1;
}

std::string window_title(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return title;
}

long long wall_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

int watch_titles(Display* display, Window window, double seconds) {
    XSetErrorHandler(ignore_errors);
    XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    std::string shown = window_title(display, window);
    std::printf("%lld %s\n", wall_ms(), shown.c_str());
    std::fflush(stdout);
    const long long until = wall_ms() + static_cast<long long>(seconds * 1000);
    while (wall_ms() < until) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min<long long>(until - wall_ms(), 100)));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify) break;
        if (event.type != PropertyNotify || event.xproperty.atom != name) continue;
        const std::string title = window_title(display, window);
        if (title == shown) continue;
        shown = title;
        std::printf("%lld %s\n", wall_ms(), shown.c_str());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11_probe close|picture|keys|pointer WINDOW [ARG]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_probe: cannot open the display\n");
        return 2;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    const std::string command = argv[1];
    int status = 2;
    if (command == "close") status = close_window(display, window);
    else if (command == "picture" && argc == 4) status = check_picture(display, window, std::atoi(argv[3]));
    else if (command == "fitted" && argc == 7)
        status = check_fitted(display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                              std::atoi(argv[6]));
    else if (command == "pointer") status = check_pointer(display, window);
    else if (command == "title-text" && (argc == 4 || argc == 5))
        status = check_title_text(display, window, std::atoi(argv[3]),
                                  argc == 5 ? std::strtol(argv[4], nullptr, 16) : -1);
    else if (command == "title") status = std::printf("%s\n", window_title(display, window).c_str()) < 0;
    else if (command == "titles" && argc == 4) status = watch_titles(display, window, std::atof(argv[3]));
    else if (command == "keys" && argc == 4) status = send_keys(display, window, std::atoi(argv[3]));
    else std::fprintf(stderr, "x11_probe: bad command\n");
    XCloseDisplay(display);
    return status;
}
