// Kept shows in the page: every show the page plays is kept, for "Save this show" and "Copy a link"; an
// address whose fragment holds a kept show ("#show=1...") replays it, and "?demo" plays the demo, show
// after show, as for a kiosk.
#pragma once

#include "platform/host.h"
#include "show/show.h"

namespace vk {

// Plays one show on `host` as the page's address asks, kept and handed to the page; the demo of "?demo"
// never ends. Only the page's `first` show replays the address's kept show: "Play again" plays one of
// the page's own.
ShowEnd play_page_show(Host& host, bool first);

// Keeps the show under way as it stands, stopped as `ending` says in the wait or present it is in, and
// hands it to the page, as a show's end would. The page calls it (through main's export) when the viewer
// starts again while this module sleeps in a wait; nothing when no show is under way or it was handed over.
void finish_page_show(ShowEnding ending);

}  // namespace vk
