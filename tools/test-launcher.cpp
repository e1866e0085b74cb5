// test-launcher LOG COMMAND [ARGUMENT...]: runs one test, COMMAND, and ends what it leaves running.
//
// ctest starts every test through this program (tests/CMakeLists.txt). A keeper process makes
// itself the child subreaper and starts the test: every process the test starts stays the keeper's
// descendant, whatever it does with its session, process group or environment, and nothing started
// elsewhere ever becomes one. What still descends from the keeper a few seconds after the test has
// ended was left by the test: it is named (on the test's error output, and appended to LOG), ended
// (SIGTERM, then SIGKILL) and the test fails. Otherwise the test's exit status, or the signal that
// ended it, is passed on as it is.
//
// The keeper runs under a first process, the one ctest started and knows. At a test's timeout ctest
// kills that process's tree, which now holds all that the test started; should the first process
// be killed alone, the keeper is told and ends the test with all it started.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long what an ended test started may take to go by itself; how long a process told to end
// (SIGTERM) has before it is killed; how long killed processes may take to go (one in the midst of
// a system call finishes it first).
constexpr auto Settle = 5s;
constexpr auto Grace = 2s;
constexpr auto KillLimit = 5s;
constexpr auto Poll = 20ms;

struct ProcStat {
    pid_t parent = 0;
    char state = 0;
};

// The parent and state of a process from /proc/PID/stat (its name, in parentheses, may hold
// anything, blanks and parentheses too).
bool readStat(pid_t pid, ProcStat& stat) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    auto nameEnd = line.rfind(')');
    int parent = 0;
    if (nameEnd == std::string::npos ||
        std::sscanf(line.c_str() + nameEnd + 1, " %c %d", &stat.state, &parent) != 2)
        return false;
    stat.parent = parent;
    return true;
}

// Every process that runs: its parent and state.
std::map<pid_t, ProcStat> processes() {
    std::map<pid_t, ProcStat> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        ProcStat stat;
        if (pid > 0 && *end == 0 && readStat(static_cast<pid_t>(pid), stat)) found[pid] = stat;
    }
    ::closedir(proc);
    return found;
}

// The processes that descend from root and still run, each with its parent. One that has ended
// (a zombie) is left out: it is gone but for its parent's wait.
std::map<pid_t, pid_t> descendants(pid_t root) {
    auto all = processes();
    std::map<pid_t, pid_t> found;
    for (const auto& [pid, stat] : all) {
        if (stat.state == 'Z') continue;
        // A pid taken anew while the list was read could make a loop: no chain is longer than the list.
        pid_t up = stat.parent;
        for (size_t steps = 0; up > 1 && up != root && steps < all.size(); ++steps) {
            auto parent = all.find(up);
            up = parent == all.end() ? 0 : parent->second.parent;
        }
        if (up == root) found[pid] = stat.parent;
    }
    return found;
}

// Whether the process descends from root now, read afresh.
bool descends(pid_t pid, pid_t root) {
    ProcStat stat;
    for (int steps = 0; pid > 1 && steps < 4096 && readStat(pid, stat); ++steps) {
        if (stat.parent == root) return true;
        pid = stat.parent;
    }
    return false;
}

// Sends signal to each process that descends from root. Each is held (a pidfd) before it is
// checked to descend, so that its pid, should it end meanwhile, cannot be taken by another process
// that would get the signal instead.
void signalDescendants(pid_t root, int signal) {
    for (const auto& [pid, parent] : descendants(root)) {
        // Called by number: the C library's declarations of these lack C linkage in some versions.
        int held = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (held < 0) continue;
        if (descends(pid, root)) ::syscall(SYS_pidfd_send_signal, held, signal, nullptr, 0);
        ::close(held);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "pid PID (parent PARENT, in FOLDER): COMMAND LINE".
std::string describe(pid_t pid, pid_t parent) {
    std::error_code error;
    auto folder = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    std::string line = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    while (!line.empty() && line.back() == 0) line.pop_back();
    for (char& c : line)
        if (c == 0) c = ' ';
    return "pid " + std::to_string(pid) + " (parent " + std::to_string(parent) + ", in " + folder.string() +
           "): " + line;
}

void writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Names the processes on the error output and at the end of the log, in one write, as other
// tests that run at the same time may add to it too.
void report(const std::map<pid_t, pid_t>& left, char** command, const char* log) {
    std::string text = "== Processes that the test started still run after it (";
    for (char** argument = command; *argument; ++argument) {
        if (argument != command) text += ' ';
        text += *argument;
    }
    text += "):\n";
    for (const auto& [pid, parent] : left) text += "  " + describe(pid, parent) + "\n";
    writeAll(STDERR_FILENO, text);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(log).parent_path(), error);
    int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        writeAll(STDERR_FILENO,
                 std::string("test-launcher: cannot write ") + log + ": " + std::strerror(errno) + "\n");
        return;
    }
    writeAll(fd, text);
    ::close(fd);
}

// Ends this process as status says the test ended: with its exit status, or by its signal.
[[noreturn]] void passOn(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        // The test has dumped its own core, if any; this process keeps nothing worth one.
        rlimit core{};
        if (::getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = 0;
            ::setrlimit(RLIMIT_CORE, &core);
        }
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The subreaper: starts the test, reaps whatever comes to it, and ends what the test leaves.
class Keeper {
  public:
    // The signals it waits for are held from now on: a blocked signal is kept even where ctest was
    // started ignoring it. SIGTERM tells this process that the first one has gone, or stops the run
    // as it does the test; SIGINT and SIGHUP stop it as they stop the test, unless ctest was started
    // ignoring them (as a script's job is): then neither heeds them.
    Keeper() {
        sigemptyset(&signals_);
        for (int signal : {SIGCHLD, SIGTERM}) sigaddset(&signals_, signal);
        for (int signal : {SIGINT, SIGHUP}) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
                sigaddset(&signals_, signal);
        }
        ::sigprocmask(SIG_BLOCK, &signals_, &previousMask_);
    }

    [[noreturn]] void run(char** command, const char* log) {
        test_ = ::fork();
        if (test_ == 0) {
            ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
            ::execvp(command[0], command);
            std::fprintf(stderr, "test-launcher: cannot run %s: %s\n", command[0], std::strerror(errno));
            ::_exit(127);
        }
        if (test_ < 0) {
            std::perror("test-launcher: fork");
            ::_exit(127);
        }
        // A write to a pipe that ctest no longer reads must not end this process before the test's
        // processes have ended.
        ::signal(SIGPIPE, SIG_IGN);
        waitUntil(Clock::time_point::max(), [&] { return testEnded_; });
        bool left = false;
        if (!stoppedBy_ && !waitUntil(Clock::now() + Settle, [&] { return descendants(self_).empty(); }) &&
            !stoppedBy_) {
            report(descendants(self_), command, log);
            left = true;
        }
        endAll();
        if (stoppedBy_) ::_exit(128 + stoppedBy_);
        if (left && !WIFSIGNALED(testStatus_)) ::_exit(1);
        passOn(testStatus_);
    }

  private:
    // Reaps every child that has ended (orphans of the test come here too).
    void reap() {
        int status = 0;
        for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;)
            if (pid == test_) {
                testEnded_ = true;
                testStatus_ = status;
            }
    }

    // Reaps children until done() holds, the deadline passes or, when stoppable, this process is
    // told to stop (ctest has ended the test, or the whole run is stopped): then it returns whether
    // done() holds.
    bool waitUntil(Clock::time_point deadline, const std::function<bool()>& done, bool stoppable = true) {
        for (;;) {
            reap();
            if (done()) return true;
            auto now = Clock::now();
            if (now >= deadline || (stoppable && stoppedBy_)) return false;
            auto wait = std::min<Clock::duration>(Poll, deadline - now);
            timespec timeout{0, std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count()};
            int signal = ::sigtimedwait(&signals_, nullptr, &timeout);
            if (signal > 0 && signal != SIGCHLD) stoppedBy_ = signal;
        }
    }

    // Ends every process that descends from this one: SIGTERM (with SIGCONT, for a stopped one),
    // then SIGKILL for those still there after the grace.
    void endAll() {
        auto gone = [&] { return descendants(self_).empty(); };
        if (gone()) return;
        signalDescendants(self_, SIGTERM);
        signalDescendants(self_, SIGCONT);
        if (waitUntil(Clock::now() + Grace, gone, false)) return;
        // Killed again while any is left: one may have started another meanwhile.
        for (auto deadline = Clock::now() + KillLimit; !gone() && Clock::now() < deadline;) {
            signalDescendants(self_, SIGKILL);
            waitUntil(std::min(deadline, Clock::now() + 100ms), gone, false);
        }
        reap();
    }

    sigset_t signals_;
    sigset_t previousMask_;
    pid_t self_ = ::getpid();
    pid_t test_ = -1;
    bool testEnded_ = false;
    int testStatus_ = 0;
    int stoppedBy_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: test-launcher LOG COMMAND [ARGUMENT...]\n");
        return 2;
    }
    pid_t launcher = ::getpid();
    pid_t keeper = ::fork();
    if (keeper < 0) {
        std::perror("test-launcher: fork");
        return 127;
    }
    if (keeper == 0) {
        Keeper keeping;
        // Told when the first process goes, however it went; one that went before this took hold
        // has left this one to another parent already.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != launcher) ::_exit(127);
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
            std::perror("test-launcher: PR_SET_CHILD_SUBREAPER");
            ::_exit(127);
        }
        keeping.run(argv + 2, argv[1]);
    }
    int status = 0;
    while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
    }
    passOn(status);
}
