// Clicks during an add, on a real X server: they come through the window system's queue as a
// user's clicks do, and take effect while the add is still reading its files.

#include "AppWindows.h"
#include "MainWindow.h"
#include "PlayerSupport.h"
#include "PlaylistTable.h"
#include "TarnoluxApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>

using testsupport::TempFolder;

namespace {

// Presses and releases the left button over a point of a widget by sending the button events
// to its window through the X server.
class XPointer {
  public:
    void click(QWidget* target, QPoint at, int clicks = 1) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr) << "not on X11";
        xcb_connection_t* connection = x11->connection();
        QWidget* top = target->window();
        const QPoint local = target->mapTo(top, at), global = target->mapToGlobal(at);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        stamp += 1000; // apart from the clicks before
        for (int i = 0; i < clicks; ++i)
            for (const bool press : {true, false}) {
                xcb_button_press_event_t event{};
                event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
                event.detail = 1;
                event.time = stamp += 20;
                event.root = root;
                event.event = xcb_window_t(top->winId());
                event.child = XCB_NONE;
                event.root_x = int16_t(global.x());
                event.root_y = int16_t(global.y());
                event.event_x = int16_t(local.x());
                event.event_y = int16_t(local.y());
                event.state = press ? 0 : XCB_BUTTON_MASK_1;
                event.same_screen = 1;
                // No mask: the event goes to the window's own client, this program.
                xcb_send_event(connection, 0, event.event, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&event));
            }
        xcb_flush(connection);
    }

  private:
    xcb_timestamp_t stamp = 100000;
};

class AppInputTest : public ::testing::Test {
  protected:
    AppInputTest() {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        ::setenv("TARNOLUX_READER_FAULTS", "1", 1);
        playersupport::useDummySound();
    }
    ~AppInputTest() override { ::unsetenv("TARNOLUX_READER_FAULTS"); }

    std::unique_ptr<tarnolux::TarnoluxApp> start() {
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        options.player.readerProgram = READER_PROGRAM;
        auto app = std::make_unique<tarnolux::TarnoluxApp>(options);
        app->player.showError = [](const std::string&) {};
        EXPECT_TRUE(app->awakeFromNib());
        app->applicationDidFinishLaunching();
        return app;
    }
    std::string module(const std::string& shared, const std::string& name) const {
        return folder.write("music/" + name,
                            testsupport::readAll(testsupport::testdata("modules/" + shared)));
    }

    TempFolder folder;
};

} // namespace

// A user selects a track and starts a long job: adding a folder, or moving the library into a new
// music folder. While the add reads a slow file, or between two files of the move, the user
// clicks Play, double-clicks another row and clicks Stop: each takes effect before the job goes on.
TEST_F(AppInputTest, ClicksDuringAnAddOrAMoveTakeEffectWhileItRuns) {
    using tarnolux::TarnoluxApp;
    // The add's first file holds the reader until its time limit; the second is a module.
    folder.write("music/adding/a-slow.mod", {'R', 'E', 'A', 'D', 'E', 'R', '-', 'H', 'A', 'N', 'G'});
    module("s3m/stereo.s3m", "adding/b.s3m");
    std::filesystem::create_directories(folder.file("moved"));
    const struct {
        const char* work;
        // The job's wait that the clicks come in.
        std::function<std::function<bool()>&(TarnoluxApp&)> wait;
        std::function<void(TarnoluxApp&)> run;
        std::vector<std::string> library; // after the job
    } works[] = {{"an add", [](TarnoluxApp & app) -> auto& {return app.player.reader.whileWaiting;
}
, [&](TarnoluxApp& app) { app.player.loadlistFromFolder(folder.file("music/adding")); }, {
    "a.mod", "b.xm", "b.s3m"
}
}
, {"a music-folder move", [](TarnoluxApp& app) -> auto& {return app.player.betweenFiles;
}
, [&](TarnoluxApp& app) { app.player.moveFilesToNewPlace(folder.file("moved"), "", true); }, {
    "a.mod", "b.xm"
}
}
,
}
;
for (const auto& w : works) {
    SCOPED_TRACE(w.work);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", folder.file(std::string("config-") + w.work).c_str(), 1);
    auto app = start();
    app->player.loadfiles({module("mod/ponylips.mod", "a.mod"), module("xm/stereo.xm", "b.xm")});
    QMainWindow* playlist = app->windows->playlistWindow;
    app->window->move(40, 40);
    playlist->move(40, 400);
    app->window->show();
    playlist->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(playlist));
    app->reloadTable();
    app->selectRow(0);
    app->player.reader.timeLimit = std::chrono::seconds(8);

    XPointer pointer;
    const auto rowCentre = [&](int row) {
        return app->table->visualRect(app->table->playlistModel()->index(row, 1)).center();
    };
    const auto playing = [&](const char* name) {
        return app->player.isactivemodFile() && app->transport.currentPlayingObj == name;
    };
    const struct {
        const char* input;
        std::function<void()> send;
        std::function<bool()> done;
    } inputs[] = {
        {"the Play button", [&] { pointer.click(app->window->buttonplay, QPoint(8, 8)); },
         [&] { return playing("a.mod"); }},
        {"a double-click on the second row", [&] { pointer.click(app->table->viewport(), rowCentre(1), 2); },
         [&] { return playing("b.xm"); }},
        {"the Stop button",
         [&] {
             // Something plays to be stopped, whatever the clicks before did.
             if (!app->player.isactivemodFile()) app->transport.play();
             ASSERT_TRUE(app->player.isactivemodFile());
             pointer.click(app->window->findChild<QPushButton*>("buttonstop"), QPoint(8, 8));
         },
         [&] { return !app->player.isactivemodFile(); }},
    };
    std::vector<std::string> taken;
    bool inside = false, sent = false;
    std::function<bool()>& wait = w.wait(*app);
    const std::function<bool()> waited = wait;
    wait = [&] {
        // Files tried before they play are read by the same reader.
        if (inside || sent) return waited();
        inside = sent = true;
        for (const auto& i : inputs) {
            i.send();
            QElapsedTimer timer;
            timer.start();
            while (!i.done() && timer.elapsed() < 20000) {
                waited();
                QThread::msleep(2);
            }
            if (i.done()) taken.push_back(i.input);
        }
        inside = false;
        return waited();
    };
    w.run(*app);
    wait = waited;
    EXPECT_TRUE(sent) << "the job did not wait";
    EXPECT_EQ(taken, (std::vector<std::string>{"the Play button", "a double-click on the second row",
                                               "the Stop button"}));
    // The job itself went on as before.
    std::vector<std::string> library;
    for (const auto& r : app->player.main_record) library.push_back(r.tbcol1);
    EXPECT_EQ(library, w.library);
    app->applicationWillTerminate();
}
}

// Where a top-level window stands among the screen's windows, from the bottom; -1 when it is not
// there.
int stackingIndex(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return -1;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree) return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int index = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (children[i] == xcb_window_t(window->winId())) index = i;
    std::free(tree);
    return index;
}

// The user went to the library window, which came over the open error box; another error comes
// and the box grows: it comes over the library window again, its button not left under it.
TEST_F(AppInputTest, AnErrorBoxThatGrowsComesOverTheLibraryWindow) {
    auto app = start();
    app->player.showError = [&app](const std::string& text) { app->showErrorText(text); };
    app->window->show();
    QMainWindow* library = app->windows->playlistWindow;
    ASSERT_NE(library, nullptr);
    library->show();
    const std::string error = "Could not play the file \"/music/crash.mod\": the MilkyPlay library crashed "
                              "(Floating point exception) while playing it";
    app->player.showError(error);
    auto* box = app->window->findChild<QMessageBox*>("errorReport");
    ASSERT_NE(box, nullptr);
    const auto settled = [] {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settled();
    library->move(box->frameGeometry().topLeft() + QPoint(0, box->height() / 2));
    library->raise();
    library->activateWindow();
    settled();
    ASSERT_GT(stackingIndex(library), stackingIndex(box)) << "the library window is over the box";
    app->player.showError(error + " earlier in this run; the file is not given to that library again "
                                  "until Tarnolux restarts or the file changes");
    settled();
    EXPECT_GT(stackingIndex(box), stackingIndex(library));
    EXPECT_TRUE(box->isVisible());
    app->applicationWillTerminate();
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
