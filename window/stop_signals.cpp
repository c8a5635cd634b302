#include "window/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "translation/translation.h"

namespace vk {

namespace {

// How long the show gets to end by itself after the first signal before the watcher ends the process:
// the wait wakes at once and the teardown takes milliseconds, so only a program stuck on its display
// runs into it, and it still ends well within half a second.
constexpr long kGraceNanoseconds = 250'000'000;

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// The longest the watcher waits, after the grace time, for a file being written.
constexpr long kLongestWriteNanoseconds = 5'000'000'000;
constexpr long kWriteStepNanoseconds = 10'000'000;

std::atomic<int> g_event_fd{-1};
std::atomic<int> g_first_signal{0};
std::atomic<int> g_files_writing{0};

void* watch(void*) {
    const sigset_t set = stop_set();
    int first = 0;
    while (first <= 0) first = sigwaitinfo(&set, nullptr);  // -1 with EINTR: wait again
    g_first_signal.store(first);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(g_event_fd.load(), &one, sizeof one);
    // The grace time, cut short by a second signal; either way the process ends here unless the show
    // ended first.
    const timespec grace{0, kGraceNanoseconds};
    int second = -1;
    while ((second = sigtimedwait(&set, nullptr, &grace)) < 0 && errno == EINTR) {
    }
    const timespec step{0, kWriteStepNanoseconds};
    for (long waited = 0; second < 0 && g_files_writing.load() > 0 && waited < kLongestWriteNanoseconds;
         waited += kWriteStepNanoseconds)
        second = sigtimedwait(&set, nullptr, &step);
    _exit(128 + first);
}

}  // namespace

bool watch_stop_signals(std::string& error) {
    if (g_event_fd.load() >= 0) return true;
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        error = tr("cannot watch for stop signals");
        return false;
    }
    g_event_fd.store(fd);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, watch, nullptr);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        error = tr("cannot watch for stop signals");
        return false;
    }
    return true;
}

int stop_signal_fd() { return g_event_fd.load(); }

int stop_signal_number() { return g_first_signal.load(); }

WritingFile::WritingFile() { g_files_writing.fetch_add(1); }
WritingFile::~WritingFile() { g_files_writing.fetch_sub(1); }

}  // namespace vk
