// The bus's convert commands in the running program (under dbus-run-session): they start a real
// conversion of the table's records without holding up the bus.

#include "AppSupport.h"
#include "ConvertWindow.h"
#include "PlaylistTable.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tarnolux;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

using appsupport::waitFor;

class AppBusConvertTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so `folder` exists before `started` starts the app
    // in it, and `app` can then bind to `*started.app`. After the two adds, `reloadTable` shows
    // ponylips.mod as row 0 and stereo.xm as row 1. Output goes to `folder/out` by the internal
    // method, and `playSound` only records names in `sounds`, so a test can check the finishing
    // sound without playing it.
    AppBusConvertTest() : started(folder), app(*started.app) {
        for (const char* name : {"modules/mod/ponylips.mod", "modules/xm/stereo.xm"})
            app.player.addeintragtotable(testsupport::testdata(name), -1, "");
        app.reloadTable();
        ConvertSettings settings = app.convertWindow->convertSettings();
        settings.method = ConvertInternal;
        settings.convertOutput = folder.file("out");
        app.convertWindow->setConvertSettings(settings);
        app.convertWindow->playSound = [this](const std::string& name) { sounds.push_back(name); };
        connectPlayerBus(app);
    }
    // Drops the named connection that `call` opens, so the next test's `call` starts from a fresh
    // one.
    ~AppBusConvertTest() override { QDBusConnection::disconnectFromBus("client"); }

    // Calls the control interface from a second connection; the time the answer took.
    qint64 call(const QString& method, QDBusMessage* reply = nullptr) {
        // A second named connection sends the request through the session bus as an outside caller
        // would, rather than being handled inside the app's own connection.
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
        QDBusPendingCall pending = client.asyncCall(QDBusMessage::createMethodCall(
            PlayerBus::ServiceName, PlayerBus::ObjectPath, PlayerBus::ControlInterface, method));
        // The timer starts after the call has been sent and stops once the answer arrives or the
        // 6000 ms wait ends, so a result near 6000 means no answer came.
        QElapsedTimer timer;
        timer.start();
        waitFor([&] { return pending.isFinished(); }, 6000);
        if (reply) *reply = pending.reply();
        return timer.elapsed();
    }
    // True once the window stops converting within 60 s, false if it is still converting then.
    bool converted() {
        return waitFor([this] { return !app.convertWindow->isConverting(); }, 60000);
    }

    TempFolder folder;
    appsupport::StartedApp started;
    TarnoluxApp& app;
    std::vector<std::string> sounds;
};

// Row 1 must stay selected even though every record is converted; the internal method keeps the
// module's extension in the output name, so "ponylips.mod" becomes "ponylips.mod.wav", and one
// "Hero" sound marks the end of the whole run.
TEST_F(AppBusConvertTest, ConvertAllTracksWritesEveryRecordAndKeepsTheSelectedRow) {
    app.table->selectRow(1);
    QDBusMessage reply;
    call("ConvertAllTracks", &reply);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(app.table->selectedRows(), std::vector<int>{1});
    ASSERT_TRUE(converted());
    EXPECT_TRUE(fs::is_regular_file(folder.file("out/ponylips.mod.wav")));
    EXPECT_TRUE(fs::is_regular_file(folder.file("out/stereo.xm.wav")));
    EXPECT_EQ(sounds, std::vector<std::string>{"Hero"});
}

TEST_F(AppBusConvertTest, ConvertCurrentTrackConvertsTheSelectionWithoutHoldingUpTheBus) {
    // A stand-in for timidity that takes 20 s for "slow" files.
    const std::string program = appsupport::writeStubTimidity(folder);
    ConvertSettings settings = app.convertWindow->convertSettings();
    settings.method = ConvertWithTimidity;
    settings.convertPath = program;
    app.convertWindow->setConvertSettings(settings);

    // Only the selected row 0 is converted; with the timidity method the extension is replaced
    // ("ponylips.wav"), and stereo.xm gets no output.
    app.table->selectRow(0);
    call("ConvertCurrentTrack");
    ASSERT_TRUE(converted());
    EXPECT_TRUE(fs::is_regular_file(folder.file("out/ponylips.wav")));
    EXPECT_FALSE(fs::exists(folder.file("out/stereo.wav")));

    // A copy under the name "slow" takes 20 s to convert; added after the two fixture rows, it
    // becomes row 2.
    const std::string slow = folder.file("in/slow.mod");
    fs::create_directories(folder.file("in"));
    fs::copy_file(testsupport::testdata("modules/mod/ponylips.mod"), slow);
    app.player.addeintragtotable(slow, -1, "");
    app.reloadTable();
    app.table->selectRow(2);
    QDBusMessage reply;
    // Under 2000 ms although the conversion runs 20 s: the bus answer does not wait for the
    // conversion to end.
    EXPECT_LT(call("ConvertCurrentTrack", &reply), 2000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(app.convertWindow->isConverting());
    // A second command while the first runs is refused with a reason.
    call("ConvertAllTracks", &reply);
    EXPECT_EQ(reply.errorName(), PlayerBus::ScriptErrorName);
    EXPECT_EQ(reply.errorMessage(), "A conversion is already running");
    // Stopping the 20 s run lets the test end within the 5000 ms wait instead of leaving a
    // conversion running at teardown.
    app.convertWindow->stopConverting();
    ASSERT_TRUE(waitFor([this] { return !app.convertWindow->isConverting(); }, 5000));
}

} // namespace

int main(int argc, char** argv) {
    // Set before `QApplication` is built, so its windows need no display; the application must
    // exist before any test creates widgets.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
