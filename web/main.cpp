// The cartoon in a web page: plays the show, leaves its last picture on the canvas, and plays it again,
// on a new seed from the clock, each time the viewer asks.
#include "show/show.h"
#include "web/web_host.h"

int main() {
    for (;;) {
        {
            const auto host = vk::open_web_host();
            vk::run_show(*host);
        }
        vk::wait_for_another_show();
    }
}
