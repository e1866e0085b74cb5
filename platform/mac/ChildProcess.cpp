#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mac {

namespace {

// A start made ready before the vfork: the child, in the program's memory until its exec, only
// reads it and makes system calls.
struct Prepared {
    std::string path;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int sources[3] = {-1, -1, -1};
    int openLimit = 1024; // for kernels without close_range
    pid_t parent = 0;
};

// The program as execvp would find it; empty when there is none.
std::string programPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* search = std::getenv("PATH");
    const std::string folders = search && *search ? search : "/usr/local/bin:/usr/bin:/bin";
    for (size_t begin = 0;;) {
        const size_t colon = folders.find(':', begin);
        const std::string folder = folders.substr(begin, colon == std::string::npos ? colon : colon - begin);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) return {};
        begin = colon + 1;
    }
}

void closeRange(int first, int last, int openLimit) {
    if (first > last) return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(first), unsigned(last), 0u) == 0) return;
#endif
    for (int fd = first; fd <= last && fd < openLimit; ++fd) ::close(fd);
}

// The child between vfork and exec: system calls only, nothing the program would see changed. On
// failure it tells why through report.
[[noreturn]] void becomeChild(const Prepared& start, int report) {
    // Killed with the thread that started it, which lasts as long as the program; a program
    // that ended before this took hold has left the child to another parent already.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != start.parent) ::_exit(127);
    // Everything kept for a moment goes above the standard descriptors it is about to set.
    report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    bool ready = report >= 0;
    int sources[3];
    for (int i = 0; i < 3; ++i) {
        sources[i] = start.sources[i] < 0 ? -1 : ::fcntl(start.sources[i], F_DUPFD, 3);
        ready = ready && (start.sources[i] < 0 || sources[i] >= 0);
    }
    for (int i = 0; i < 3 && ready; ++i) {
        int source = sources[i];
        if (source < 0) source = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
        ready = source >= 0 && (source == i || ::dup2(source, i) == i);
        if (source != i && source != sources[i]) ::close(source);
    }
    // Nothing else of the program's: not its sockets, not a file it writes, not what it was
    // itself started with.
    if (ready) {
        closeRange(3, report - 1, start.openLimit);
        closeRange(report + 1, ~0u >> 1, start.openLimit);
        // Handlers of the program's own make no sense here; then signals come as they should.
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction action {};
            if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
                action.sa_handler != SIG_IGN) {
                action = {};
                action.sa_handler = SIG_DFL;
                ::sigaction(signal, &action, nullptr);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(start.path.c_str(), start.argv.data(), environ);
    }
    const int error = errno;
    if (report >= 0) (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

class Children {
  public:
    static Children& instance() {
        static std::mutex made;
        static Children* children = nullptr;
        std::lock_guard<std::mutex> guard(made);
        // A forked copy of the program has no thread of the one it was copied from.
        if (!children || children->owner != ::getpid()) children = new Children; // lasts to the end
        return *children;
    }

    pid_t start(Prepared& prepared) {
        Job job{&prepared};
        std::unique_lock<std::mutex> guard(lock);
        if (wake < 0) {
            errno = EAGAIN;
            return -1;
        }
        jobs.push_back(&job);
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
        changed.wait(guard, [&] { return job.done; });
        errno = job.error;
        return job.child;
    }

    std::optional<int> ended(pid_t child, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> guard(lock);
        const auto known = children.find(child);
        if (known == children.end()) return std::nullopt;
        changed.wait_for(guard, wait, [&] { return known->second.status.has_value(); });
        const std::optional<int> status = known->second.status;
        if (status) children.erase(known);
        return status;
    }

    int end(pid_t child) {
        std::unique_lock<std::mutex> guard(lock);
        const auto known = children.find(child);
        if (known == children.end()) return 0;
        // Still unreaped, so the id is still this child's.
        if (!known->second.status) ::kill(child, SIGKILL);
        changed.wait(guard, [&] { return known->second.status.has_value(); });
        const int status = *known->second.status;
        children.erase(known);
        return status;
    }

  private:
    struct Job {
        Prepared* prepared;
        pid_t child = -1;
        int error = 0;
        bool done = false;
    };
    struct Child {
        int ended = -1; // a pidfd, readable once the child ended; -1 on kernels without them
        std::optional<int> status;
    };

    Children() : owner(::getpid()), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake < 0) return;
        // The thread takes no signal meant for the program; its children start with none blocked.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        std::thread(&Children::run, this).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    // Starts the children asked for and reaps those that ended, for as long as the program runs:
    // the kernel's parent-death signal follows this thread, not the process.
    [[noreturn]] void run() {
        std::vector<pollfd> watched;
        for (;;) {
            std::deque<Job*> asked;
            {
                std::lock_guard<std::mutex> guard(lock);
                asked.swap(jobs);
            }
            for (Job* job : asked) {
                const pid_t child = launch(*job->prepared, job->error);
                int ended = -1;
#ifdef SYS_pidfd_open
                if (child > 0) ended = int(::syscall(SYS_pidfd_open, child, 0));
                if (ended >= 0) ::fcntl(ended, F_SETFD, FD_CLOEXEC);
#endif
                std::lock_guard<std::mutex> guard(lock);
                if (child > 0) children[child] = Child{ended, std::nullopt};
                job->child = child;
                job->done = true;
            }
            if (!asked.empty()) changed.notify_all();

            watched.assign(1, pollfd{wake, POLLIN, 0});
            bool unwatched = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                for (const auto& [child, state] : children) {
                    if (state.status) continue;
                    if (state.ended >= 0)
                        watched.push_back(pollfd{state.ended, POLLIN, 0});
                    else
                        unwatched = true;
                }
            }
            ::poll(watched.data(), watched.size(), unwatched ? 50 : -1);
            uint64_t count = 0;
            (void)!::read(wake, &count, sizeof count);

            bool reaped = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                for (auto& [child, state] : children) {
                    if (state.status) continue;
                    int status = 0;
                    const pid_t done = ::waitpid(child, &status, WNOHANG);
                    if (done == 0 || (done < 0 && errno == EINTR)) continue;
                    // ECHILD: someone else reaped it against the rules; it is gone all the same.
                    state.status = done == child ? status : 0;
                    if (state.ended >= 0) ::close(state.ended);
                    state.ended = -1;
                    reaped = true;
                }
            }
            if (reaped) changed.notify_all();
        }
    }

    static pid_t launch(Prepared& start, int& error) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            error = errno;
            return -1;
        }
        // The program is not copied: the child runs in its memory, this thread held, until its exec.
        const pid_t child = ::vfork();
        if (child == 0) becomeChild(start, report[1]);
        error = errno;
        ::close(report[1]);
        if (child > 0) {
            // Nothing comes when the exec worked: the descriptor closed with it.
            int failed = 0;
            ssize_t got;
            while ((got = ::read(report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
            }
            if (got == ssize_t(sizeof failed)) {
                while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
                }
                error = failed;
                ::close(report[0]);
                return -1;
            }
        }
        ::close(report[0]);
        return child;
    }

    const pid_t owner;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job*> jobs;
    std::map<pid_t, Child> children;
    const int wake;
};

} // namespace

pid_t startChild(const ChildStart& start) {
    if (start.arguments.empty()) {
        errno = EINVAL;
        return -1;
    }
    Prepared prepared;
    prepared.path = programPath(start.arguments[0]);
    if (prepared.path.empty()) {
        errno = ENOENT;
        return -1;
    }
    prepared.arguments = start.arguments;
    for (std::string& argument : prepared.arguments) prepared.argv.push_back(argument.data());
    prepared.argv.push_back(nullptr);
    prepared.sources[0] = start.input;
    prepared.sources[1] = start.output;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        prepared.openLimit = int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    prepared.parent = ::getpid();
    return Children::instance().start(prepared);
}

std::optional<int> childEnded(pid_t child, std::chrono::milliseconds wait) {
    return Children::instance().ended(child, wait);
}

int endChild(pid_t child) {
    return Children::instance().end(child);
}

} // namespace mac
