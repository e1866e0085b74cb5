// OpenUri from the desktop's media controls in the running program (under dbus-run-session): a
// file address is opened as the files the desktop opens are; an address that is not taken is
// answered with an error, and only the schemes that work are offered.

#include "AppSupport.h"
#include "BusCalls.h"
#include "CrashingModules.h"
#include "FileUrls.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarnolux;
using appsupport::waitFor;
using bussupport::callPlayer;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";

int leftOutReports() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "leftOutReport" && widget->isVisible()) ++shown;
    return shown;
}

// Plays with that back end alone, on the bus; what it plays is vetted in a reader process first.
void playWithBackEnd(TarnoluxApp& app, const char* name) {
    app.player.reader.program = READER_PROGRAM;
    app.player.checkautolib = false;
    app.player.selectLibFromMenu(name);
    connectPlayerBus(app);
}

QMessageBox* leftOutReport() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "leftOutReport" && widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

} // namespace

TEST(AppBusOpenUri, AFileAddressIsOpenedAndWhatIsNotTakenIsAnError) {
    TempFolder folder;
    const std::string known =
        fs::path(testsupport::testdata("modules/mod/ponylips.mod")).lexically_normal().string();
    const std::string fresh = folder.write(
        "tunes/new tune \xE9.mod", testsupport::readAll(testsupport::testdata("modules/xm/stereo.xm")));
    const std::string notes = folder.write("tunes/notes.txt", {'n', 'o'});
    // Random bytes under a module's name: no library plays it.
    std::vector<uint8_t> noise(3000);
    uint32_t state = 58;
    for (uint8_t& byte : noise) byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    const std::string junk = folder.write("tunes/junk.mod", noise);
    const std::string tfmx =
        fs::path(testsupport::testdata("tfmx/mdat.Turrican2_world_1")).lexically_normal().string();
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    // Whether a library plays a file is asked where a damaged file can do no harm, as the program does.
    app.player.reader.program = READER_PROGRAM;
    app.player.addeintragtotable(known, -1, "");
    connectPlayerBus(app);

    const QDBusMessage schemes = callPlayer("org.freedesktop.DBus.Properties", "Get",
                                            {"org.mpris.MediaPlayer2", "SupportedUriSchemes"});
    EXPECT_EQ(schemes.arguments().value(0).value<QDBusVariant>().variant().toStringList(),
              QStringList{"file"});

    const QString localhost = "file://localhost" + fileUrl(known).path(QUrl::FullyEncoded);
    const struct {
        QString uri;
        std::string plays; // the file it plays; empty: the call is refused
        std::string errorName;
        bool reported; // the add's report tells of the file, with the error's reason
    } cases[] = {
        {fileUrl(fresh).toString(QUrl::FullyEncoded), "new tune \xE9.mod", {}, false},
        {localhost, "ponylips.mod", {}, false},
        {fileUrl(tfmx).toString(QUrl::FullyEncoded), "mdat.Turrican2_world_1", {}, false}, // our own replay
        {fileUrl(notes).toString(QUrl::FullyEncoded), "", "org.freedesktop.DBus.Error.Failed", true},
        {fileUrl(junk).toString(QUrl::FullyEncoded), "", "org.freedesktop.DBus.Error.Failed", true},
        {fileUrl(folder.file("tunes/gone.mod")).toString(QUrl::FullyEncoded), "",
         "org.freedesktop.DBus.Error.FileNotFound", false},
        {"trn://example.org/song.mod", "", "org.freedesktop.DBus.Error.NotSupported", false},
        {"http://example.org/song.mod", "", "org.freedesktop.DBus.Error.NotSupported", false},
        {"file://elsewhere/song.mod", "", "org.freedesktop.DBus.Error.NotSupported", false},
        {"not an address", "", "org.freedesktop.DBus.Error.NotSupported", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        app.transport.stop();
        const size_t before = app.player.main_record.size();
        const QDBusMessage reply = callPlayer(PlayerInterface, "OpenUri", {c.uri});
        if (c.plays.empty()) {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName().toStdString(), c.errorName) << reply.errorMessage().toStdString();
            EXPECT_EQ(app.player.main_record.size(), before);
            EXPECT_FALSE(app.player.isactivemodFile());
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            EXPECT_TRUE(app.player.isactivemodFile());
            EXPECT_EQ(app.transport.currentPlayingObj, c.plays);
        }
        EXPECT_EQ(leftOutReports(), c.reported ? 1 : 0);
        if (QMessageBox* report = leftOutReport()) {
            EXPECT_EQ(report->text(), "1 file was not added:");
            // The report and the answer give the same reason.
            const QString reason = reply.errorMessage().section(": ", 1);
            EXPECT_TRUE(report->informativeText().contains(": " + reason + "\n")) << reason.toStdString();
            report->close();
            QApplication::processEvents();
        }
    }
    EXPECT_EQ(appsupport::fileNames(app.player.main_record),
              (appsupport::Names{"ponylips.mod", "new tune \xE9.mod", "mdat.Turrican2_world_1"}));
    QDBusConnection::disconnectFromBus("client");
}

// A file its library crashed on while playing it is refused to that library for the run: opened
// again it does not play, OpenUri answers with the reason, its alert says so, and it is never
// counted as played.
TEST(AppBusOpenUri, AFileRefusedForTheRunIsAnError) {
    TempFolder folder;
    const std::string bytes = crashingmodules::moduleThatCrashesLibxmpWhilePlaying();
    const std::string crash = folder.write("crash.mod", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    playWithBackEnd(app, "MilkyPlay");
    const QString uri = fileUrl(crash).toString(QUrl::FullyEncoded);
    const auto errorText = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "errorReport" && widget->isVisible())
                return qobject_cast<QMessageBox*>(widget)->text().toStdString();
        return std::string();
    };

    const QDBusMessage first = callPlayer(PlayerInterface, "OpenUri", {uri});
    EXPECT_EQ(first.type(), QDBusMessage::ReplyMessage) << first.errorMessage().toStdString();
    ASSERT_TRUE(waitFor([&] { return errorText().find("crashed") != std::string::npos; }, 20000));

    const QDBusMessage again = callPlayer(PlayerInterface, "OpenUri", {uri});
    ASSERT_EQ(again.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(again.errorName().toStdString(), "org.freedesktop.DBus.Error.Failed");
    EXPECT_TRUE(
        again.errorMessage().startsWith("crash.mod: the MilkyPlay library crashed (Segmentation fault) "
                                        "while playing it earlier in this run"))
        << again.errorMessage().toStdString();
    EXPECT_NE(errorText().find("earlier in this run"), std::string::npos) << errorText();
    waitFor([] { return false; }, 1500); // ticks of the player: nothing of it is counted
    EXPECT_FALSE(app.player.isactivemodFile());
    ASSERT_EQ(app.player.main_record.size(), 1u);
    EXPECT_EQ(app.player.main_record[0].tbcol4, "0");
    EXPECT_FALSE(app.player.main_record[0].tbcol6.has_value());
    QDBusConnection::disconnectFromBus("client");
}

// A long TFMX song (its first song runs 7:09, found by rendering it through) starts as soon as a
// load does: the start is answered before its length is known, and the length follows when it is,
// to the media controls and the player window alike.
TEST(AppBusOpenUri, ALongTfmxSongStartsAtOnceAndItsLengthFollows) {
    TempFolder folder;
    const std::string song =
        fs::path(testsupport::testdata("tfmx/mdat.Turrican2_intro_and_title")).lexically_normal().string();
    appsupport::StartedApp started(folder);
    TarnoluxApp& app = *started.app;
    playWithBackEnd(app, "TFMX");
    QElapsedTimer call;
    call.start();
    const QDBusMessage reply =
        callPlayer(PlayerInterface, "OpenUri", {fileUrl(song).toString(QUrl::FullyEncoded)});
    const qint64 answered = call.elapsed();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_LT(answered, 2000) << "the start waited for the song's length";
    EXPECT_TRUE(app.player.isactivemodFile());
    EXPECT_EQ(app.player.activeLIB, TFMXLib);
    const auto shownLength = [] {
        const QDBusMessage got =
            callPlayer("org.freedesktop.DBus.Properties", "Get", {PlayerInterface, "Metadata"});
        const auto shown = qdbus_cast<QVariantMap>(
            got.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>());
        return shown.value("mpris:length").toLongLong();
    };
    EXPECT_TRUE(waitFor([&] { return shownLength() == 429000000; }, 20000)) << shownLength();
    EXPECT_EQ(app.player.modfileInfo.TotalTime, 429);
    EXPECT_EQ(app.player.positionMax, 429);
    EXPECT_TRUE(
        waitFor([&] { return app.transport.view.statusLine.find("/429 ") != std::string::npos; }, 3000))
        << app.transport.view.statusLine;
    QDBusConnection::disconnectFromBus("client");
}
