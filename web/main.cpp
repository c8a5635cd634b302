// The cartoon in a web page: plays the show (or the kept show the address holds, or the demo) and leaves
// its last picture on the canvas. Each show plays in a module of its own: for another show, at the end or
// at any moment before it, the page drops this module and starts the next, on a new seed from the clock,
// with an argument that says it is not the page's first (which alone replays the address's link).
#include <emscripten.h>

#include "show/show.h"
#include "web/kept_page.h"
#include "web/web_host.h"

int main(int argc, char** /*argv*/) {
    {
        const auto host = vk::open_web_host();
        vk::play_page_show(*host, argc < 2);
    }
    vk::wait_for_another_show();
}

// The page is about to drop this module for another show: the show under way, if any, is kept as the
// viewer stopped it (in the wait it sleeps in, as a quit) and handed to the page, and nothing of this
// module stays listening or waiting.
extern "C" EMSCRIPTEN_KEEPALIVE void vk_page_leave() {
    vk::finish_page_show(vk::ShowEnding::Quit);
    vk::leave_page();
}
