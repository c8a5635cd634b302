// The cartoon in a web page: plays the show (or the kept show the address holds, or the demo), leaves
// its last picture on the canvas, and plays it again, on a new seed from the clock, each time the viewer
// asks.
#include "show/show.h"
#include "web/kept_page.h"
#include "web/web_host.h"

int main() {
    for (bool first = true;; first = false) {
        {
            const auto host = vk::open_web_host();
            vk::play_page_show(*host, first);
        }
        vk::wait_for_another_show();
    }
}
