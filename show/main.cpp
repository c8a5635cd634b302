// The cartoon: plays the show once in a window and ends.
#include <cstdio>
#include <string>

#include "platform/window_host.h"
#include "show/show.h"

int main() {
    std::string error;
    auto host = vk::open_window_host(vk::WindowOptions{}, error);
    if (!host) {
        std::fprintf(stderr, "vorkandelita: %s\n", error.c_str());
        return 1;
    }
    return vk::run_show(*host);
}
