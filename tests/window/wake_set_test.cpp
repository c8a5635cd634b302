// The window's waits: what a sleep on the stop signals' descriptor and the display's reports.
#include "window/wake_set.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vk {
namespace {

struct Descriptors {
    int stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int pair[2] = {-1, -1};  // pair[0] is the display's end
    Descriptors() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair); }
    ~Descriptors() {
        close(stop);
        for (const int fd : pair)
            if (fd >= 0) close(fd);
    }
    void signal_stop() const {
        const std::uint64_t one = 1;
        ASSERT_EQ(write(stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    void send_to_display() const { ASSERT_EQ(write(pair[1], "e", 1), 1); }
    void close_display_peer() {
        close(pair[1]);
        pair[1] = -1;
    }
};

struct Case {
    const char* name;
    bool stop, event, peer_closed, with_display;
    Nanos length;
    WakeSet::Woken expected;
};

TEST(WakeSet, ReportsWhatWokeIt) {
    // A case that reports nothing it should would sleep its whole second and then fail; none waits
    // when it reports right.
    const Case cases[] = {
        {"nothing: a look", false, false, false, true, 0, {}},
        {"the stop signal", true, false, false, true, kSecond, {true, false, false, false}},
        {"an event from the display", false, true, false, true, kSecond, {false, true, true, false}},
        {"the display closed", false, false, true, true, kSecond, {false, true, true, true}},
        {"both at once", true, true, false, true, kSecond, {true, true, true, false}},
        {"the display left out, the stop signal", true, true, false, false, kSecond, {true, false, false, false}},
        {"the display left out, a look", false, true, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        Descriptors fds;
        if (c.stop) fds.signal_stop();
        if (c.event) fds.send_to_display();
        if (c.peer_closed) fds.close_display_peer();
        WakeSet set(fds.stop, fds.pair[0]);
        const WakeSet::Woken woken = set.sleep(c.length, c.with_display);
        EXPECT_EQ(woken.stop, c.expected.stop) << c.name;
        EXPECT_EQ(woken.display, c.expected.display) << c.name;
        EXPECT_EQ(woken.display_readable, c.expected.display_readable) << c.name;
        EXPECT_EQ(woken.display_closed, c.expected.display_closed) << c.name;
    }
}

TEST(WakeSet, SleepsAgainAfterWhatWokeItIsTaken) {
    // The set stays registered from one sleep to the next: what is read off is not reported again, and
    // what comes next is.
    Descriptors fds;
    WakeSet set(fds.stop, fds.pair[0]);
    fds.send_to_display();
    EXPECT_TRUE(set.sleep(kSecond, true).display_readable);
    char byte = 0;
    ASSERT_EQ(read(fds.pair[0], &byte, 1), 1);
    EXPECT_FALSE(set.sleep(0, true).display);
    fds.signal_stop();
    const WakeSet::Woken woken = set.sleep(kSecond, true);
    EXPECT_TRUE(woken.stop);
    EXPECT_FALSE(woken.display);
}

TEST(WakeSet, WithoutADisplayOnlyTheStopSignalWakes) {
    Descriptors fds;
    WakeSet set(fds.stop, -1);
    EXPECT_FALSE(set.sleep(0, false).stop);
    fds.signal_stop();
    EXPECT_TRUE(set.sleep(kSecond, false).stop);
}

}  // namespace
}  // namespace vk
