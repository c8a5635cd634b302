// The floor bench/play-cpu measures the window against: the show's pictures at their times in a plain
// X window at 2x, each present sending each run of changed rows (the rows and the columns their spans
// cover, the whole picture when the palette changed) with an XShmPutImage of its own, asking for the
// server's completion on the last one only and waiting for it. Nothing else: no events but the window's
// mapping, no scaling choices, no toolkit. A program that shows these pictures cannot cost much less.
//
//   xshm-floor [KEY SCRIPT [SECONDS]]   (default: the keys bench/play-cpu types, the whole show)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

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

// One changed span of a row into the image, each pixel a block of kScale x kScale.
void scale_span(const std::uint8_t* row, int y, vk::ColumnSpan span, const std::array<std::uint32_t, 16>& colours,
                XImage& image) {
    auto* out = reinterpret_cast<std::uint32_t*>(image.data + static_cast<std::ptrdiff_t>(y) * kScale *
                                                                  image.bytes_per_line) + span.left * kScale;
    std::uint32_t* const first = out;
    for (int x = span.left; x <= span.right; ++x, out += kScale) std::fill_n(out, kScale, colours[row[x] & 15]);
    const std::size_t bytes = static_cast<std::size_t>(span.right - span.left + 1) * kScale * 4;
    for (int k = 1; k < kScale; ++k) std::memcpy(reinterpret_cast<char*>(first) + k * image.bytes_per_line, first, bytes);
}

std::array<std::uint32_t, 16> colours_for(const vk::Screen& screen, const Visual& visual) {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t a = 0; a < colours.size(); ++a) {
        const vk::Rgb6 c = screen.palette()[a];
        colours[a] = channel(static_cast<std::uint32_t>(visual.red_mask), c.red) |
                     channel(static_cast<std::uint32_t>(visual.green_mask), c.green) |
                     channel(static_cast<std::uint32_t>(visual.blue_mask), c.blue);
    }
    return colours;
}

// A run of changed rows, with the columns its rows' spans cover.
struct Run {
    int top, bottom, left, right;
};

// The picture's runs of changed rows into `runs`, their spans scaled into the image.
void scale_runs(const vk::Screen& screen, const std::array<std::uint32_t, 16>& colours, XImage& image,
                std::vector<Run>& runs) {
    runs.clear();
    for (int y = 0; y < vk::Screen::kHeight; ++y) {
        const vk::ColumnSpan span = screen.span_to_present(y);
        if (span.empty()) continue;
        if (!runs.empty() && runs.back().bottom == y - 1) {
            Run& run = runs.back();
            run.bottom = y, run.left = std::min(run.left, span.left), run.right = std::max(run.right, span.right);
        } else {
            runs.push_back({y, y, span.left, span.right});
        }
        scale_span(screen.row(y), y, span, colours, image);
    }
}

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
    for (XEvent event; XNextEvent(display, &event), event.type != MapNotify;) {}
    const GC gc = XCreateGC(display, window, 0, nullptr);

    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment, kWidth, kHeight);
    if (image == nullptr || image->bits_per_pixel != 32) {
        std::fputs("xshm-floor: needs a 32-bit true-colour visual\n", stderr);
        return 1;
    }
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = True;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    int completion = XShmGetEventBase(display) + ShmCompletion;
    std::vector<Run> runs;  // kept from one present to the next, so a present allocates nothing

    const int status = vk::anchor::play_in_real_time(
        argv[0],
        [&](const vk::Screen& screen) {
            scale_runs(screen, colours_for(screen, *visual), *image, runs);
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const Run& r = runs[i];
                XShmPutImage(display, window, gc, image, r.left * kScale, r.top * kScale, r.left * kScale,
                             r.top * kScale, static_cast<unsigned>((r.right - r.left + 1) * kScale),
                             static_cast<unsigned>((r.bottom - r.top + 1) * kScale), i + 1 == runs.size());
            }
            if (runs.empty()) return;
            XEvent done;
            XIfEvent(display, &done, is_completion, reinterpret_cast<XPointer>(&completion));
        },
        argc > 1 ? argv[1] : vk::anchor::kScript, argc > 2 ? argv[2] : nullptr);
    XShmDetach(display, &segment);
    XCloseDisplay(display);
    shmdt(segment.shmaddr);
    return status;
}
