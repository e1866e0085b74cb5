// The single instance: the hand-over protocol, a later start reaching the running one, requests
// held until the player is ready, a crashed instance's lock and socket, and a holder that does
// not answer.
#include "AppTestSupport.h"

#include "platform/desktop/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <csignal>
#include <future>

namespace {

TEST(HandOverMessage, RoundTripsAndRejectsWhatIsNotARequest) {
    bool complete = false;
    for (const HandOver& request : {HandOver{}, HandOver{"/music/a tune.sndh"}, HandOver{""}}) {
        const std::optional<HandOver> back = DecodeHandOver(EncodeHandOver(request), complete);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(complete);
        EXPECT_EQ(*back, request);
    }
    const std::string open = EncodeHandOver(HandOver{"/x.sndh"});
    const struct {
        std::string Bytes;
        bool Complete;
    } broken[] = {
        {open.substr(0, 5), false},                 // header still coming
        {open.substr(0, open.size() - 1), false},   // path still coming
        {open + "x", true},                         // trailing bytes
        {"GET / HTTP/1.1\r\n", true},               // not ours
        {std::string("TIVS\0\0\0\1x", 9), true},    // show with a path
        {std::string("TIVO\0\0\x10\x01", 8), true}, // longer than any path
        {std::string("TIVX\0\0\0\0", 8), true},     // unknown command
    };
    for (const auto& [bytes, expectComplete] : broken) {
        EXPECT_FALSE(DecodeHandOver(bytes, complete).has_value()) << bytes;
        EXPECT_EQ(complete, expectComplete) << bytes;
    }
}

TEST(HandOverMessage, TheFileGoesAsAnAbsolutePath) {
    const fs::path here = fs::current_path();
    EXPECT_EQ(AbsoluteArgument("tunes/a.sndh"), (here / "tunes/a.sndh").string());
    EXPECT_EQ(AbsoluteArgument("/abs/b.sndh"), "/abs/b.sndh");
}

// The running instance on the test's desktop, and a later start made on another thread.
struct TwoStarts {
    TwoStarts() {
        EXPECT_EQ(first.Start(std::nullopt), SingleInstance::Role::First);
        first.Handler = [this](const HandOver& request) {
            received.push_back(request);
            return true;
        };
    }
    std::future<SingleInstance::Role> Later(HandOver request, const std::string& display) {
        return std::async(std::launch::async, [this, request, display] {
            SingleInstance later(desktop.Runtime.string(), display);
            later.ReachLimit = std::chrono::milliseconds(500);
            return later.Start(request);
        });
    }
    template <class T>
    static bool Done(const std::future<T>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    TestDesktop desktop;
    SingleInstance first{desktop.Runtime.string(), desktop.Display};
    std::vector<HandOver> received;
};

TEST(SingleInstance, ALaterStartHandsOverAndWaitsUntilThePlayerIsReady) {
    TwoStarts s;
    EXPECT_TRUE(s.first.OwnsFiles());
    auto later = s.Later(HandOver{"/music/tune.sndh"}, s.desktop.Display);
    // Still starting up: the request waits, and so does the sender.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(s.received.empty());
    EXPECT_FALSE(TwoStarts::Done(later));
    s.first.SetReady();
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(later); }));
    EXPECT_EQ(later.get(), SingleInstance::Role::Second);
    ASSERT_EQ(s.received.size(), 1u);
    EXPECT_EQ(s.received[0], HandOver{"/music/tune.sndh"});

    // Without a file the request is to show the window.
    auto show = s.Later(std::nullopt, s.desktop.Display);
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(show); }));
    EXPECT_EQ(show.get(), SingleInstance::Role::Second);
    ASSERT_EQ(s.received.size(), 2u);
    EXPECT_FALSE(s.received[1].has_value());
}

TEST(SingleInstance, AnInstanceThatEndsLeavesItsRequestsToTheNextStart) {
    TwoStarts s;
    auto later = s.Later(HandOver{"/music/tune.sndh"}, s.desktop.Display);
    PumpFor(std::chrono::milliseconds(200)); // received, waiting for the player
    EXPECT_FALSE(TwoStarts::Done(later));
    s.first.Release();
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(later); }));
    EXPECT_EQ(later.get(), SingleInstance::Role::First);
    EXPECT_TRUE(s.received.empty());

    // A player that is ending refuses what comes meanwhile; the sender does not take that for done.
    TwoStarts t;
    t.first.Handler = [](const HandOver&) { return false; };
    t.first.SetReady();
    auto refused = t.Later(HandOver{"/music/tune.sndh"}, t.desktop.Display);
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(refused); }));
    EXPECT_EQ(refused.get(), SingleInstance::Role::Alone); // the lock was never given up here
}

TEST(SingleInstance, EachDisplayHasItsOwnInstance) {
    TwoStarts s;
    auto other = s.Later(HandOver{"/x.sndh"}, ":77");
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(other); }));
    EXPECT_EQ(other.get(), SingleInstance::Role::First);
    // The screen number does not make another display.
    SingleInstance sameDisplay(s.desktop.Runtime.string(),
                               s.desktop.Display.substr(0, s.desktop.Display.size() - 2));
    EXPECT_EQ(sameDisplay.SocketPath(), s.first.SocketPath());
}

TEST(SingleInstance, ASlowHandOverIsAnsweredAndAStalledSenderDropped) {
    TwoStarts s;
    s.first.StallLimit = std::chrono::milliseconds(100);
    s.first.Handler = [&](const HandOver& request) {
        PumpFor(std::chrono::milliseconds(400)); // a message box's loop, longer than the limit
        s.received.push_back(request);
        return true;
    };
    s.first.SetReady();
    auto later = s.Later(HandOver{"/t.sndh"}, s.desktop.Display);
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(later); }));
    EXPECT_EQ(later.get(), SingleInstance::Role::Second);
    EXPECT_EQ(s.received.size(), 1u);

    auto stalled = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(s.first.SocketPath()));
        if (!socket.waitForConnected(2000)) return false;
        socket.write("TIVO");
        socket.waitForBytesWritten(2000);
        return socket.waitForDisconnected(3000);
    });
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(stalled); }));
    EXPECT_TRUE(stalled.get());
    EXPECT_EQ(s.received.size(), 1u);
}

TEST(SingleInstance, AStrangerOnTheSocketGetsNothingDone) {
    TwoStarts s;
    s.first.SetReady();
    auto stranger = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(s.first.SocketPath()));
        if (!socket.waitForConnected(2000)) return std::string("no connection");
        socket.write("GET / HTTP/1.1\r\n\r\n");
        socket.waitForBytesWritten(2000);
        socket.waitForDisconnected(5000);
        return socket.readAll().toStdString();
    });
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(stranger); }));
    EXPECT_EQ(stranger.get(), "");
    EXPECT_TRUE(s.received.empty());
}

TEST(SingleInstance, ACrashedInstanceLeavesNothingThatStopsTheNextStart) {
    TestDesktop desktop;
    {
        TivProcess crashed(TIV_PROGRAM, desktop.Environment(), {});
        SingleInstance probe(SingleInstance::DefaultFolder(), desktop.Display);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(probe.SocketPath()); })) << "tiv did not start";
        kill(static_cast<pid_t>(crashed.Process.processId()), SIGKILL);
        ASSERT_TRUE(crashed.Process.waitForFinished(5000));
    }
    SingleInstance next(SingleInstance::DefaultFolder(), desktop.Display);
    ASSERT_TRUE(fs::exists(next.LockPath()));
    ASSERT_TRUE(fs::exists(next.SocketPath()));
    EXPECT_EQ(next.Start(std::nullopt), SingleInstance::Role::First);
    EXPECT_TRUE(next.OwnsFiles());
    // And it is reachable.
    std::vector<HandOver> received;
    next.Handler = [&](const HandOver& r) {
        received.push_back(r);
        return true;
    };
    next.SetReady();
    auto later = std::async(std::launch::async, [&] {
        SingleInstance l(SingleInstance::DefaultFolder(), desktop.Display);
        return l.Start(HandOver{"/t.sndh"});
    });
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(later); }));
    EXPECT_EQ(later.get(), SingleInstance::Role::Second);
    EXPECT_EQ(received.size(), 1u);
}

TEST(SingleInstance, AHolderThatDoesNotAnswerLeavesTheFilesToItself) {
    TestDesktop desktop;
    SingleInstance probe(desktop.Runtime.string(), desktop.Display);
    QLockFile holder(QString::fromStdString(probe.LockPath())); // a live process, no socket
    ASSERT_TRUE(holder.tryLock(0));
    probe.ReachLimit = std::chrono::milliseconds(400);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probe.Start(HandOver{"/t.sndh"}), SingleInstance::Role::Alone);
    EXPECT_GE(std::chrono::steady_clock::now() - start, probe.ReachLimit);
    EXPECT_FALSE(probe.OwnsFiles());
    // Once the holder has gone, the next start is the instance.
    holder.unlock();
    SingleInstance next(desktop.Runtime.string(), desktop.Display);
    EXPECT_EQ(next.Start(std::nullopt), SingleInstance::Role::First);
}

// Sets an environment variable (or removes it) for the scope.
struct ScopedVariable {
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : Name(name), Old(qgetenv(name)) {
        value ? qputenv(name, QByteArray::fromStdString(*value)) : qunsetenv(name);
    }
    ~ScopedVariable() { Old.isNull() ? qunsetenv(Name) : qputenv(Name, Old); }
    const char* Name;
    QByteArray Old;
};

TEST(SingleInstance, EveryStartOfTheUserUsesOnePrivateFolderWhateverItsEnvironment) {
    TestDesktop desktop;
    std::vector<std::string> folders;
    for (const bool runtime : {false, true})
        for (const bool temporary : {false, true}) {
            ScopedVariable xdg("XDG_RUNTIME_DIR",
                               runtime ? std::optional(desktop.Runtime.string()) : std::nullopt);
            ScopedVariable tmp("TMPDIR",
                               temporary ? std::optional(desktop.Folder.Path.string()) : std::nullopt);
            folders.push_back(SingleInstance::DefaultFolder());
        }
    ASSERT_FALSE(folders[0].empty());
    for (const std::string& folder : folders) EXPECT_EQ(folder, folders[0]);
    struct stat status {};
    ASSERT_EQ(lstat(folders[0].c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());

    // In a shared parent: made private when it is ours, refused when it is a link or another's,
    // with the folder and the reason named.
    const fs::path parent = desktop.Folder / "shared";
    fs::create_directories(parent / "loose");
    chmod((parent / "loose").c_str(), 0777);
    std::string refusal;
    EXPECT_EQ(SingleInstance::PrivateFolder(parent.string(), "loose", &refusal), (parent / "loose").string());
    EXPECT_EQ(refusal, "");
    ASSERT_EQ(lstat((parent / "loose").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(SingleInstance::PrivateFolder(parent.string(), "made"), (parent / "made").string());
    fs::create_directory_symlink(parent / "loose", parent / "link");
    WriteText(parent / "file", "");
    std::vector<std::pair<std::string, std::string>> refused = {{"link", "is a symbolic link"},
                                                                {"file", "is not a folder"}};
    if (getuid() == 0) {
        fs::create_directories(parent / "others");
        ASSERT_EQ(chown((parent / "others").c_str(), 65534, 65534), 0);
        refused.push_back({"others", "belongs to another user (user id 65534)"});
    }
    for (const auto& [name, why] : refused) {
        EXPECT_EQ(SingleInstance::PrivateFolder(parent.string(), name, &refusal), "") << name;
        EXPECT_EQ(refusal, (parent / name).string() + " " + why);
    }
    // Without a folder no other start can be found: a start keeps the player's files as the only
    // one, and later starts cannot reach it.
    SingleInstance homeless("", desktop.Display);
    EXPECT_EQ(homeless.Start(HandOver{"/t.sndh"}), SingleInstance::Role::First);
    EXPECT_TRUE(homeless.OwnsFiles());
    EXPECT_FALSE(homeless.HandsOver());
    EXPECT_FALSE(fs::exists(homeless.SocketPath()));
    homeless.Release();
}

// A running instance that takes the connection but never serves it: the later start is told
// within its receipt limit that nothing answered, and its request did not go through.
TEST(SingleInstance, ALaterStartThatNothingAnswersIsToldSoSoon) {
    TestDesktop desktop;
    SingleInstance probe(desktop.Runtime.string(), desktop.Display);
    QLockFile holder(QString::fromStdString(probe.LockPath()));
    ASSERT_TRUE(holder.tryLock(0));
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(QString::fromStdString(probe.SocketPath())));
    auto later = std::async(std::launch::async, [&] {
        SingleInstance l(desktop.Runtime.string(), desktop.Display);
        l.ReceiptLimit = std::chrono::milliseconds(500);
        const auto start = std::chrono::steady_clock::now();
        const SingleInstance::Role role = l.Start(HandOver{"/t.sndh"});
        return std::make_tuple(role, l.Received(), std::chrono::steady_clock::now() - start);
    });
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(later); }));
    const auto [role, received, took] = later.get();
    EXPECT_EQ(role, SingleInstance::Role::Second);
    EXPECT_FALSE(received);
    EXPECT_LT(took, std::chrono::seconds(3));
}

} // namespace

TEST(SingleInstance, AHandOverThatIsNeverCarriedOutIsToldApart) {
    TwoStarts s;
    // The instance takes the request but never gets to it (it hangs, or is still starting).
    const auto handOver = [&](std::chrono::milliseconds answerLimit) {
        return std::async(std::launch::async, [&s, answerLimit] {
            SingleInstance later(s.desktop.Runtime.string(), s.desktop.Display);
            later.ReachLimit = std::chrono::milliseconds(500);
            later.AnswerLimit = answerLimit;
            const SingleInstance::Role role = later.Start(HandOver{"/music/tune.sndh"});
            EXPECT_TRUE(later.Received()); // the instance has it
            return std::make_pair(role, later.Unanswered());
        });
    };
    auto unanswered = handOver(std::chrono::milliseconds(300));
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(unanswered); }));
    EXPECT_EQ(unanswered.get(), std::make_pair(SingleInstance::Role::Second, true));

    s.first.SetReady();
    PumpFor(std::chrono::milliseconds(100));
    auto answered = handOver(std::chrono::milliseconds(5000));
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(answered); }));
    EXPECT_EQ(answered.get(), std::make_pair(SingleInstance::Role::Second, false));
}

TEST(SingleInstance, AnInstanceThatAnswersOnReceiptLetsTheSenderGoBeforeCarryingItOut) {
    TwoStarts s;
    s.first.AnswerOnReceipt = true;
    // Still starting up: the sender has its answer all the same, and the request runs once the
    // player is ready.
    auto early = s.Later(HandOver{"/music/early.sndh"}, s.desktop.Display);
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(early); }));
    EXPECT_EQ(early.get(), SingleInstance::Role::Second);
    EXPECT_TRUE(s.received.empty());
    s.first.SetReady();
    EXPECT_EQ(s.received, std::vector<HandOver>{HandOver{"/music/early.sndh"}});

    // A request whose carrying out runs a nested loop (a message box) lets its sender go, and
    // the next one too; they are carried out in order.
    s.received.clear();
    std::future<SingleInstance::Role> next;
    s.first.Handler = [&](const HandOver& request) {
        if (s.received.empty()) {
            next = s.Later(HandOver{"/music/next.sndh"}, s.desktop.Display);
            EXPECT_TRUE(PumpUntil([&] { return TwoStarts::Done(next); }));
        }
        s.received.push_back(request);
        return true;
    };
    auto busy = s.Later(HandOver{"/music/busy.sndh"}, s.desktop.Display);
    ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(busy) && s.received.size() == 2; }));
    EXPECT_EQ(busy.get(), SingleInstance::Role::Second);
    EXPECT_EQ(next.get(), SingleInstance::Role::Second);
    EXPECT_EQ(s.received,
              (std::vector<HandOver>{HandOver{"/music/busy.sndh"}, HandOver{"/music/next.sndh"}}));
}

// The running instance stalls (it is stopped, or busy outside its event loop) while a later start
// waits: the start gives up without its request handed over, and when the instance runs again it
// must not carry that request out. The next request it answers is carried out. Both ways of
// answering: after carrying out, and on receipt.
TEST(SingleInstance, ARequestItsSenderGaveUpOnIsNeverCarriedOut) {
    for (const bool answerOnReceipt : {false, true}) {
        SCOPED_TRACE(answerOnReceipt ? "answers on receipt" : "answers when carried out");
        TwoStarts s;
        s.first.AnswerOnReceipt = answerOnReceipt;
        s.first.SetReady();
        auto gaveUp = std::async(std::launch::async, [&s] {
            SingleInstance later(s.desktop.Runtime.string(), s.desktop.Display);
            later.ReceiptLimit = std::chrono::milliseconds(300);
            const SingleInstance::Role role = later.Start(HandOver{"/music/given-up.sndh"});
            return std::make_pair(role, later.Received());
        });
        // No events run here meanwhile: the instance does not serve its socket.
        ASSERT_EQ(gaveUp.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(gaveUp.get(), std::make_pair(SingleInstance::Role::Second, false));

        auto next = s.Later(HandOver{"/music/next.sndh"}, s.desktop.Display);
        ASSERT_TRUE(PumpUntil([&] { return TwoStarts::Done(next) && !s.received.empty(); }));
        EXPECT_EQ(next.get(), SingleInstance::Role::Second);
        EXPECT_EQ(s.received, std::vector<HandOver>{HandOver{"/music/next.sndh"}});
    }
}
