// The reader program as window_wait_bench gives it to the player: any mode but "play" is the real
// reader's own work (adds, files tried before they play), run as it is. In "play" mode the real
// playback process runs behind this one, and each of its answers is passed on
// TARNOLUX_WAIT_BENCH_DELAY_MS after it came. With TARNOLUX_WAIT_BENCH_ONE_AT_A_TIME set, a
// request is passed on only once the answer before it went (a process that takes that long for
// each request, so that requests pile up); else requests are passed on as they come, and only the
// answers are late. The real process ends with this one, however this one ends.

#include "PlaybackChannel.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnolux::playback;
using Clock = std::chrono::steady_clock;

namespace {

// The answers that came and when, in their order.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable came;
    std::deque<std::pair<Clock::time_point, std::string>> answers;
    bool closed = false;
};

// Notes each answer as it comes from the real process.
void takeAnswers(int from, Arrivals& arrivals) {
    while (auto answer = receiveFrame(from)) {
        const std::lock_guard lock(arrivals.mutex);
        arrivals.answers.emplace_back(Clock::now(), std::move(*answer));
        arrivals.came.notify_one();
    }
    const std::lock_guard lock(arrivals.mutex);
    arrivals.closed = true;
    arrivals.came.notify_one();
}

// Passes each answer on `delay` after it came.
void passAnswersLate(Arrivals& arrivals, std::chrono::milliseconds delay) {
    for (;;) {
        std::unique_lock lock(arrivals.mutex);
        arrivals.came.wait(lock, [&] { return arrivals.closed || !arrivals.answers.empty(); });
        if (arrivals.answers.empty()) return;
        auto [came, answer] = std::move(arrivals.answers.front());
        arrivals.answers.pop_front();
        lock.unlock();
        std::this_thread::sleep_until(came + delay);
        if (!sendFrame(1, answer)) return;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    arguments[0] = const_cast<char*>(READER_PROGRAM);
    arguments.push_back(nullptr);
    if (argc < 2 || std::string(argv[1]) != "play") {
        ::execv(READER_PROGRAM, arguments.data());
        return 127;
    }
    const char* delayText = std::getenv("TARNOLUX_WAIT_BENCH_DELAY_MS");
    const auto delay = std::chrono::milliseconds(delayText ? std::atoi(delayText) : 0);
    const bool oneAtATime = std::getenv("TARNOLUX_WAIT_BENCH_ONE_AT_A_TIME") != nullptr;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 1;
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != self) ::_exit(127);
        ::dup2(ends[1], 0);
        ::dup2(ends[1], 1);
        ::execv(READER_PROGRAM, arguments.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    if (oneAtATime) {
        while (const auto request = receiveFrame(0)) {
            if (!sendFrame(ends[0], *request)) break;
            const auto answer = receiveFrame(ends[0]);
            if (!answer) break;
            std::this_thread::sleep_for(delay);
            if (!sendFrame(1, *answer)) break;
        }
        return 0;
    }
    // The answers go on threads of their own; the program's end of the channel closing ends all.
    static Arrivals arrivals;
    std::thread(takeAnswers, ends[0], std::ref(arrivals)).detach();
    std::thread(passAnswersLate, std::ref(arrivals), delay).detach();
    while (const auto request = receiveFrame(0))
        if (!sendFrame(ends[0], *request)) break;
    return 0;
}
