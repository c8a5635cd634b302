/*
 * Sleeps on the stop and display descriptors through an epoll set, or through ppoll when there is
 * no usable set. Both paths fill the same Woken, so the caller need not know which one ran. The
 * descriptors are borrowed: only the epoll set itself is closed here.
 */
#include "window/wake_set.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace vk {

namespace {

timespec timeout_of(Nanos length) {
    // A deadline already past becomes a mere look; the kernel rejects a negative timeout.
    // Otherwise 1.5 s splits into 1 s and 500,000,000 ns.
    if (length < 0) length = 0;
    return {static_cast<time_t>(length / kSecond), static_cast<long>(length % kSecond)};
}

bool add(int set, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

WakeSet::WakeSet(int stop, int display) : stop_(stop), display_(display) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return;
    // A set missing one descriptor would sleep through its events, so a failed add gives up the
    // whole set.
    if (!add(epoll_, stop_) || (display_ >= 0 && !add(epoll_, display_))) {
        close(epoll_);
        epoll_ = -1;
    }
}

WakeSet::~WakeSet() {
    if (epoll_ >= 0) close(epoll_);
}

WakeSet::Woken WakeSet::sleep(Nanos length, bool with_display) {
    // A sleep that leaves out a display in the set is ppoll's (the host only looks then, never sleeps).
    if (epoll_ < 0 || (!with_display && display_ >= 0 && length > 0)) return sleep_in_ppoll(length, with_display);
    const timespec timeout = timeout_of(length);
    epoll_event events[2];
    const int ready = epoll_pwait2(epoll_, events, 2, &timeout, nullptr);
    // Dropping the set here sends every later sleep straight to ppoll.
    if (ready < 0 && errno == ENOSYS) {
        close(epoll_);
        epoll_ = -1;
        return sleep_in_ppoll(length, with_display);
    }
    // On a timeout or an interrupting signal `ready` is 0 or -1, the loop does not run, and
    // nothing is reported.
    Woken woken;
    for (int i = 0; i < ready; ++i) {
        if (events[i].data.fd == stop_) {
            woken.stop = true;
        } else if (with_display && events[i].data.fd == display_) {
            woken.display = true;
            woken.display_readable = (events[i].events & EPOLLIN) != 0;
            // Epoll reports these two unasked, and they can come together with EPOLLIN when data
            // is left to read.
            woken.display_closed = (events[i].events & (EPOLLHUP | EPOLLERR)) != 0;
        }
    }
    return woken;
}

WakeSet::Woken WakeSet::sleep_in_ppoll(Nanos length, bool with_display) const {
    const timespec timeout = timeout_of(length);
    pollfd fds[2] = {{stop_, POLLIN, 0}, {with_display ? display_ : -1, POLLIN, 0}};
    const int ready = ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr);
    Woken woken;
    if (ready <= 0) return woken;
    woken.stop = fds[0].revents != 0;
    woken.display = fds[1].fd >= 0 && fds[1].revents != 0;
    woken.display_readable = woken.display && (fds[1].revents & POLLIN) != 0;
    woken.display_closed = woken.display && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return woken;
}

}  // namespace vk
