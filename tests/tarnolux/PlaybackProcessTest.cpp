// The program's side of the channel to a playback process, against stand-ins (small shell scripts
// in the process's place) that do what a real one does only when something is wrong with it.

#include "PlaybackProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using tarnolux::playback::Op;
using tarnolux::playback::PlaybackProcess;
using tarnolux::playback::Reader;
using tarnolux::playback::Sequence;
using tarnolux::playback::Writer;
using testsupport::TempFolder;

namespace {

class PlaybackProcessTest : public ::testing::Test {
  protected:
    // A playback process that runs the shell script `body` instead of the real program.
    std::unique_ptr<PlaybackProcess> standIn(const std::string& body) {
        const std::string program = folder.file("stand-in-" + std::to_string(++scripts));
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        std::string failure;
        auto process = PlaybackProcess::start(program, true, failure);
        EXPECT_TRUE(process) << failure;
        return process;
    }
    static Sequence ask(PlaybackProcess& process) {
        Writer request;
        request.integer(int64_t(Op::IsActive));
        return process.send(request.bytes());
    }
    static PlaybackProcess::Outcome collect(PlaybackProcess& process, Sequence awaited,
                                            std::chrono::milliseconds wait) {
        return process.collect(awaited, wait, [](Sequence, Reader&) { return true; });
    }
    static bool gone(pid_t pid) { return ::kill(pid, 0) != 0; }

    TempFolder folder;
    int scripts = 0;
};

} // namespace

// A process whose end of the channel closes: one that ends says how at once. Its end is not
// guessed before it is known: one that crashes a while after it closed the channel is waited for
// (a crash is its library's however it began), and one that closed it and lives on is ended once
// its time to end is over. The caller is never held longer than it waits, and none is left behind.
TEST_F(PlaybackProcessTest, AProcessWhoseChannelClosesIsWaitedForUntilItIsKnownHowItEnded) {
    const struct {
        const char* body;
        const char* reason;
        bool library, atOnce;
    } cases[] = {
        {"head -c 8 >/dev/null\nkill -SEGV $$", "crashed (Segmentation fault)", true, true},
        {"exit 3", "ended unexpectedly", false, true},
        {"exec 0<&- 1>&-\nsleep 0.5\nkill -FPE $$", "crashed (Floating point exception)", true, false},
        {"exec 0<&- 1>&-\nexec sleep 30", "ended unexpectedly", false, false},
    };
    for (const auto& [body, reason, library, atOnce] : cases) {
        SCOPED_TRACE(body);
        auto process = standIn(body);
        ASSERT_TRUE(process);
        const pid_t pid = process->processId();
        const Sequence request = ask(*process);
        auto asked = std::chrono::steady_clock::now();
        PlaybackProcess::Outcome outcome = collect(*process, request, 100ms);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 300ms);
        if (atOnce) {
            EXPECT_EQ(outcome, PlaybackProcess::Outcome::Failed);
        } else {
            EXPECT_EQ(outcome, PlaybackProcess::Outcome::Late);
            EXPECT_TRUE(process->ending());
            EXPECT_TRUE(process->late());
            EXPECT_EQ(ask(*process), 0) << "nothing is sent to a process that is going";
            const auto closed = std::chrono::steady_clock::now();
            while (outcome == PlaybackProcess::Outcome::Late &&
                   std::chrono::steady_clock::now() - closed < 10s) {
                asked = std::chrono::steady_clock::now();
                outcome = collect(*process, 0, 0ms);
                EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms);
                std::this_thread::sleep_for(20ms);
            }
            EXPECT_EQ(outcome, PlaybackProcess::Outcome::Failed);
        }
        EXPECT_EQ(process->failure(), reason);
        EXPECT_EQ(process->libraryFault(), library);
        EXPECT_FALSE(process->ending());
        EXPECT_TRUE(gone(pid));
    }
}

// Request numbers are never reused, not by the next process either: an answer of one process can
// never be taken for a request made of another.
TEST_F(PlaybackProcessTest, RequestNumbersAreNotReusedByTheNextProcess) {
    std::vector<Sequence> numbers;
    for (int i = 0; i < 3; ++i) {
        auto process = standIn("exec sleep 30");
        ASSERT_TRUE(process);
        for (int j = 0; j < 3; ++j) numbers.push_back(ask(*process));
    }
    std::vector<Sequence> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << ::testing::PrintToString(numbers);
    EXPECT_GT(sorted.front(), 0);
}

// Silence counts only while both ran: the program stopped together with its processes (a
// terminal's job stopped and continued) does not end a process that has not had the time to
// answer. One that stays silent while both run is still taken as hung.
TEST_F(PlaybackProcessTest, OnlyTimeInWhichTheProgramRanCountsAsSilence) {
    auto process = standIn("exec sleep 30");
    ASSERT_TRUE(process);
    process->longLimit = 1500ms;
    const Sequence request = ask(*process);
    EXPECT_EQ(collect(*process, request, 100ms), PlaybackProcess::Outcome::Late);
    // The program does not run (it looks at nothing) for longer than the limit.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(collect(*process, request, 200ms), PlaybackProcess::Outcome::Late) << process->failure();
    // Now both run, and the process stays silent.
    const auto running = std::chrono::steady_clock::now();
    PlaybackProcess::Outcome outcome = PlaybackProcess::Outcome::Late;
    while (outcome == PlaybackProcess::Outcome::Late && std::chrono::steady_clock::now() - running < 10s)
        outcome = collect(*process, request, 100ms);
    EXPECT_EQ(outcome, PlaybackProcess::Outcome::Failed);
    EXPECT_GE(std::chrono::steady_clock::now() - running, 1200ms);
    EXPECT_EQ(process->failure(), "stopped answering");
    EXPECT_TRUE(process->libraryFault());
}

// A stopped process under a stream of commands (a held key) is ended once far too many wait, and
// says so: it did not stop answering, and its library is not to blame.
TEST_F(PlaybackProcessTest, AStoppedProcessWithTooManyRequestsWaitingIsEndedForThat) {
    auto process = standIn("exec sleep 30");
    ASSERT_TRUE(process);
    const pid_t pid = process->processId();
    ::kill(pid, SIGSTOP);
    int sent = 0;
    while (sent < 10000 && ask(*process) != 0) ++sent;
    EXPECT_EQ(sent, 4096);
    EXPECT_EQ(process->failure(), "had too many requests waiting");
    EXPECT_FALSE(process->libraryFault());
    EXPECT_TRUE(gone(pid));
}
