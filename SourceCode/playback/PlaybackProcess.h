#pragma once

// A playback process: the program tarnolux-reader in its "play" mode, holding one module in a
// back end that wraps an outside library (libmikmod, libopenmpt, libxmp) and giving it to the
// sound output itself. Whatever the library does with a damaged module while it plays (a crash,
// an endless loop, a corrupted heap) costs this process and that song, never the player.
//
// Calls are answered in order; each waits at most its time limit. After a crash or a missed
// limit the process is gone for good and failure() says what happened.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tarnolux::playback {

class PlaybackProcess {
  public:
    // Starts the process; nothing, with the reason in failure, when it cannot be started.
    static std::unique_ptr<PlaybackProcess> start(const std::string& program, bool noSound,
                                                  std::string& failure);
    ~PlaybackProcess();
    PlaybackProcess(const PlaybackProcess&) = delete;
    PlaybackProcess& operator=(const PlaybackProcess&) = delete;

    // The answer to one request; nothing when the process crashed, ended or did not answer in
    // time (it is then ended).
    std::optional<std::string> call(const std::string& request, std::chrono::milliseconds limit);
    // Whether it is still there to be asked (an idle one may have died meanwhile).
    bool alive();
    bool failed() const { return !failureText.empty(); }
    // "crashed (Segmentation fault)", "stopped answering", ...
    const std::string& failure() const { return failureText; }
    pid_t processId() const { return child; }

  private:
    PlaybackProcess() = default;
    void end();
    // Notes why the process is gone, after it was reaped (or killed, when it hung).
    void fail(int status, bool hung);

    pid_t child = -1;
    int socket = -1;
    std::string failureText;
};

} // namespace tarnolux::playback
