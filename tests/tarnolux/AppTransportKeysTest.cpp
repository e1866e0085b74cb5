// Next and Previous by key in the running program (under dbus-run-session, offscreen): the keys
// come to the focused window as a user's do and act as the buttons and the desktop's media
// controls do, whichever of them came before and whether a row is selected or not.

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

namespace {

enum Command { NextKey, PrevKey, NextButton, PrevButton, BusNext, BusPrevious };

const char* const names[] = {"Monday.mod", "openmpt_E90.xm", "ponylips.mod"};

// The program with the three files above open, both windows shown, and its bus object up.
struct ThreeFilesApp {
    ThreeFilesApp() : started(folder, files()), app(*started.app), playlist(*app.windows->playlistWindow) {
        connectPlayerBus(app);
        app.window->show();
        playlist.show();
    }
    ~ThreeFilesApp() { QDBusConnection::disconnectFromBus("client"); }

    static std::vector<std::string> files() {
        std::vector<std::string> paths;
        for (const char* name : {"mod/Monday.mod", "xm/openmpt_E90.xm", "mod/ponylips.mod"})
            paths.push_back(
                fs::path(testsupport::testdata(std::string("modules/") + name)).lexically_normal());
        return paths;
    }

    // Keys go to the focus widget of the active window, as a user's do.
    void send(QWidget& top, QWidget& focus, Command command) {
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
    }

    // The row plays from its start, selected alone, under that play action.
    void playRow(int row, void (Transport::*playAction)()) {
        app.transport.stop();
        (app.transport.*playAction)();
        app.selectRow(row);
        app.transport.play();
        ASSERT_TRUE(app.player.isactivemodFile());
        ASSERT_EQ(app.transport.currentPlayingObj, names[row]);
    }

    testsupport::TempFolder folder;
    appsupport::StartedApp started;
    TarnoluxApp& app;
    QMainWindow& playlist;
};

} // namespace

TEST(AppTransportKeys, NextAndPreviousKeysMoveOnAsTheButtonsAndTheBusDo) {
    ThreeFilesApp shown;
    TarnoluxApp& app = shown.app;
    QMainWindow& playlist = shown.playlist;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&playlist));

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
        ASSERT_NO_FATAL_FAILURE(shown.playRow(2, &Transport::setLoopAll));
        for (size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            ASSERT_NO_FATAL_FAILURE(shown.send(*p.top, *p.focus, steps[i].command));
            ASSERT_TRUE(
                waitFor([&] { return app.transport.currentPlayingObj == names[steps[i].row]; }, 10000))
                << "plays " << app.transport.currentPlayingObj;
            EXPECT_TRUE(app.player.isactivemodFile());
            EXPECT_EQ(app.table->selectedRows(), std::vector<int>{steps[i].row});
        }
    }
}

TEST(AppTransportKeys, WithNoRowSelectedNextAndPreviousGoOnFromTheSongThatPlays) {
    ThreeFilesApp shown;
    TarnoluxApp& app = shown.app;
    QMainWindow& playlist = shown.playlist;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&playlist));

    // A click below the rows leaves none selected; the table's current row stays where it was
    // until the table is loaded again, which leaves it none. Either way the key and the button go
    // on from the row that plays, as the play action says.
    const struct {
        const char* playAction;
        void (Transport::*set)();
        int playing;
        bool next;
        bool reloaded;
        int row;
    } cases[] = {
        {"Repeat Playlist", &Transport::setLoopAll, 0, true, false, 1},
        {"Repeat Playlist", &Transport::setLoopAll, 2, true, true, 0},
        {"Repeat Playlist", &Transport::setLoopAll, 1, false, false, 0},
        {"Repeat Playlist", &Transport::setLoopAll, 0, false, true, 2},
        {"Play Once", &Transport::setNothing, 0, true, true, 1},
        {"Play Once", &Transport::setNothing, 2, false, false, 1},
        {"Repeat Track", &Transport::setLoopOne, 1, true, false, 2},
        {"Repeat Track", &Transport::setLoopOne, 1, false, true, 0},
    };
    for (const auto& c : cases) {
        for (const Command command :
             c.next ? std::vector{NextKey, NextButton} : std::vector{PrevKey, PrevButton}) {
            SCOPED_TRACE(std::string(c.playAction) + ": " + names[c.playing] + " plays, " +
                         (command == NextKey      ? "Ctrl+Right"
                          : command == PrevKey    ? "Ctrl+Left"
                          : command == NextButton ? "the Next button"
                                                  : "the Previous button") +
                         (c.reloaded ? ", the table loaded again" : ""));
            ASSERT_NO_FATAL_FAILURE(shown.playRow(c.playing, c.set));
            playlist.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&playlist));
            const int below = app.table->rowViewportPosition(2) + app.table->rowHeight(2) + 10;
            ASSERT_LT(below, app.table->viewport()->height());
            QTest::mouseClick(app.table->viewport(), Qt::LeftButton, {}, QPoint(40, below));
            if (c.reloaded) app.reloadTable();
            ASSERT_EQ(app.table->selectedRow(), -1);
            ASSERT_EQ(app.table->currentIndex().isValid(), !c.reloaded);
            ASSERT_NO_FATAL_FAILURE(shown.send(playlist, *app.table, command));
            ASSERT_TRUE(waitFor([&] { return app.transport.currentPlayingObj == names[c.row]; }, 10000))
                << "plays " << app.transport.currentPlayingObj;
            EXPECT_TRUE(app.player.isactivemodFile());
            EXPECT_EQ(app.table->selectedRows(), std::vector<int>{c.row});
        }
    }
}
