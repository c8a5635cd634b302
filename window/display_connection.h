// The connection the window's events arrive on, whichever display system it is (window/sdl_x11.h,
// window/sdl_wayland.h), so that the host's waits can sleep on its descriptor together with the stop
// signals instead of polling.
#pragma once

namespace vk {

class DisplayConnection {
public:
    virtual ~DisplayConnection() = default;
    virtual int fd() const = 0;
    // Called just before a sleep on fd(): says whether events were already read off the connection (into
    // the client library's queue), which a sleep would not wake for. When it returns false, woke() must
    // follow.
    virtual bool prepare_to_sleep() = 0;
    // Called after that sleep, with whether fd() became readable.
    virtual void woke(bool readable) = 0;
    // Sends what is buffered for the display. SDL flushes after its own pumps and presents; this is for
    // the host's other calls into SDL.
    virtual void flush() = 0;
};

}  // namespace vk
