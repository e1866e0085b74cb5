// The running program on its session bus (under dbus-run-session) while its playback process
// answers each request slowly, though not late enough to count as late (a loaded or swapping
// machine; here a stand-in passes the real process's answers on after a delay).

#include "AppSupport.h"
#include "BusCalls.h"

#include <QDBusVariant>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace tarnolux;
using appsupport::waitFor;
using bussupport::callPlayer;
using testsupport::TempFolder;

// Each call waits its turn behind whatever the window does then (its tick included): all of it
// answers from what the process last said, or waits on it briefly.
TEST(AppBusSlowPlayback, CallsAreAnsweredAtOnceWhileTheProcessAnswersSlowly) {
    TempFolder folder;
    const std::string song =
        std::filesystem::path(testsupport::testdata("modules/mod/ponylips.mod")).lexically_normal().string();
    const std::string fault = folder.file("fault");
    std::ofstream(fault) << "delay 200\n";
    ::setenv("TARNOLUX_PROXY_READER", READER_PROGRAM, 1);
    ::setenv("TARNOLUX_PROXY_FAULT", fault.c_str(), 1);
    {
        appsupport::StartedApp started(folder);
        TarnoluxApp& app = *started.app;
        app.player.reader.program = READER_PROGRAM;
        app.player.addeintragtotable(song, -1, "");
        connectPlayerBus(app);
        app.player.reader.program = PROXY_PROGRAM;
        app.selectRow(0);
        app.transport.play();
        ASSERT_TRUE(app.player.isactivemodFile()) << app.player.lastErrorString;
        const pid_t playing = app.player.playbackProcessId();

        QElapsedTimer played;
        played.start();
        qint64 slowest = 0;
        int calls = 0;
        while (played.elapsed() < 4000) {
            QElapsedTimer call;
            call.start();
            const QDBusMessage reply = callPlayer("org.freedesktop.DBus.Properties", "Get",
                                                  {"org.mpris.MediaPlayer2.Player", "PlaybackStatus"});
            slowest = std::max(slowest, call.elapsed());
            ++calls;
            EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), "Playing");
            waitFor([] { return false; }, 70);
        }
        EXPECT_LT(slowest, 300) << calls << " calls";
        EXPECT_GE(calls, 10);
        // The song plays on in the same process.
        EXPECT_EQ(app.player.playbackProcessId(), playing);
        EXPECT_EQ(app.transport.currentPlayingObj, "ponylips.mod");
        EXPECT_GT(app.player.elapsedSngTime(), 1024);
        QDBusConnection::disconnectFromBus("client");
    }
    ::unsetenv("TARNOLUX_PROXY_READER");
    ::unsetenv("TARNOLUX_PROXY_FAULT");
}
