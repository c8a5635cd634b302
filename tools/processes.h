// The programs the tools run (ffmpeg, ffprobe), and stopping them when the user interrupts.
//
// Each child runs in a process group of its own, so a Ctrl-C at the terminal reaches only the tool, which
// stops the children itself and removes what they were writing, instead of ffmpeg printing errors about
// a file that is about to go anyway.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vk {

struct ChildStreams {
    int input = -1;   // standard input; -1: /dev/null
    int output = -1;  // standard output; -1: /dev/null
    int error = -1;   // standard error; -1: the tool's own
    int fd3 = -1;     // given to the child as descriptor 3, when not -1
    std::string directory;  // the child's working folder; empty: the tool's
};

// Runs `args` (program first, looked up in PATH unless it has a slash). Returns the child, or -1 with
// `error` set. Once an interruption has come, nothing is started and -1 is returned.
pid_t spawn_child(const std::vector<std::string>& args, const ChildStreams& streams, std::string& error);

// Waits for the child to end and returns its wait status.
int wait_child(pid_t pid);

bool exited_successfully(int status);
std::string describe_status(int status);  // "exit status 2", "signal Killed"

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and every thread it starts later, and leaves a
// thread waiting for them: when one comes, every child is killed and interruption() returns it. Call first
// in main, before any thread is started.
void watch_for_interruptions();
// The signal that interrupted the run, or 0.
int interruption();
// Readable once an interruption has come, so that a wait on anything else (a FIFO being read) can end at
// once; -1 before watch_for_interruptions() or when it could not be made.
int interruption_fd();

}  // namespace vk
