// The floor bench/play-cpu measures the window against: the show's pictures at their times in a plain
// X window at 2x, each present sending only the rectangle around the rows that changed with one
// XShmPutImage and waiting for the server to have read it. Nothing else: no events but the window's
// mapping, no scaling choices, no toolkit. A program that shows these pictures cannot cost much less.
//
//   xshm-floor [KEY SCRIPT]   (default: the keys bench/play-cpu types)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "bench/anchor_show.h"
#include "platform/colour_8bit.h"

namespace {

constexpr int kScale = 2;
constexpr int kWidth = vk::Screen::kWidth * kScale, kHeight = vk::Screen::kHeight * kScale;

// Moves an 8-bit level up to the lowest set bit of the visual's mask: with mask 0xFF0000 the loop
// stops at 16, and level 0xFF becomes 0xFF0000.
std::uint32_t channel(std::uint32_t mask, std::uint8_t six_bit) {
    const std::uint32_t value = vk::component_8bit(six_bit);
    int shift = 0;
    while (shift < 32 && ((mask >> shift) & 1) == 0) ++shift;
    return (value << shift) & mask;
}

// Predicate for XIfEvent; the wanted type comes through a pointer because extension event numbers
// are known only at run time.
Bool is_completion(Display*, XEvent* event, XPointer type) { return event->type == *reinterpret_cast<int*>(type); }

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        std::fputs("xshm-floor: no X display with shared memory\n", stderr);
        return 1;
    }
    const int screen_number = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen_number);
    const int depth = DefaultDepth(display, screen_number);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen_number), 0, 0, kWidth, kHeight, 0, 0,
                                              BlackPixel(display, screen_number));
    XStoreName(display, window, "xshm-floor");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // The comma operator fetches an event, blocking if there is none, and then tests it. Drawing
    // before the window is mapped would be lost.
    for (XEvent event; XNextEvent(display, &event), event.type != MapNotify;) {}
    const GC gc = XCreateGC(display, window, 0, nullptr);

    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment, kWidth, kHeight);
    // The drawing code below writes each pixel as one std::uint32_t, so other pixel sizes are
    // refused.
    if (image == nullptr || image->bits_per_pixel != 32) {
        std::fputs("xshm-floor: needs a 32-bit true-colour visual\n", stderr);
        return 1;
    }
    // Sized by bytes_per_line, which Xlib chose for the image, not by kWidth * 4.
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // The server only reads the pixels, so it can attach without write access.
    segment.readOnly = True;
    XShmAttach(display, &segment);
    // Makes the server handle the attach before the id is marked for removal. After that the
    // segment lives until both sides let go, so none is left behind even if the program dies.
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    int completion = XShmGetEventBase(display) + ShmCompletion;

    const int status = vk::anchor::play_in_real_time(
        argv[0],
        [&](const vk::Screen& screen) {
            std::array<std::uint32_t, 16> colours{};
            for (std::size_t a = 0; a < colours.size(); ++a) {
                const vk::Rgb6 c = screen.palette()[a];
                colours[a] = channel(static_cast<std::uint32_t>(visual->red_mask), c.red) |
                             channel(static_cast<std::uint32_t>(visual->green_mask), c.green) |
                             channel(static_cast<std::uint32_t>(visual->blue_mask), c.blue);
            }
            // The rectangle around every changed span; the whole picture when the palette changed.
            int top = vk::Screen::kHeight, bottom = -1, left = vk::Screen::kWidth, right = -1;
            // Rows run upwards, so the last one with a span is the bottom. Spans 5..20 on row 10
            // and 100..110 on row 40 give columns 5..110, rows 10..40.
            for (int y = 0; y < vk::Screen::kHeight; ++y) {
                const vk::ColumnSpan span = screen.span_to_present(y);
                if (span.empty()) continue;
                top = std::min(top, y), bottom = y;
                left = std::min(left, span.left), right = std::max(right, span.right);
            }
            // No row changed: nothing is sent, so there is no completion to wait for.
            if (bottom < 0) return;
            for (int y = top; y <= bottom; ++y) {
                const std::uint8_t* row = screen.row(y);
                // The row offset is in bytes and is added before the cast; left * kScale counts
                // pixels and is added after it.
                auto* out = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * kScale *
                                                                               image->bytes_per_line) +
                            left * kScale;
                for (int x = left; x <= right; ++x, out += kScale) std::fill_n(out, kScale, colours[row[x] & 15]);
                const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * kScale * 4;
                // Here out stands just past the widened row, so stepping back by its width finds
                // the start. At scale 2 this makes one copy, on the line below.
                for (int k = 1; k < kScale; ++k)
                    std::memcpy(reinterpret_cast<char*>(out - (right - left + 1) * kScale) + k * image->bytes_per_line,
                                out - (right - left + 1) * kScale, bytes);
            }
            // Source and target offsets agree because the image covers the whole window. The final
            // True asks for the completion event awaited next.
            XShmPutImage(display, window, gc, image, left * kScale, top * kScale, left * kScale, top * kScale,
                         static_cast<unsigned>((right - left + 1) * kScale),
                         static_cast<unsigned>((bottom - top + 1) * kScale), True);
            XEvent done;
            // The next present writes into the same memory, so it must not begin while the server
            // is still reading. Other events stay queued.
            XIfEvent(display, &done, is_completion, reinterpret_cast<XPointer>(&completion));
        },
        argc > 1 ? argv[1] : vk::anchor::kScript);
    // The server is told to detach while the connection is still open; the local mapping goes
    // last.
    XShmDetach(display, &segment);
    XCloseDisplay(display);
    shmdt(segment.shmaddr);
    return status;
}
