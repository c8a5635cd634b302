// The window's picture in memory shared with the display server, whichever display system it is
// (window/sdl_x11.h, window/sdl_wayland.h): the host writes the changed rectangles into it and has the
// server show them, which costs far less than SDL's window surface (a round trip after each copy on X11,
// OpenGL on Wayland).
#pragma once

#include <cstddef>

#include "window/picture_scaler.h"

namespace vk {

class WindowImage {
public:
    virtual ~WindowImage() = default;
    // The image's pixels for a window of `width` x `height`, made anew (all black) when the size changed;
    // `fresh` says they are all black still, not drawn into since they were made. The server is done with
    // the pixels whenever this is called.
    virtual PixelTarget pixels(int width, int height, bool& fresh) = 0;
    // Has the server show these rectangles of the image in the window; the pixels are not written again
    // before the server has read them.
    virtual bool present(const TargetRect* rects, std::size_t count) = 0;
};

}  // namespace vk
