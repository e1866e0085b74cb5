/*
 * Runs one external program through startChild and asks childEnded, with a 5 ms wait, whether it
 * has ended, until it ends, its time limit passes or keepGoing answers false; in the last two
 * cases endChild ends it and the result is marked stopped.
 */
#include "Task.h"

#include "ChildProcess.h"

#include <sys/wait.h>

namespace mac {

namespace {

int statusOf(int waitStatus) {
    // A program ended by a signal reports -1, the same as one that was stopped.
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

} // namespace

TaskResult runTask(const std::vector<std::string>& arguments, std::chrono::milliseconds limit,
                   const std::function<bool()>& keepGoing) {
    TaskResult result;
    if (arguments.empty()) return result;
    const pid_t pid = startChild({arguments});
    if (pid < 0) return result;
    result.started = true;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (const std::optional<int> status = childEnded(pid, std::chrono::milliseconds(5))) {
            result.exitStatus = statusOf(*status);
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline || (keepGoing && !keepGoing())) break;
    }
    endChild(pid);
    result.stopped = true;
    return result;
}

} // namespace mac
