// The web page: the show's 640 x 480 picture in the page's <canvas>, real time kept in step with the show's
// clock by sleeping through Asyncify, and the page's keys. Only its source sees Emscripten; the page
// (web/) provides the canvas and the controls around it.
#pragma once

#include <memory>

#include "platform/host.h"

namespace vk {

// A host for one show in the page. Keys pressed before it opens are not the show's.
std::unique_ptr<Host> open_web_host();

// Tells the page that the show has ended, its last picture staying on the canvas, and sleeps until the
// page drops this module: each show plays in a module of its own, so a show the viewer starts again
// is left as it stands, unwound by nothing, and the next one starts in a new module.
[[noreturn]] void wait_for_another_show();

// This module is about to be dropped: its key listener goes and the sleep under way never ends.
void leave_page();

}  // namespace vk
