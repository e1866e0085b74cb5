// The program's child processes (playing, reading, converting, outside tools) never outlive it,
// however it ends and whatever state they are in; one that ends is reaped at once; and each holds
// only its standard descriptors, whatever the program holds.

#include "ModuleReading.h"
#include "PlaybackChannel.h"
#include "PlaybackProcess.h"
#include "Task.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;
using testsupport::TempFolder;

namespace {

namespace fs = std::filesystem;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return done();
}

// The process's state letter and parent, from /proc; state 0 when there is no such process.
struct ProcState {
    char state = 0;
    pid_t parent = 0;
};
// A file of /proc/<pid>; empty once the process is gone.
std::string procFile(pid_t pid, const char* name) {
    std::string text;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
    ::close(fd);
    return text;
}

ProcState procState(pid_t pid) {
    const std::string text = procFile(pid, "stat");
    const size_t name = text.rfind(')');
    if (name == std::string::npos || name + 4 > text.size()) return {};
    ProcState result;
    result.state = text[name + 2];
    result.parent = pid_t(std::atoi(text.c_str() + name + 4));
    return result;
}

std::string commandLine(pid_t pid) {
    std::string text = procFile(pid, "cmdline");
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// The processes whose parent is pid, with their command lines.
std::map<pid_t, std::string> childrenOf(pid_t parent) {
    std::map<pid_t, std::string> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = pid_t(std::stoi(name));
        if (procState(pid).parent == parent) children[pid] = commandLine(pid);
    }
    return children;
}

// What each open descriptor of the process refers to ("/dev/null", "socket:[…]", "pipe:[…]").
std::map<int, std::string> descriptorsOf(pid_t pid) {
    std::map<int, std::string> open;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        open[std::stoi(entry.path().filename())] = fs::read_symlink(entry.path(), error).string();
    return open;
}

// The child of this process whose command line holds text, once there is one.
pid_t childRunning(const std::string& text) {
    pid_t found = -1;
    waitUntil(
        [&] {
            for (const auto& [pid, line] : childrenOf(::getpid()))
                if (line.find(text) != std::string::npos && procState(pid).state != 'Z') found = pid;
            return found > 0;
        },
        20s);
    return found;
}

// Orphans of the started program come to this process instead of the system's first process,
// so that they can be seen and reaped here.
struct Subreaper {
    Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Whether the process ended and is reaped (by this process, when it came to it as an orphan).
bool reaped(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    return procState(pid).state == 0;
}

std::string written(const TempFolder& folder, const std::string& name, const std::string& text) {
    return folder.write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace

// The program is killed (SIGKILL: nothing of it runs) while a child of its is stopped, or stuck
// in a library: the child goes with it.
TEST(ChildProcesses, NoneOutlivesTheKilledProgram) {
    struct Case {
        const char* what;
        const char* file;     // the module named on the command line
        const char* running;  // what the child's command line holds once it runs
        bool stop;            // stopped (SIGSTOP) before the program is killed
    };
    TempFolder folder;
    const std::string monday = fs::canonical(testsupport::testdata("modules/mod/Monday.mod"));
    const std::string stuck = written(folder, "music/stuck.mod", "READER-HANG");
    const Case cases[] = {
        {"a playing process, stopped", monday.c_str(), "tarnolux-reader play", true},
        {"a reader stuck in a load", stuck.c_str(), "tarnolux-reader read", false},
    };
    Subreaper subreaper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string home = folder.file(std::string("home-") + (c.stop ? "stop" : "stuck"));
        const std::string display = ":8" + std::to_string(::getpid()) + (c.stop ? "1" : "2");
        fs::create_directories(home);
        std::vector<std::string> environment = {
            "HOME=" + home,          "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
            "XDG_DATA_HOME=" + home + "/data", "DISPLAY=" + display,        "QT_QPA_PLATFORM=offscreen",
            "SDL_AUDIODRIVER=dummy", "TARNOLUX_READER_FAULTS=1"};
        const size_t own = environment.size();
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            const std::string key = text.substr(0, text.find('=') + 1);
            if (std::none_of(environment.begin(), environment.begin() + own,
                             [&](const std::string& setting) { return setting.starts_with(key); }))
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> arguments = {TARNOLUX_PROGRAM, c.file};
        std::vector<char*> argv = {arguments[0].data(), arguments[1].data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t program = -1;
        ASSERT_EQ(posix_spawn(&program, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);

        std::map<pid_t, std::string> children;
        const bool running = waitUntil(
            [&] {
                children = childrenOf(program);
                // Playing: the playing process and its spare.
                return std::count_if(children.begin(), children.end(), [&](const auto& child) {
                           return child.second.find(c.running) != std::string::npos;
                       }) >= (c.stop ? 2 : 1);
            },
            30s);
        EXPECT_TRUE(running);
        if (c.stop)
            for (const auto& child : children) ::kill(child.first, SIGSTOP);
        ::kill(program, SIGKILL);
        ASSERT_EQ(::waitpid(program, nullptr, 0), program);

        for (const auto& [pid, line] : children) {
            EXPECT_TRUE(waitUntil([pid = pid] { return reaped(pid); }, 10s)) << line << " outlived the program";
            if (!reaped(pid)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
}

// A child started from a thread that ends (the conversion thread, an add's reader) lives on: the
// kernel's parent-death signal follows the thread that started it, and that is not this one.
TEST(ChildProcesses, AChildStartedFromAThreadThatEndsLivesOn) {
    std::unique_ptr<tarnolux::playback::PlaybackProcess> process;
    std::string failure;
    std::thread([&] { process = tarnolux::playback::PlaybackProcess::start(READER_PROGRAM, true, failure); })
        .join();
    ASSERT_TRUE(process) << failure;
    tarnolux::playback::Writer request;
    request.integer(int64_t(tarnolux::playback::Op::IsActive));
    using Process = tarnolux::playback::PlaybackProcess;
    EXPECT_EQ(process->collect(process->send(request.bytes()), 10s,
                               [](tarnolux::playback::Sequence, tarnolux::playback::Reader&) { return true; }),
              Process::Outcome::Answered)
        << process->failure();
    EXPECT_TRUE(process->alive());
}

// A spare playing process killed while idle (the out-of-memory killer) is reaped at once, not
// left a zombie until the next play; its owner still learns how it ended.
TEST(ChildProcesses, AnIdleChildThatDiesIsReapedAtOnce) {
    std::string failure;
    auto spare = tarnolux::playback::PlaybackProcess::start(READER_PROGRAM, true, failure);
    ASSERT_TRUE(spare) << failure;
    const pid_t pid = spare->processId();
    ASSERT_NE(procState(pid).state, 0);
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return procState(pid).state == 0; }, 10s))
        << "left in state " << procState(pid).state;
    EXPECT_FALSE(spare->alive());
    EXPECT_EQ(spare->failure(), "was ended from outside (Killed)");
}

// The program holds descriptors its children must not: ones it was started with and never
// marked close-on-exec, a file it writes. Each kind of child holds its three standard ones.
TEST(ChildProcesses, AChildHoldsOnlyItsStandardDescriptors) {
    TempFolder folder;
    int inherited[2]; // not close-on-exec
    ASSERT_EQ(::pipe(inherited), 0);
    const int writing = ::open(folder.file("library.plist").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(writing, 3);
    const std::string stuck = written(folder, "stuck.mod", "READER-HANG");
    std::set<std::string> held;
    for (const auto& [fd, target] : descriptorsOf(::getpid()))
        if (fd > 2 && target != "/dev/null") held.insert(target);
    ASSERT_TRUE(held.contains(fs::canonical(folder.file("library.plist")).string()));
    ::setenv("TARNOLUX_READER_FAULTS", "1", 1);

    struct Case {
        const char* what;
        const char* running; // in its command line
        std::function<void(const std::atomic<bool>& done)> start;
        std::string input, output; // what its standard input and output are, in /proc's words
    };
    std::unique_ptr<tarnolux::playback::PlaybackProcess> playing;
    const Case cases[] = {
        {"a playing process", "tarnolux-reader play",
         [&](const std::atomic<bool>&) {
             std::string failure;
             playing = tarnolux::playback::PlaybackProcess::start(READER_PROGRAM, true, failure);
         },
         "socket:", "socket:"},
        {"a reader", "tarnolux-reader read",
         [&](const std::atomic<bool>& done) {
             tarnolux::ReaderProcess reader;
             reader.program = READER_PROGRAM;
             reader.whileWaiting = [&] { return !done.load(); };
             reader.read(stuck, false);
         },
         "/dev/null", "pipe:"},
        {"an outside tool", "sleep 60",
         [&](const std::atomic<bool>& done) {
             mac::runTask({"sleep", "60"}, 60s, [&] { return !done.load(); });
         },
         "/dev/null", "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> done{false};
        std::thread starter(c.start, std::cref(done));
        const pid_t child = childRunning(c.running);
        ASSERT_GT(child, 0);
        const std::map<int, std::string> open = descriptorsOf(child);
        done = true;
        starter.join();
        playing.reset();
        ASSERT_TRUE(open.contains(0) && open.contains(1) && open.contains(2)) << ::testing::PrintToString(open);
        EXPECT_TRUE(open.at(0).starts_with(c.input)) << open.at(0);
        EXPECT_TRUE(open.at(1).starts_with(c.output)) << open.at(1);
        EXPECT_EQ(open.at(2), "/dev/null");
        // Beyond those, only what the child opened itself (a library, the file it reads).
        for (const auto& [fd, target] : open)
            EXPECT_TRUE(fd <= 2 || !held.contains(target)) << fd << " is the program's " << target;
    }
    ::unsetenv("TARNOLUX_READER_FAULTS");
    ::close(inherited[0]);
    ::close(inherited[1]);
    ::close(writing);
}
