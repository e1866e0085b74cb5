#include "PlaybackProcess.h"

#include "ChildProcess.h"

#include <algorithm>
#include <atomic>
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
// and the user's commands. A process that lets more pile up is ended for that.
constexpr size_t kMaxPending = 4096;

// The program looks at a process with requests pending at least once a second while it plays (its
// tick). Looks further apart than this mean the program itself did not run in between (stopped
// with its terminal's job, together with its processes): that time is not counted as silence.
constexpr std::chrono::seconds kLongestLookStep{3};

// How long a process whose end of the socket closed is looked at before the caller goes on (an
// ending process says how it ended within a few milliseconds), and how long in all it is given to
// end before it is taken as one that closed it and lives on. Its end is not guessed before that:
// a library's crash must not pass for an end of the song.
constexpr std::chrono::milliseconds kEndingLook{100};
constexpr std::chrono::milliseconds kEndingLimit{2000};

// Sequence numbers are never reused, not even by another process: an answer can only ever be taken
// for the request it names.
Sequence nextSequence() {
    static std::atomic<Sequence> last{0};
    return ++last;
}

// The signals a process raises on itself when its code goes wrong.
bool faultSignal(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
           signal == SIGABRT || signal == SIGSYS;
}

std::string signalName(int signal) {
    const char* name = strsignal(signal);
    return name ? name : "signal " + std::to_string(signal);
}

} // namespace

std::unique_ptr<PlaybackProcess> PlaybackProcess::start(const std::string& program, bool noSound,
                                                        std::string& failure,
                                                        std::chrono::milliseconds soundStallLimit) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        failure = "the playback process could not be started";
        return nullptr;
    }
    std::vector<std::string> arguments = {program, "play"};
    if (noSound) arguments.push_back("--nosound");
    if (soundStallLimit.count() > 0)
        arguments.push_back("--stall-limit=" + std::to_string(soundStallLimit.count()));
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

char PlaybackProcess::state() const {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) S ...": the name may hold anything, the state follows its last parenthesis.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return 0;
    return line[close + 2];
}

bool PlaybackProcess::awaitEnd(std::chrono::steady_clock::time_point deadline) {
    // Its end closed as it ends (a crash closes it last of all): how it ended is known as soon as
    // it is reaped. One that closed it and lives on is ended once its time to end is over.
    const auto limit = *closedAt + kEndingLimit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(deadline, limit) - std::chrono::steady_clock::now());
        const auto step = std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(10));
        if (const std::optional<int> status = mac::childEnded(child, step)) {
            ended(*status);
            return true;
        }
        const char seen = state();
        if (seen == 0 || seen == 'Z' || seen == 'X') {
            // Ended: only its reaping is left.
            if (const std::optional<int> status = mac::childEnded(child, std::chrono::milliseconds(1000))) {
                ended(*status);
                return true;
            }
        }
        const auto after = std::chrono::steady_clock::now();
        if (after >= limit) {
            fault("ended unexpectedly");
            return true;
        }
        if (after >= deadline) return false;
    }
}

void PlaybackProcess::channelClosed() {
    if (closedAt) return;
    closedAt = std::chrono::steady_clock::now();
    // Nothing more is asked of it or comes from it; what came before is in the inbox.
    outbox.clear();
}

bool PlaybackProcess::ending() const {
    return closedAt.has_value() && !failed();
}

bool PlaybackProcess::stopped() const {
    const char now = state();
    return now == 'T' || now == 't';
}

void PlaybackProcess::lookAtSilence(std::chrono::steady_clock::time_point now) {
    const auto step = now - lastLook;
    lastLook = now;
    const bool stoppedNow = stopped();
    // A stopped process is not hung: its silence counts from when it runs again. Nor is time in
    // which the program itself did not run, or in which the process was seen stopped at either end.
    if (stoppedNow)
        silence = {};
    else if (!seenStopped && step <= kLongestLookStep)
        silence += step;
    seenStopped = stoppedNow;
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
    if (child <= 0 || socket < 0 || closedAt) return 0;
    if (pending.size() >= kMaxPending) {
        fault("had too many requests waiting");
        return 0;
    }
    Writer numbered;
    lastSent = nextSequence();
    numbered.integer(lastSent);
    if (pending.empty()) {
        silence = {};
        lastLook = std::chrono::steady_clock::now();
        seenStopped = false;
    }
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
            // Ending: what it sent before it went is still to be read.
            receive();
            channelClosed();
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
        // Numbered 0: no answer, a note that it waits on its sound output (a server that stalls).
        // It is not hung meanwhile, and it is late.
        if (sequence == 0) {
            silence = {};
            lastLook = std::chrono::steady_clock::now();
            continue;
        }
        // Answers come in the order of their requests: anything else belongs to no request.
        if (pending.empty() || sequence != pending.front()) {
            fault("sent an answer that belongs to no request");
            return false;
        }
        pending.pop_front();
        silence = {};
        lastLook = std::chrono::steady_clock::now();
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
        if (!closedAt && !(flush() && receive())) channelClosed();
        if (!takeAnswers(awaited, answered, take)) return Outcome::Failed;
        if (closedAt) {
            // What it answered before it went is taken; nothing else comes. How it ended is waited
            // for, not guessed from what it said last: a crash costs the song wherever it stood.
            if (answered) return Outcome::Answered;
            return awaitEnd(std::max(deadline, *closedAt + kEndingLook)) ? Outcome::Failed : Outcome::Late;
        }
        if (answered || (awaited == 0 && pending.empty())) return Outcome::Answered;
        const auto now = std::chrono::steady_clock::now();
        if (!pending.empty()) {
            lookAtSilence(now);
            if (silence >= longLimit) {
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

std::chrono::milliseconds WaitAllowance::available(std::chrono::milliseconds most, Clock::time_point now) {
    if (left == Clock::duration::max()) {
        left = most;
    } else if (now > since) {
        left += (now - since) / 4;
    }
    left = std::min<Clock::duration>(left, most);
    since = now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(left);
}

void WaitAllowance::spent(Clock::time_point from, Clock::time_point now) {
    left = std::max<Clock::duration>(Clock::duration::zero(), left - (now - from));
    since = now;
}

} // namespace tarnolux::playback
