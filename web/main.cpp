// The cartoon in a web page: plays the show, leaves its last picture on the canvas, and plays it again,
// on a new seed from the clock, each time the viewer asks: at the end, or at any moment before it.
#include "show/show.h"
#include "web/web_host.h"

int main() {
    for (;;) {
        vk::ShowEnd end;
        {
            const auto host = vk::open_web_host();
            end = vk::run_show(*host);
        }
        if (!end.start_again) vk::wait_for_another_show();
    }
}
