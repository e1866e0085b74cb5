#pragma once

// A PulseAudio server of the test's own, with one null sink (no sound hardware needed), that a
// test stops (SIGSTOP, as a server that hangs), continues or kills.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pulse/simple.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace soundserver {

// The pulseaudio program on PATH, empty when there is none.
inline std::string pulseaudioProgram() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / "pulseaudio";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// The server in a runtime folder of its own; killed when this ends, and by the kernel when the
// test process dies first.
class SoundServer {
  public:
    explicit SoundServer(const std::filesystem::path& folder) : folder(folder) {}
    ~SoundServer() { stop(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    std::string address() const { return "unix:" + socket().string(); }

    // False when it did not take connections within 10 s.
    bool start() {
        std::filesystem::create_directories(folder / "home");
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::error_code ignored;
        std::filesystem::remove(socket(), ignored);
        const std::string program = pulseaudioProgram(), home = (folder / "home").string(),
                          runtime = (folder / "pulse").string(), log = (folder / "server.log").string();
        process = ::fork();
        if (process == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // A group of its own: while it is stopped, the group it would share with the tests
            // could be orphaned by another's end, and the kernel would continue it.
            ::setpgid(0, 0);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            ::setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            if (FILE* out = std::freopen(log.c_str(), "a", stderr)) (void)out;
            ::execl(program.c_str(), "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "-L", "module-native-protocol-unix auth-anonymous=1", "-L",
                    "module-null-sink sink_name=out", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 400; ++i) {
            if (std::filesystem::exists(socket())) return true;
            if (::waitpid(process, nullptr, WNOHANG) == process) {
                process = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    // As a server that hangs, and one that goes on after it.
    void pause() {
        if (process > 0) ::kill(process, SIGSTOP);
    }
    void resume() {
        if (process > 0) ::kill(process, SIGCONT);
    }

    // As a crashed server: SIGKILL.
    void stop() {
        resume();
        if (process <= 0) return;
        ::kill(process, SIGKILL);
        ::waitpid(process, nullptr, 0);
        process = -1;
    }

  private:
    std::filesystem::path socket() const { return folder / "pulse" / "native"; }
    std::filesystem::path folder;
    pid_t process = -1;
};

// What the test server's sink plays for that long, recorded from its monitor (16-bit stereo at
// 44100 Hz); nothing when it cannot be recorded.
inline std::optional<std::vector<int16_t>> sinkPlays(const std::string& server,
                                                     std::chrono::milliseconds length) {
    const pa_sample_spec spec{PA_SAMPLE_S16NE, 44100, 2};
    int error = 0;
    pa_simple* recording = pa_simple_new(server.c_str(), "test", PA_STREAM_RECORD, "out.monitor", "sink",
                                         &spec, nullptr, nullptr, &error);
    if (!recording) return std::nullopt;
    std::vector<int16_t> samples(size_t(2 * 44100 * length.count() / 1000));
    const bool read =
        pa_simple_read(recording, samples.data(), samples.size() * sizeof(int16_t), &error) == 0;
    pa_simple_free(recording);
    if (!read) return std::nullopt;
    return samples;
}

inline bool sounds(const std::vector<int16_t>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](int16_t sample) { return sample != 0; });
}

} // namespace soundserver
