// The seam between the show and the machine it plays on. A host shows the screen, lets time pass and
// pushes the viewer's keys into the show's keyboard buffer; everything else lives on the show's side.
// Three hosts stand behind it: the SDL window (window/), the web page (web/) and the headless host of the
// renderer and the tests (platform/headless_host.h); the tests add a stepping host of their own.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace vk {

// How a show came to its end. A kept show carries it, so its replay can say how the viewer's show ended.
enum class ShowEnding {
    End,         // it ran to its last picture
    Quit,        // the viewer asked to quit (Ctrl+Q, Ctrl+W) or a key ended the demo
    Closed,      // the viewer closed the window
    WindowLost,  // another client destroyed the window, or the display went away
    Signal,      // a stop signal came; exit_status is 128 + its number
    NewShow,     // the viewer asked for a new show (Ctrl+R)
    Limit,       // a headless run reached its time limit, or waited for a key no script will give
    Astray,      // a replay went astray from its kept show
};

// Thrown by a host (through stop_show) when the show must stop before its end: the window was closed, a signal came, or a
// headless run reached its time limit. `exit_status` is what the program should end with.
struct ShowInterrupted {
    int exit_status = 0;
    std::string reason;
    // The viewer asked for a new show: the program plays another one, from the title, on a new seed. The
    // host that asks starts its clock again from 0 for it.
    bool start_again = false;
    ShowEnding ending = ShowEnding::Quit;
};

// Stops the show with `stop`. The programs throw it (platform/stop_show.cpp), to the one who played the
// show; the page, built without exception catching, defines its own, which ends the show where it stands
// and never unwinds it.
[[noreturn]] void stop_show(ShowInterrupted stop);

class Host {
public:
    virtual ~Host() = default;

    // Local time of day, in nanoseconds since midnight, when the show's clock reads 0.
    virtual Nanos start_time_of_day() const = 0;
    // How often the display can show a new picture.
    virtual Nanos refresh_period() const = 0;
    // Let the show's clock run from `now` to `deadline`, taking in the viewer's keys. With `wake_on_key`,
    // return as soon as a key has arrived. Returns the show's clock on return: `deadline`, the moment a key
    // came, or later when real time has run ahead of the show.
    virtual Nanos wait_until(Nanos now, Nanos deadline, KeyRing& keys, bool wake_on_key) = 0;
    // The same, where the show cannot tell how far real time has come: it reads no key and shows no
    // picture before its next call to the host. So a host may let the show's clock run ahead of real
    // time here and catch up later, in one sleep.
    virtual Nanos pass_time(Nanos now, Nanos deadline, KeyRing& keys) { return wait_until(now, deadline, keys, false); }
    // Show the screen as it is now; its change marks tell which rows and whether the palette changed.
    virtual void present(const Screen& screen, Nanos now) = 0;
    // A scene begins: "title", "flight", "beam", "closing" or "drift". Only the name crosses the seam, so
    // a host can tell the viewer what the scene's keys do without the scenes knowing of hosts.
    virtual void scene_begins(std::string_view /*scene*/) {}
};

}  // namespace vk
