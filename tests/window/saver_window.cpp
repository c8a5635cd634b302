// Stands in for XScreenSaver in the screen-saver test: makes an 800 x 600 window of its own on the X
// display, prints its id (0x...) on a line of standard output, and keeps it until standard input closes.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("saver_window: cannot open the display\n", stderr);
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 800, 600, 0,
                                              WhitePixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "saver");
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    char byte;
    while (read(0, &byte, 1) > 0) {}
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
