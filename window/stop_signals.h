// SIGINT, SIGTERM and SIGHUP for the window host: they end the program at any moment, even while the
// display does not answer, with exit status 128 + the signal's number, never by the signal itself.
#pragma once

#include <string>

namespace vk {

// Blocks the three signals in the calling thread, so every thread started after it (SDL's among them)
// has them blocked too, and starts one thread that takes them. On the first signal that thread makes
// `stop_signal_fd()` readable, so the host's wait can end the show cleanly; if the program has not ended
// a moment later (it is stuck in a call to a display that does not answer), or a second signal comes,
// the thread ends the process itself with 128 + the first signal's number. The mask is never restored,
// so no signal is ever delivered with its default action.
//
// Call it first of all, before SDL starts; later calls change nothing. Returns false, with the reason
// in `error`, when the thread cannot be started.
bool watch_stop_signals(std::string& error);

// Readable once a stop signal has come; -1 before watch_stop_signals().
int stop_signal_fd();
// The first stop signal's number, or 0.
int stop_signal_number();
// While one lives, a file is being written whole (the kept show, as the program ends on a signal): the
// watcher's grace time waits for it rather than leave a hidden temporary file behind. A second signal
// still ends the process at once.
class WritingFile {
public:
    WritingFile();
    ~WritingFile();
    WritingFile(const WritingFile&) = delete;
    WritingFile& operator=(const WritingFile&) = delete;
};

}  // namespace vk
