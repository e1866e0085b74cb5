#pragma once

// Child processes tied to the program's life: each is started from one thread that lasts as long
// as the program, with the kernel told to kill it when that thread (the program) ends, however it
// ends; it holds only its three standard descriptors; and it is reaped as soon as it ends, its
// wait status kept until its owner asks for it.
//
// Whoever starts a child here asks childEnded() or endChild() for its end, never waitpid().

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace mac {

struct ChildStart {
    // arguments[0] is the program: a path, or a name looked up in PATH.
    std::vector<std::string> arguments;
    // The caller's descriptors given to the child as its standard input and output; -1 gives it
    // /dev/null. Its standard error is always /dev/null.
    int input = -1;
    int output = -1;
};

// The child's process id, or -1 (with errno set) when it could not be started.
pid_t startChild(const ChildStart& start);

// The child's wait status once it has ended, waiting up to `wait` for that; nothing while it
// still runs. Once told, the child is forgotten.
std::optional<int> childEnded(pid_t child, std::chrono::milliseconds wait = {});

// Kills the child (SIGKILL ends a stopped process too) and gives its wait status.
int endChild(pid_t child);

} // namespace mac
