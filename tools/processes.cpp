#include "tools/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "files/output_file.h"
#include "translation/translation.h"

extern char** environ;

namespace vk {

namespace {

std::atomic<int> g_interruption{0};
std::atomic<int> g_interruption_fd{-1};
std::mutex g_children_mutex;
std::set<pid_t> g_children;  // started and not yet reaped

// The signals that stop a run: SIGINT, SIGTERM and SIGHUP, but not one the tool was started with ignored
// (as nohup and a shell's background jobs do), which stays ignored, for the tool and its children alike.
sigset_t interrupting_signals() {
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            sigaddset(&s, number);
        }
        return s;
    }();
    return set;
}

// The child's descriptors: 0 to 3 from the lifted copies in `lifted` (a missing input or output is
// /dev/null), and its working folder.
void child_file_actions(posix_spawn_file_actions_t& actions, const ChildStreams& lifted) {
    posix_spawn_file_actions_init(&actions);
    if (lifted.input >= 0) posix_spawn_file_actions_adddup2(&actions, lifted.input, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (lifted.output >= 0) posix_spawn_file_actions_adddup2(&actions, lifted.output, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (lifted.error >= 0) posix_spawn_file_actions_adddup2(&actions, lifted.error, 2);
    if (lifted.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, lifted.fd3, 3);
    if (!lifted.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, lifted.directory.c_str());
}

// The child starts with the signals as a program expects them, whatever the tool blocks or ignores, in a
// process group of its own.
void child_attributes(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults = interrupting_signals();
    sigemptyset(&none);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

}  // namespace

pid_t spawn_child(const std::vector<std::string>& args, const ChildStreams& streams, std::string& error) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Each descriptor the child gets is first copied above every number it is given as, so that no copy
    // onto 0 to 3 overwrites one still to be made: a descriptor of ours may itself be 0, 1, 2 or 3.
    std::vector<int> lifted;
    struct CloseLifted {
        std::vector<int>& fds;
        ~CloseLifted() {
            for (const int fd : fds) close(fd);
        }
    } close_lifted{lifted};
    auto lift = [&](int fd) {
        if (fd < 0) return -1;
        const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        if (high >= 0) lifted.push_back(high);
        return high;
    };
    const int input = lift(streams.input), output = lift(streams.output), errors = lift(streams.error),
              fd3 = lift(streams.fd3);
    if ((streams.input >= 0 && input < 0) || (streams.output >= 0 && output < 0) ||
        (streams.error >= 0 && errors < 0) || (streams.fd3 >= 0 && fd3 < 0)) {
        error = system_error(format(tr("cannot run %s"), args[0].c_str()), errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    child_file_actions(actions, {input, output, errors, fd3, streams.directory});
    posix_spawnattr_t attributes;
    child_attributes(attributes);
    pid_t pid = -1;
    int spawned = 0;
    {
        // Under the lock, so an interruption either sees this child or has already been seen here.
        std::lock_guard lock(g_children_mutex);
        if (g_interruption.load() != 0) spawned = EINTR;
        else spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        if (spawned == 0) g_children.insert(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = system_error(format(tr("cannot run %s"), args[0].c_str()), spawned);
        return -1;
    }
    return pid;
}

int wait_child(pid_t pid) {
    // Taken off the list before it is reaped, so its number, once free again, is never killed by mistake.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(g_children_mutex);
        g_children.erase(pid);
    }
    // A child that cannot be waited for did not succeed: -1 is no status of an exit.
    int status = -1;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

bool exited_successfully(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string describe_status(int status) {
    if (WIFEXITED(status)) return format(tr("exit status %d"), WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return format(tr("signal %s"), strsignal(WTERMSIG(status)));
    return format(tr("status %d"), status);
}

void watch_for_interruptions() {
    const sigset_t set = interrupting_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_interruption_fd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::thread([set] {
        int number = 0;
        while (sigwait(&set, &number) != 0) {
        }
        std::lock_guard lock(g_children_mutex);
        g_interruption.store(number);
        // What they were writing is removed; nothing they would still say matters.
        for (const pid_t pid : g_children) kill(pid, SIGKILL);
        const std::uint64_t one = 1;
        if (const int fd = g_interruption_fd.load(); fd >= 0) {
            [[maybe_unused]] const auto written = write(fd, &one, sizeof one);
        }
    }).detach();
}

int interruption() { return g_interruption.load(); }

int interruption_fd() { return g_interruption_fd.load(); }

}  // namespace vk
