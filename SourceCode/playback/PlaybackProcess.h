#pragma once

// A playback process: the program tarnolux-reader in its "play" mode, holding one module in a
// back end that wraps an outside library (libmikmod, libopenmpt, libxmp) and giving it to the
// sound output itself. Whatever the library does with a damaged module while it plays (a crash,
// an endless loop, a corrupted heap) costs this process and that song, never the player.
//
// Requests carry a sequence number and are answered in order. A process that is late (stopped,
// starved, waiting on its sound output) is not ended for it: its requests stay pending and their
// answers are taken when they come. It is ended only when it crashes, sends an answer that is not
// one, stays runnable without answering for the long limit (a note that it waits on its sound
// output counts as an answer), or lets too many requests pile up;
// failure() then says what happened.

#include "PlaybackChannel.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tarnolux::playback {

// The time the window may spend waiting on its playback process. Waits draw on it and a quarter
// of the time spent otherwise is given back, up to `most`: however slowly the process answers,
// one event (a tick, a key, a call on the bus) waits at most `most` on it in all, and a slow
// process holds the window a quarter of the time at most; a prompt one is waited for as before.
class WaitAllowance {
  public:
    using Clock = std::chrono::steady_clock;
    // What may be waited now.
    std::chrono::milliseconds available(std::chrono::milliseconds most, Clock::time_point now = Clock::now());
    // A wait that began at `from` ended now.
    void spent(Clock::time_point from, Clock::time_point now = Clock::now());

  private:
    Clock::duration left = Clock::duration::max();
    Clock::time_point since;
};

class PlaybackProcess {
  public:
    // Starts the process; nothing, with the reason in failure, when it cannot be started.
    // soundStallLimit: how long its sound output may take no sound before its song ends for it
    // (zero: the process's own).
    static std::unique_ptr<PlaybackProcess> start(const std::string& program, bool noSound,
                                                  std::string& failure,
                                                  std::chrono::milliseconds soundStallLimit = {});
    ~PlaybackProcess();
    PlaybackProcess(const PlaybackProcess&) = delete;
    PlaybackProcess& operator=(const PlaybackProcess&) = delete;

    // Queues a request; its sequence number (no other request of any process has it), 0 once the
    // process failed or is ending. Never waits.
    Sequence send(const std::string& request);
    // Takes an answer, with its sequence number and what follows it; false when the answer is
    // not usable (the taker called fault()).
    using Take = std::function<bool(Sequence, Reader&)>;
    enum class Outcome { Answered, Late, Failed };
    // Takes the answers that came, in order, waiting up to `wait` for the one to `awaited`
    // (0: none, only what came). Late when that answer has not come yet.
    Outcome collect(Sequence awaited, std::chrono::milliseconds wait, const Take& take);
    // Whether requests wait for their answers, or the process is ending and how is not known yet.
    bool late() const { return !pending.empty() || ending(); }
    // Whether its end of the channel closed and how it ended is not known yet: it is given a
    // little time to say so (a crash does within milliseconds) before it is ended as one that
    // lives on. collect() is Late meanwhile, and nothing can be sent.
    bool ending() const;

    // Ends the process with the reason ("sent a short answer", "stopped answering", ...); this
    // alone does not blame the library.
    void fault(const std::string& reason);
    // Whether it is still there to be asked (an idle one may have died meanwhile).
    bool alive();
    bool failed() const { return !failureText.empty(); }
    // "crashed (Segmentation fault)", "stopped answering", "was ended from outside (Killed)", ...
    const std::string& failure() const { return failureText; }
    // Whether the library itself is to blame: a fault signal of its own, or no answer for the long
    // limit while it could run. Else (ended from outside, by us, a bad answer) only the song is lost.
    bool libraryFault() const { return blameLibrary; }
    pid_t processId() const { return child; }
    // Whether the process is stopped (by a signal or a tracer): not running, so not hung, and not
    // playing.
    bool stopped() const;

    // How long a process that is not stopped may leave a request unanswered before it is taken
    // as hung.
    std::chrono::milliseconds longLimit{15000};

  private:
    PlaybackProcess() = default;
    void end();
    // Notes why the process is gone once it was reaped.
    void ended(int status);
    // Reads what came; false once the process is gone (it is then reaped and failed).
    bool receive();
    // Sends what is queued as far as the socket takes it; false once the process is gone.
    bool flush();
    // Hands on the whole answers received; false once one was not usable.
    bool takeAnswers(Sequence awaited, bool& answered, const Take& take);
    // Notes that the process's end of the socket closed: it is ending.
    void channelClosed();
    // Looks for how the process that closed its end ended, until deadline; true once that is
    // known (failure() says it) or its time to end is over (it is then ended).
    bool awaitEnd(std::chrono::steady_clock::time_point deadline);
    // The process's state letter ('R', 'S', 'T', 'Z', ...); 0 once it is gone.
    char state() const;
    // Adds the time since the last look to the silence of a process with requests pending, if
    // both it and the program ran meanwhile.
    void lookAtSilence(std::chrono::steady_clock::time_point now);

    pid_t child = -1;
    int socket = -1;
    Sequence lastSent = 0;
    std::deque<Sequence> pending;
    std::string outbox;
    FrameInbox inbox;
    // How long the process could run and sent nothing while a request was pending, counted
    // from one look to the next.
    std::chrono::steady_clock::duration silence{};
    std::chrono::steady_clock::time_point lastLook;
    bool seenStopped = false;
    // When its end of the socket was seen closed.
    std::optional<std::chrono::steady_clock::time_point> closedAt;
    std::string failureText;
    bool blameLibrary = false;
};

} // namespace tarnolux::playback
