// The whole show, once, in its fixed order.
#pragma once

#include <string_view>

#include "platform/host.h"
#include "platform/platform.h"
#include "show/show_state.h"

namespace vk {

// Told when each scene begins and ends, for tools that report on a run.
class ShowObserver {
public:
    virtual ~ShowObserver() = default;
    virtual void scene_begins(std::string_view /*name*/) {}
    virtual void scene_ends(std::string_view /*name*/) {}
};

// Plays the show on `io` with `show` as its shared state.
void run_show(Platform& io, ShowState& show, ShowObserver* observer = nullptr);

// How a show on a host ended: the program's exit status, and whether the viewer asked for another show.
struct ShowEnd {
    int exit_status = 0;
    bool start_again = false;
};

// Plays the show on `host`, telling the host when each scene begins.
ShowEnd run_show(Host& host);

}  // namespace vk
