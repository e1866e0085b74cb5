#include "PlaybackProcess.h"

#include "ChildProcess.h"
#include "PlaybackChannel.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnolux::playback {

namespace {

// Blocks until size bytes came or the deadline passed; false when the peer closed or was late.
bool receiveWithin(int fd, char* bytes, size_t size, std::chrono::steady_clock::time_point deadline) {
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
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
    process->socket = ends[0];
    return process;
}

PlaybackProcess::~PlaybackProcess() {
    end();
}

void PlaybackProcess::end() {
    if (socket >= 0) ::close(socket);
    socket = -1;
    if (child <= 0) return;
    // Whatever it holds (a sound device, a module) goes with it: no need to wait for a release
    // that may itself trip over a corrupted heap.
    mac::endChild(child);
    child = -1;
}

void PlaybackProcess::fail(int status, bool hung) {
    if (hung)
        failureText = "stopped answering";
    else if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        failureText =
            std::string("crashed (") + (name ? name : "signal " + std::to_string(WTERMSIG(status))) + ")";
    } else {
        failureText = "ended unexpectedly";
    }
}

bool PlaybackProcess::alive() {
    if (child <= 0) return false;
    if (const std::optional<int> status = mac::childEnded(child)) {
        child = -1;
        fail(*status, false);
        end();
        return false;
    }
    return true;
}

std::optional<std::string> PlaybackProcess::call(const std::string& request,
                                                 std::chrono::milliseconds limit) {
    if (child <= 0 || socket < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool sent = sendFrame(socket, request);
    uint32_t answerSize = 0;
    std::string answer;
    bool received =
        sent && receiveWithin(socket, reinterpret_cast<char*>(&answerSize), sizeof answerSize, deadline) &&
        answerSize <= kMaxFrame;
    if (received) {
        answer.resize(answerSize);
        received = receiveWithin(socket, answer.data(), answerSize, deadline);
    }
    if (received) return answer;

    // Gone, or late: a late process is taken as hung and ended.
    const bool late = std::chrono::steady_clock::now() >= deadline;
    const std::optional<int> status =
        late ? std::nullopt : mac::childEnded(child, std::chrono::milliseconds(100));
    if (status) child = -1;
    fail(status.value_or(0), late);
    end();
    return std::nullopt;
}

} // namespace tarnolux::playback
