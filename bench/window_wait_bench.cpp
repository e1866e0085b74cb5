// How long one event holds the module player's window, and with it the bus, while its playback
// process is late; and the same with the process answering as it can. In milliseconds (the manual
// time, lower is better), over a started program on the offscreen platform with a session bus of
// its own, a list of three modules played in a loop, automatic choice of back end.
//
//   <event>/prompt   the playback process is the reader program itself
//   <event>/stopped  the same, stopped (SIGSTOP) just before the event and continued after it:
//                    a process that was prompt until the event and does not answer during it
//   <event>/late     each answer of the playback process reaches the program 200 ms after the
//                    process gave it; requests reach the process at once
//   <event>/slow     the same, one request at a time: the next request reaches the process only
//                    once the answer before it went, as in a process that takes 200 ms for each
//                    (a loaded or swapping machine), so that requests pile up
// (window_wait_reader stands between the program and the real process for late and slow.)
//
// The events, each while a song plays, 1.5 s after the one before:
//   status              a status call (MPRIS PlaybackStatus), as the desktop's controls make it
//   tick                the player's once-a-second tick, timed in the window
//   play_pause          MPRIS PlayPause: the song pauses; in the next iteration it goes on
//   next                MPRIS Next: the next row of the list starts
//   double_click        a double-click on the next row, to the answer of a status call sent
//                       right after it (how long a desktop's call waits behind it)
//   open_uri            MPRIS OpenUri with the next module of the list
//   status_during_next  a status call sent 10 ms after MPRIS Next: its answer
// Over a span:
//   held_share          5 s of playing with a status call every 50 ms (for stopped, the process
//                       is stopped all that time): "held_percent" is the share of the time in
//                       which the window's event loop did not come round within 10 ms,
//                       "longest_ms" the longest such stretch
//
// Counters: ms_min and ms_max over the iterations; the label names the back end that played.
//
//   window_wait_bench
//   window_wait_bench --benchmark_filter=/late --iterations=20
//
// The program needs a session bus of its own: the bench runs itself again under dbus-run-session.

#include "PlaylistTable.h"
#include "TarnoluxApp.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* OwnBusVariable = "TARNOLUX_WAIT_BENCH_OWN_BUS";
constexpr int LateAnswerMs = 200;
// How long the process is given to catch up before each measured event.
constexpr auto Settle = 1500ms;
// A call that is not answered in this time is a failure, not a measurement.
constexpr int CallLimitMs = 30000;

int iterations = 10;
std::string selfProgram;

double msSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// How the playback process answers.
enum class Process { Prompt, Stopped, Late, Slow };
constexpr Process Processes[] = {Process::Prompt, Process::Stopped, Process::Late, Process::Slow};

const char* nameOf(Process process) {
    switch (process) {
    case Process::Prompt:
        return "prompt";
    case Process::Stopped:
        return "stopped";
    case Process::Late:
        return "late";
    default:
        return "slow";
    }
}

// The reader program for the process: the real one, or the one that passes its answers on late
// (window_wait_reader), told how by the environment it passes on.
std::string readerFor(Process process) {
    if (process == Process::Prompt || process == Process::Stopped) return READER_PROGRAM;
    ::setenv("TARNOLUX_WAIT_BENCH_DELAY_MS", std::to_string(LateAnswerMs).c_str(), 1);
    if (process == Process::Slow)
        ::setenv("TARNOLUX_WAIT_BENCH_ONE_AT_A_TIME", "1", 1);
    else
        ::unsetenv("TARNOLUX_WAIT_BENCH_ONE_AT_A_TIME");
    return LATE_READER_PROGRAM;
}

const fs::path TestData = TIV_TESTDATA;

std::vector<std::string> listModules() {
    std::vector<std::string> modules;
    for (const char* name : {"modules/mod/ponylips.mod", "modules/mod/Monday.mod", "modules/xm/stereo.xm"})
        modules.push_back((TestData / name).lexically_normal().string());
    return modules;
}

// A started program with its settings in a scratch folder, the list's first module playing.
struct Program {
    explicit Program(Process process) {
        std::random_device seed;
        folder = fs::temp_directory_path() / ("tarnolux-wait-bench-" + std::to_string(seed()));
        fs::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        options.player.readerProgram = readerFor(process);
        app = std::make_unique<tarnolux::TarnoluxApp>(options);
        if (!app->awakeFromNib()) return;
        app->applicationDidFinishLaunching();
        for (const std::string& module : listModules()) app->player.addeintragtotable(module, -1, "");
        if (app->player.record.size() != listModules().size()) return;
        tarnolux::connectPlayerBus(*app);
        // Next and the double-clicks go round the list.
        app->transport.setLoopAll();
        app->selectRow(0);
        app->transport.play();
        up = app->player.isactivemodFile();
    }
    ~Program() {
        if (app) app->applicationWillTerminate();
        app.reset();
        std::error_code error;
        fs::remove_all(folder, error);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    fs::path folder;
    std::unique_ptr<tarnolux::TarnoluxApp> app;
    bool up = false;
};

// Runs the window's event loop while work runs on a thread of its own (the desktop's side).
void whileWindowRuns(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread client([&] {
        work();
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
}

// Runs f in the window, between its other events, and returns once it ran.
template <class F>
void inWindow(QObject* context, F f) {
    std::atomic<bool> ran{false};
    QMetaObject::invokeMethod(
        context,
        [&] {
            f();
            ran = true;
        },
        Qt::QueuedConnection);
    while (!ran) std::this_thread::sleep_for(1ms);
}

// Runs f in the window, between its other events, without waiting for it.
void postToWindow(QObject* context, std::function<void()> f) {
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

// The playing process, stopped while the scope lasts: continued after, unless the program ended
// it meanwhile (it then plays from another process).
class StoppedPlayback {
  public:
    StoppedPlayback(tarnolux::TarnoluxApp& app, bool stop) : app(app) {
        if (!stop) return;
        inWindow(&app, [&] { process = app.player.playbackProcessId(); });
        if (process > 0) ::kill(process, SIGSTOP);
    }
    ~StoppedPlayback() {
        if (process <= 0) return;
        pid_t playing = -1;
        inWindow(&app, [&] { playing = app.player.playbackProcessId(); });
        if (playing == process) ::kill(process, SIGCONT);
    }
    StoppedPlayback(const StoppedPlayback&) = delete;
    StoppedPlayback& operator=(const StoppedPlayback&) = delete;

  private:
    tarnolux::TarnoluxApp& app;
    pid_t process = -1;
};

// The desktop's calls on the program's bus object, from a connection of their own.
class Desktop {
  public:
    Desktop() : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, Name)) {}
    ~Desktop() { QDBusConnection::disconnectFromBus(Name); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    QDBusMessage message(const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            tarnolux::PlayerBus::ServiceName, tarnolux::PlayerBus::ObjectPath, interface, method);
        call.setArguments(arguments);
        return call;
    }
    QDBusMessage status() {
        return message("org.freedesktop.DBus.Properties", "Get",
                       {QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlaybackStatus")});
    }
    QDBusMessage player(const QString& method, const QVariantList& arguments = {}) {
        return message("org.mpris.MediaPlayer2.Player", method, arguments);
    }
    // The call's time to its answer; nothing when it failed (failure says why).
    std::optional<double> timed(const QDBusMessage& call) {
        const Clock::time_point sent = Clock::now();
        const QDBusMessage reply = connection.call(call, QDBus::Block, CallLimitMs);
        const double ms = msSince(sent);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            failure = reply.errorMessage().toStdString();
            if (failure.empty()) failure = "no answer";
            return std::nullopt;
        }
        return ms;
    }
    QDBusPendingCall sendOnly(const QDBusMessage& call) { return connection.asyncCall(call, CallLimitMs); }

    std::string failure;

  private:
    static constexpr const char* Name = "wait-bench-desktop";
    QDBusConnection connection;
};

// One measured event: how long it held the window (nothing: it failed), given the iteration's
// number; run on the desktop's thread.
using Event = std::function<std::optional<double>(int, tarnolux::TarnoluxApp&, Desktop&)>;

void measureEvent(benchmark::State& state, Process process, const Event& event) {
    Program program(process);
    if (!program.up) return state.SkipWithError("the program did not start its first song");
    tarnolux::TarnoluxApp& app = *program.app;
    Desktop desktop;
    std::vector<double> figures;
    int n = 0;
    for (auto _ : state) {
        std::optional<double> ms;
        whileWindowRuns([&] {
            std::this_thread::sleep_for(Settle);
            const StoppedPlayback stopped(app, process == Process::Stopped);
            ms = event(n, app, desktop);
        });
        ++n;
        if (!ms)
            return state.SkipWithError(desktop.failure.empty() ? "the event failed"
                                                               : desktop.failure.c_str());
        state.SetIterationTime(*ms / 1000);
        figures.push_back(*ms);
    }
    state.counters["ms_min"] = *std::min_element(figures.begin(), figures.end());
    state.counters["ms_max"] = *std::max_element(figures.begin(), figures.end());
    state.SetLabel(app.player.modfileInfo.PlayingMusicLib);
}

std::optional<double> statusCall(int, tarnolux::TarnoluxApp&, Desktop& desktop) {
    return desktop.timed(desktop.status());
}

std::optional<double> tick(int, tarnolux::TarnoluxApp& app, Desktop&) {
    double ms = 0;
    inWindow(&app, [&] {
        const Clock::time_point start = Clock::now();
        app.tick();
        ms = msSince(start);
    });
    return ms;
}

std::optional<double> playPause(int, tarnolux::TarnoluxApp&, Desktop& desktop) {
    return desktop.timed(desktop.player("PlayPause"));
}

std::optional<double> next(int, tarnolux::TarnoluxApp&, Desktop& desktop) {
    return desktop.timed(desktop.player("Next"));
}

std::optional<double> doubleClick(int n, tarnolux::TarnoluxApp& app, Desktop& desktop) {
    const int row = (n + 1) % int(listModules().size());
    const Clock::time_point clicked = Clock::now();
    postToWindow(app.table, [&app, row] {
        app.selectRow(row);
        emit app.table->doubleClicked(app.table->playlistModel()->index(row, 0));
    });
    if (!desktop.timed(desktop.status())) return std::nullopt;
    return msSince(clicked);
}

std::optional<double> openUri(int n, tarnolux::TarnoluxApp&, Desktop& desktop) {
    const std::vector<std::string> modules = listModules();
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(modules[size_t(n + 1) % modules.size()]))
                            .toString(QUrl::FullyEncoded);
    return desktop.timed(desktop.player("OpenUri", {uri}));
}

std::optional<double> statusDuringNext(int, tarnolux::TarnoluxApp&, Desktop& desktop) {
    QDBusPendingCall skipping = desktop.sendOnly(desktop.player("Next"));
    std::this_thread::sleep_for(10ms);
    const std::optional<double> ms = desktop.timed(desktop.status());
    skipping.waitForFinished();
    if (skipping.isError()) return std::nullopt;
    return ms;
}

// The window's event loop, looked at every 2 ms for 5 s of playing while a status call comes
// every 50 ms.
void heldShare(benchmark::State& state, Process process) {
    Program program(process);
    if (!program.up) return state.SkipWithError("the program did not start its first song");
    tarnolux::TarnoluxApp& app = *program.app;
    Desktop desktop;
    constexpr auto Span = 5s;
    constexpr double Grain = 10; // ms: a turn of the loop later than this is a hold
    double heldMs = 0, longestMs = 0, spanMs = 0;
    for (auto _ : state) {
        QTimer look;
        look.setTimerType(Qt::PreciseTimer);
        look.setInterval(2);
        Clock::time_point last;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            const double gap = std::chrono::duration<double, std::milli>(now - last).count();
            if (gap > Grain) heldMs += gap, longestMs = std::max(longestMs, gap);
            last = now;
        });
        bool failed = false;
        double ms = 0;
        whileWindowRuns([&] {
            std::this_thread::sleep_for(Settle);
            inWindow(&look, [&] {
                last = Clock::now();
                look.start();
            });
            const Clock::time_point start = Clock::now();
            {
                const StoppedPlayback stopped(app, process == Process::Stopped);
                while (Clock::now() - start < Span && !failed) {
                    failed = !desktop.timed(desktop.status());
                    std::this_thread::sleep_for(50ms);
                }
            }
            inWindow(&look, [&] { look.stop(); });
            ms = msSince(start);
        });
        if (failed) return state.SkipWithError(desktop.failure.c_str());
        spanMs += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["held_percent"] = spanMs > 0 ? 100 * heldMs / spanMs : 0;
    state.counters["longest_ms"] = longestMs;
    state.SetLabel(app.player.modfileInfo.PlayingMusicLib);
}

void registerEvent(const char* name, Event event) {
    for (const Process process : Processes)
        benchmark::RegisterBenchmark(
            (std::string(name) + "/" + nameOf(process)).c_str(),
            [event, process](benchmark::State& state) { measureEvent(state, process, event); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(iterations);
}

// Runs the bench again under a session bus of its own; returns only when that cannot be done.
void runOnOwnBus(char** argv) {
    ::setenv(OwnBusVariable, "1", 1);
    std::vector<char*> arguments{const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                                 selfProgram.data()};
    for (char** a = argv + 1; *a; ++a) arguments.push_back(*a);
    arguments.push_back(nullptr);
    ::execvp("dbus-run-session", arguments.data());
    std::perror("dbus-run-session");
}

} // namespace

int main(int argc, char** argv) {
    std::error_code error;
    selfProgram = fs::read_symlink("/proc/self/exe", error).string();
    if (!std::getenv(OwnBusVariable)) {
        runOnOwnBus(argv);
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--iterations=", 0) == 0)
            iterations = std::max(1, std::atoi(argument.c_str() + 13));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    QApplication application(restCount, rest.data());

    registerEvent("status", statusCall);
    registerEvent("tick", tick);
    registerEvent("play_pause", playPause);
    registerEvent("next", next);
    registerEvent("double_click", doubleClick);
    registerEvent("open_uri", openUri);
    registerEvent("status_during_next", statusDuringNext);
    for (const Process process : Processes)
        benchmark::RegisterBenchmark((std::string("held_share/") + nameOf(process)).c_str(), heldShare,
                                     process)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(std::max(1, iterations / 5));

    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
