// A stand-in for the playback process in the player's tests: it runs the real one (the reader
// program's "play" mode, TARNOLUX_PROXY_READER) and passes requests and answers between it and
// the player, spoiling the answers as the file named by TARNOLUX_PROXY_FAULT says, read again for
// each answer:
//   twice    every answer is sent twice
//   short    the answer lacks its last bytes
//   subsong  the sub-song number in the answer's state is the largest int
//   split    the answer comes in two pieces, the second 300 ms after the first
//   delay N  the answer is passed on N milliseconds after it came (a loaded machine's process)
//   crash at play N
//            once a play command is passed on, the proxy closes its channel and dies by SIGFPE N
//            milliseconds later (0: at once, before the command's answer), as a library that
//            crashes in a song's first frames
// and otherwise passes it on unchanged. The real one ends with the proxy, however the proxy ends:
// it holds only its end of the channel, which closes with the proxy, and is killed when the proxy
// goes.

#include "PlaybackChannel.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarnolux::playback;

// In a sanitizer build, a fault signal ends the stand-in as it ends the real process, rather than
// becoming the sanitizer's report and exit.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}

namespace {

std::string faultNow() {
    const char* file = std::getenv("TARNOLUX_PROXY_FAULT");
    std::string mode;
    if (file) std::getline(std::ifstream(file), mode);
    return mode;
}

void sendBytes(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t written = ::write(1, bytes.data() + at, bytes.size() - at);
        if (written <= 0) std::exit(1);
        at += size_t(written);
    }
}

// The answer with the state's sub-song number replaced.
std::string withSubSong(const std::string& answer, int subSong) {
    Reader in(answer);
    const Sequence sequence = in.integer();
    std::optional<RunningState> state = readRunningState(in);
    if (!state) return answer;
    Writer original;
    writeRunningState(original, *state);
    state->currentSubSong = subSong;
    Writer out;
    out.integer(sequence);
    writeRunningState(out, *state);
    return out.bytes() + answer.substr(sizeof(Sequence) + original.bytes().size());
}

} // namespace

int main() {
    const char* reader = std::getenv("TARNOLUX_PROXY_READER");
    int ends[2];
    if (!reader || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 1;
    const pid_t proxy = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != proxy) ::_exit(127);
        ::dup2(ends[1], 0);
        ::dup2(ends[1], 1);
        ::execl(reader, reader, "play", "--nosound", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    while (const auto request = receiveFrame(0)) {
        if (!sendFrame(ends[0], *request)) break;
        if (const std::string fault = faultNow(); fault.rfind("crash at play ", 0) == 0) {
            Reader in(*request);
            in.integer(); // its sequence number
            if (Op(in.integer()) == Op::Play) {
                const int after = std::atoi(fault.c_str() + 14);
                if (after > 0) {
                    ::close(0);
                    ::close(1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(after));
                }
                std::signal(SIGFPE, SIG_DFL);
                ::raise(SIGFPE);
            }
        }
        const auto answer = receiveFrame(ends[0]);
        if (!answer) break;
        const std::string fault = faultNow();
        const std::string frame = frameOf(*answer);
        if (fault == "twice") {
            sendBytes(frame + frame);
        } else if (fault == "short") {
            sendBytes(frameOf(answer->substr(0, answer->size() - 3)));
        } else if (fault == "subsong") {
            sendBytes(frameOf(withSubSong(*answer, INT_MAX)));
        } else if (fault.rfind("delay ", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(fault.c_str() + 6)));
            sendBytes(frame);
        } else if (fault == "split") {
            sendBytes(frame.substr(0, frame.size() / 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sendBytes(frame.substr(frame.size() / 2));
        } else {
            sendBytes(frame);
        }
    }
    return 0;
}
