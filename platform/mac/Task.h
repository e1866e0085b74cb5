#pragma once

// Child processes for the external tools: started from an argument vector (never through a
// shell), with no input and their output thrown away, and waited for within a time limit.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace mac {

struct TaskResult {
    bool started = false;
    // The exit status when the program ended by itself; -1 when it was killed or stopped.
    int exitStatus = -1;
    // Ended by the time limit or by the watcher.
    bool stopped = false;
};

// Runs arguments[0] (looked up in PATH) with the arguments. While it runs, keepGoing is asked
// every few milliseconds; when it answers false, or the time limit passes, the program is killed.
TaskResult runTask(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                   const std::function<bool()>& keepGoing = {});

} // namespace mac
