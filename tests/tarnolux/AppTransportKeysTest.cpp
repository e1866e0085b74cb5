// Next and Previous by key in the running program (under dbus-run-session, offscreen): the keys
// come to the focused window as a user's do and act as the buttons and the desktop's media
// controls do, whichever of them came before.

#include "AppSupport.h"
#include "AppWindows.h"
#include "BusCalls.h"
#include "KeySupport.h"
#include "MainWindow.h"
#include "PlaylistTable.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarnolux;
using appsupport::waitFor;
namespace fs = std::filesystem;

TEST(AppTransportKeys, NextAndPreviousKeysMoveOnAsTheButtonsAndTheBusDo) {
    testsupport::TempFolder folder;
    std::vector<std::string> files;
    for (const char* name : {"mod/Monday.mod", "xm/openmpt_E90.xm", "mod/ponylips.mod"})
        files.push_back(fs::path(testsupport::testdata(std::string("modules/") + name)).lexically_normal());
    appsupport::StartedApp started(folder, files);
    TarnoluxApp& app = *started.app;
    connectPlayerBus(app);
    QMainWindow& playlist = *app.windows->playlistWindow;
    app.window->show();
    playlist.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&playlist));

    enum Command { NextKey, PrevKey, NextButton, PrevButton, BusNext, BusPrevious };
    const auto send = [&](QWidget& top, QWidget& focus, Command command) {
        const auto press = [&](Qt::Key key) {
            top.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
            focus.setFocus();
            keysupport::pressKey(top.windowHandle(), key, Qt::ControlModifier);
        };
        const auto click = [&](const char* button) {
            QTest::mouseClick(app.window->findChild<QPushButton*>(button), Qt::LeftButton);
        };
        const auto bus = [&](const char* method) {
            const QDBusMessage reply = bussupport::callPlayer("org.mpris.MediaPlayer2.Player", method, {});
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        };
        switch (command) {
        case NextKey:
            return press(Qt::Key_Right);
        case PrevKey:
            return press(Qt::Key_Left);
        case NextButton:
            return click("buttonnext");
        case PrevButton:
            return click("buttonprev");
        case BusNext:
            return bus("Next");
        case BusPrevious:
            return bus("Previous");
        }
    };
    const char* const names[] = {"Monday.mod", "openmpt_E90.xm", "ponylips.mod"};
    // Each command in turn with the list played round (Repeat Playlist): the row it goes to is
    // the one that plays, and the only one shown selected.
    const struct {
        Command command;
        int row;
    } steps[] = {{NextKey, 0},    {NextKey, 1},    {NextKey, 2}, {NextKey, 0}, {BusNext, 1}, {NextKey, 2},
                 {NextButton, 0}, {NextKey, 1},    {PrevKey, 0}, {PrevKey, 2}, {PrevKey, 1}, {BusPrevious, 0},
                 {PrevKey, 2},    {PrevButton, 1}, {PrevKey, 0}, {NextKey, 1}};
    const struct {
        const char* place;
        QWidget* top;
        QWidget* focus;
    } places[] = {{"the player window", app.window.get(), app.window.get()},
                  {"the playlist window's table", &playlist, app.table}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        // As opened: the last file plays, its row selected.
        app.transport.stop();
        app.transport.setLoopAll();
        app.selectRow(2);
        app.transport.play();
        ASSERT_TRUE(app.player.isactivemodFile());
        ASSERT_EQ(app.transport.currentPlayingObj, names[2]);
        for (size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            send(*p.top, *p.focus, steps[i].command);
            ASSERT_TRUE(
                waitFor([&] { return app.transport.currentPlayingObj == names[steps[i].row]; }, 10000))
                << "plays " << app.transport.currentPlayingObj;
            EXPECT_TRUE(app.player.isactivemodFile());
            EXPECT_EQ(app.table->selectedRows(), std::vector<int>{steps[i].row});
        }
    }
    QDBusConnection::disconnectFromBus("client");
}
