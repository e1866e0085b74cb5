#include "PlaybackProcess.h"

#include "PlaybackChannel.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // The libraries' own complaints about a damaged module are no news for the user's terminal.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {program, "play"};
    if (noSound) arguments.push_back("--nosound");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::unique_ptr<PlaybackProcess> process(new PlaybackProcess);
    const int spawned =
        posix_spawn(&process->child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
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
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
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
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
        child = -1;
        fail(status, false);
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
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 50 && !late && !reaped; ++i) {
        reaped = ::waitpid(child, &status, WNOHANG) == child;
        if (!reaped) ::usleep(2000);
    }
    if (reaped) child = -1;
    fail(status, late);
    end();
    return std::nullopt;
}

} // namespace tarnolux::playback
