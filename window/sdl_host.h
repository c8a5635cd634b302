// The real window: the show's picture in an SDL window titled "Vorkandelita", scaled by the largest whole
// factor that fits the desktop. This header keeps SDL out of sight of everything outside window/.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace vk {

struct WindowOptions {
    bool fullscreen = false;  // start in full screen instead of a window
    // An X window of someone else's to draw into (a screen saver's), instead of a window of our own: the
    // picture fits its size, and it is never resized, retitled or made full screen.
    unsigned long foreign_window = 0;
    // With no foreign window, the X display's root window is the one to draw into (a screen saver run
    // with --root and no window of its own to draw into).
    bool root_window = false;
    // The time of day the show's clock starts at, instead of the real one: only the window tests set it
    // (so a picture can be compared with the renderer's), through the environment, never the viewer.
    std::optional<Nanos> start_time_of_day;
    // The demo plays in the window: its title says what the viewer's keys do then, not the scene's.
    bool demo = false;
};

// An X window id as XScreenSaver and xwininfo write it: decimal, or hexadecimal after 0x; nothing for
// anything else, 0 or more than 32 bits.
std::optional<unsigned long> parse_window_id(std::string_view text);

// The SDL the program runs with and the one it was built against: "SDL 2.30.0 (built with 2.30.0)".
std::string sdl_version();

// Opens the window, or returns nothing and says why in `error` (for instance when there is no display).
std::unique_ptr<Host> open_window_host(const WindowOptions& options, std::string& error);

}  // namespace vk
