#include "PlaybackProcess.h"

#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnolux::playback {

namespace {

// Unanswered requests kept for a late process: far more than a long stall gathers from the tick
// and the user's commands. A process that lets more pile up is taken as hung.
constexpr size_t kMaxPending = 4096;

// The signals a process raises on itself when its code goes wrong.
bool faultSignal(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGABRT ||
           signal == SIGSYS;
}

std::string signalName(int signal) {
    const char* name = strsignal(signal);
    return name ? name : "signal " + std::to_string(signal);
}

} // namespace

std::unique_ptr<PlaybackProcess> PlaybackProcess::start(const std::string& program, bool noSound,
                                                        std::string& failure) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        failure = "the playback process could not be started";
        return nullptr;
    }
    std::vector<std::string> arguments = {program, "play"};
    if (noSound) arguments.push_back("--nosound");
    // The libraries' own complaints about a damaged module are no news for the user's terminal:
    // its errors go nowhere.
    std::unique_ptr<PlaybackProcess> process(new PlaybackProcess);
    process->child = mac::startChild({arguments, ends[1], ends[1]});
    ::close(ends[1]);
    if (process->child < 0) {
        ::close(ends[0]);
        failure = "the playback process could not be started";
        return nullptr;
    }
    // Our end never blocks: requests queue while the process is late.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    process->socket = ends[0];
    return process;
}

PlaybackProcess::~PlaybackProcess() {
    end();
}

void PlaybackProcess::end() {
    if (socket >= 0) ::close(socket);
    socket = -1;
    pending.clear();
    if (child <= 0) return;
    // Whatever it holds (a sound device, a module) goes with it: no need to wait for a release
    // that may itself trip over a corrupted heap.
    mac::endChild(child);
    child = -1;
}

void PlaybackProcess::ended(int status) {
    child = -1;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        blameLibrary = faultSignal(signal);
        failureText = (blameLibrary ? "crashed (" : "was ended from outside (") + signalName(signal) + ")";
    } else {
        failureText = "ended unexpectedly";
    }
    end();
}

void PlaybackProcess::fault(const std::string& reason) {
    if (failed()) return;
    failureText = reason;
    end();
}

void PlaybackProcess::reapGone() {
    // Its end closed as it ends; one that closed it and runs on is ended here.
    if (const std::optional<int> status = mac::childEnded(child, std::chrono::milliseconds(1000)))
        return ended(*status);
    fault("ended unexpectedly");
}

bool PlaybackProcess::stopped() const {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) S ...": the name may hold anything, the state follows its last parenthesis.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state == 'T' || state == 't';
}

bool PlaybackProcess::alive() {
    if (child <= 0) return false;
    if (const std::optional<int> status = mac::childEnded(child)) {
        ended(*status);
        return false;
    }
    return true;
}

Sequence PlaybackProcess::send(const std::string& request) {
    if (child <= 0 || socket < 0) return 0;
    if (pending.size() >= kMaxPending) {
        fault("stopped answering");
        return 0;
    }
    Writer numbered;
    numbered.integer(++lastSent);
    if (pending.empty()) silentSince = std::chrono::steady_clock::now();
    pending.push_back(lastSent);
    outbox += frameOf(numbered.bytes() + request);
    return flush() ? lastSent : 0;
}

bool PlaybackProcess::flush() {
    while (!outbox.empty()) {
        const ssize_t written = ::send(socket, outbox.data(), outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (written <= 0) {
            // Gone: what it sent before it went is still to be read.
            receive();
            if (!failed()) reapGone();
            return false;
        }
        outbox.erase(0, size_t(written));
    }
    return true;
}

bool PlaybackProcess::receive() {
    char bytes[65536];
    for (;;) {
        const ssize_t got = ::recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got > 0) {
            inbox.add(bytes, size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false; // closed: the process is ending
    }
}

bool PlaybackProcess::takeAnswers(Sequence awaited, bool& answered, const Take& take) {
    std::string payload;
    for (;;) {
        const FrameInbox::Next next = inbox.next(payload);
        if (next == FrameInbox::Next::Incomplete) return true;
        if (next == FrameInbox::Next::Malformed) {
            fault("sent a malformed answer");
            return false;
        }
        Reader in(std::move(payload));
        const Sequence sequence = in.integer();
        if (!in.good()) {
            fault("sent a short answer");
            return false;
        }
        // Answers come in the order of their requests: anything else belongs to no request.
        if (pending.empty() || sequence != pending.front()) {
            fault("sent an answer that belongs to no request");
            return false;
        }
        pending.pop_front();
        silentSince = std::chrono::steady_clock::now();
        if (!take(sequence, in)) {
            if (!failed()) fault("sent an answer that cannot be used");
            return false;
        }
        if (sequence == awaited) answered = true;
    }
}

PlaybackProcess::Outcome PlaybackProcess::collect(Sequence awaited, std::chrono::milliseconds wait,
                                                  const Take& take) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool answered = false;
    for (;;) {
        if (failed() || socket < 0) return Outcome::Failed;
        const bool open = flush() && receive();
        if (failed()) return Outcome::Failed;
        if (!takeAnswers(awaited, answered, take)) return Outcome::Failed;
        if (!open) {
            reapGone();
            return Outcome::Failed;
        }
        if (answered || (awaited == 0 && pending.empty())) return Outcome::Answered;
        const auto now = std::chrono::steady_clock::now();
        if (!pending.empty()) {
            // A stopped process is not hung: its silence counts from when it runs again.
            if (stopped())
                silentSince = now;
            else if (now - silentSince >= longLimit) {
                fault("stopped answering");
                blameLibrary = true;
                return Outcome::Failed;
            }
        }
        if (now >= deadline) return awaited == 0 ? Outcome::Answered : Outcome::Late;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd ready{socket, short(POLLIN | (outbox.empty() ? 0 : POLLOUT)), 0};
        ::poll(&ready, 1, int(std::clamp<int64_t>(left, 1, 100)));
    }
}

} // namespace tarnolux::playback
