// Adding files in the running program: a file that crashes or hangs the reader is left out and
// reported once when the add ends, the window keeps painting meanwhile, the subfolder setting is
// followed, and damaged settings are reported with the place of their copy.

#include "PlayerSupport.h"
#include "PlaylistStore.h"
#include "TRWPrefWindow.h"
#include "AppWindows.h"
#include "InformationWindow.h"
#include "KeySupport.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "TRNStatusLine.h"
#include "TarnoluxApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

using tarnolux::TarnoluxApp;
using testsupport::TempFolder;

namespace {

class AppAddingTest : public ::testing::Test {
  protected:
    AppAddingTest() {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        ::setenv("TARNOLUX_READER_FAULTS", "1", 1);
        playersupport::useDummySound();
    }
    ~AppAddingTest() override { ::unsetenv("TARNOLUX_READER_FAULTS"); }

    std::unique_ptr<TarnoluxApp> start(std::function<bool()> stop = {}) {
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        options.player.readerProgram = READER_PROGRAM;
        options.stopRequested = std::move(stop);
        auto app = std::make_unique<TarnoluxApp>(options);
        app->player.reader.timeLimit = std::chrono::milliseconds(3000);
        app->player.showError = [this](const std::string& text) { errors.push_back(text); };
        EXPECT_TRUE(app->awakeFromNib());
        app->applicationDidFinishLaunching();
        return app;
    }
    std::string write(const std::string& name, const std::string& text) const {
        return folder.write("music/" + name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string module(const std::string& shared, const std::string& name) const {
        return folder.write("music/" + name,
                            testsupport::readAll(testsupport::testdata("modules/" + shared)));
    }
    static QMessageBox* box(const char* name) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<QMessageBox*>(widget);
        return nullptr;
    }
    static int reports(const char* name) {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible()) ++shown;
        return shown;
    }
    static std::vector<std::string> names(const std::vector<tarnolux::TrackRecord>& records) {
        std::vector<std::string> result;
        for (const auto& r : records) result.push_back(r.tbcol1);
        return result;
    }
    static bool waitFor(const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    TempFolder folder;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(AppAddingTest, FilesThatCrashOrHangTheReaderAreLeftOutAndReportedOnceAtTheEnd) {
    auto app = start();
    module("mod/ponylips.mod", "a.mod");
    const std::string crash = write("b.med", "READER-CRASH");
    const std::string hang = write("c.mod", "READER-HANG");
    module("xm/stereo.xm", "d.xm");
    // The window's timers keep running while the reader works on a file.
    int ticks = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        ++ticks;
        EXPECT_EQ(box("leftOutReport"), nullptr) << "reported before the add ended";
    });
    painter.start(50);
    app->openFiles({folder.file("music/a.mod"), crash, hang, folder.file("music/d.xm")});
    painter.stop();
    EXPECT_GT(ticks, 10);
    EXPECT_EQ(names(app->player.main_record), (std::vector<std::string>{"a.mod", "d.xm"}));
    ASSERT_TRUE(waitFor([] { return box("leftOutReport") != nullptr; }, 3000));
    QMessageBox* report = box("leftOutReport");
    EXPECT_EQ(report->text(), "2 files were not added:");
    EXPECT_TRUE(report->informativeText().contains("b.med: the module library crashed on it"));
    EXPECT_TRUE(report->informativeText().contains("c.mod: reading it took longer than 3 s"));
    EXPECT_EQ(report->windowModality(), Qt::NonModal);
    report->close();
    EXPECT_FALSE(waitFor([] { return box("leftOutReport") != nullptr; }, 300)) << "reported twice";
    EXPECT_TRUE(errors.empty());
    // The last good file of the add plays.
    EXPECT_TRUE(app->player.isactivemodFile());
    app->applicationWillTerminate();
}

// A folder add whose unpacking of a broken archive lets the event loop run between files that the
// reader crashes on: one report when the add ends, with every file it left out. A hand-over of a
// pipe by an archive's name is reported when its own add ends.
TEST_F(AppAddingTest, OneAddGivesOneReportWhenItEnds) {
    auto app = start();
    write("a-crash.med", "READER-CRASH");
    write("b-broken.lha", std::string(4096, 'x'));
    module("mod/ponylips.mod", "c.mod");
    write("d-crash.med", "READER-CRASH");
    // The unpacker takes its time, as with a large archive, and the window keeps painting meanwhile.
    const auto unpack = app->player.unpackArchive;
    app->player.unpackArchive = [&](const std::string& path) {
        const auto unpacked = unpack(path);
        QElapsedTimer unpacking;
        unpacking.start();
        while (unpacking.elapsed() < 300) app->keepResponding();
        return unpacked;
    };
    int ticks = 0, shownDuringTheAdd = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        ++ticks;
        shownDuringTheAdd += reports("leftOutReport");
    });
    painter.start(20);
    app->player.loadlistFromFolder(folder.file("music"));
    painter.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(shownDuringTheAdd, 0) << "reported before the add ended";
    EXPECT_EQ(names(app->player.main_record), std::vector<std::string>{"c.mod"});
    ASSERT_EQ(reports("leftOutReport"), 1);
    QMessageBox* report = box("leftOutReport");
    EXPECT_EQ(report->text(), "3 files were not added:");
    for (const char* line :
         {"a-crash.med: the module library crashed on it", "b-broken.lha: Found no module in the archive",
          "d-crash.med: the module library crashed on it"})
        EXPECT_TRUE(report->informativeText().contains(line)) << line;
    report->close();
    QApplication::processEvents();

    // Files chosen one at a time, each crashing the reader: each add tells of its own file, at once.
    for (const char* name : {"e-crash.med", "f-crash.med"}) {
        app->player.loadfiles({write(name, "READER-CRASH")});
        ASSERT_EQ(reports("leftOutReport"), 1) << name;
        EXPECT_EQ(box("leftOutReport")->text(), "1 file was not added:");
        EXPECT_TRUE(box("leftOutReport")
                        ->informativeText()
                        .startsWith(QString(name) + ": the module library crashed"));
        box("leftOutReport")->close();
        QApplication::processEvents();
    }

    // Pipes by an archive's or a module's name: told at once, not after the reader's time limit.
    const std::string pipe = folder.file("pipe.zip");
    const std::string modulePipe = folder.file("pipe.mod");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(modulePipe.c_str(), 0600), 0);
    app->player.reader.timeLimit = std::chrono::seconds(60);
    app->openFiles({pipe, modulePipe});
    ASSERT_EQ(reports("leftOutReport"), 1);
    EXPECT_EQ(box("leftOutReport")->text(), "2 files were not added:");
    EXPECT_TRUE(
        box("leftOutReport")->informativeText().contains("pipe.zip: The archive is not a regular file"));
    EXPECT_TRUE(box("leftOutReport")->informativeText().contains("pipe.mod: The file is not a regular file"));
    box("leftOutReport")->close();
    app->applicationWillTerminate();
}

// While a list plays through, a track that cannot play is reported without holding anything up:
// the add that runs meanwhile goes on, and playback goes on with the track after it. The message
// says what failed for the file's own format.
TEST_F(AppAddingTest, APlaybackErrorNeitherHoldsAnAddNorEndsPlayback) {
    auto app = start();
    app->player.showError = [&](const std::string& text) {
        errors.push_back(text);
        app->showErrorText(text);
    };
    std::vector<uint8_t> cut = testsupport::readAll(testsupport::testdata("modules/669/sonic_boom.669"));
    cut.resize(600);
    const std::string broken = folder.write("list/broken.669", cut);
    const std::string first = folder.write(
        "list/first.mod", testsupport::readAll(testsupport::testdata("modules/mod/ponylips.mod")));
    const std::string after =
        folder.write("list/next.xm", testsupport::readAll(testsupport::testdata("modules/xm/stereo.xm")));
    app->player.record.clear();
    for (const std::string& path : {first, broken, after}) {
        tarnolux::TrackRecord r;
        r.tbcol1 = std::filesystem::path(path).filename().string();
        r.tbcol3 = folder.file("list");
        app->player.record.push_back(r);
    }
    app->reloadTable();
    app->selectRow(0);

    // A modal box would hold the add below until someone closed it.
    bool blocked = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            blocked = true;
            modal->close();
        }
    });
    closer.start(200);
    module("mod/fairli.mod", "adding/a.mod");
    module("xm/stereo.xm", "adding/b.xm");
    bool ticked = false;
    app->player.reader.whileWaiting = [&] {
        if (!ticked) {
            ticked = true;
            // The first track ended by itself while the add reads its first file.
            QTimer::singleShot(0, [&] {
                app->transport.stopplay = false;
                app->transport.checkplayer();
            });
        }
        return app->keepResponding();
    };
    QElapsedTimer timer;
    timer.start();
    app->player.loadlistFromFolder(folder.file("music/adding"));
    closer.stop();
    EXPECT_FALSE(blocked);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(ticked);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(broken), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find("TFMX"), std::string::npos) << errors[0];
    QMessageBox* told = box("errorReport");
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->windowModality(), Qt::NonModal);
    // The next tick goes on with the track after the broken one.
    app->transport.checkplayer();
    EXPECT_TRUE(app->player.isactivemodFile());
    EXPECT_EQ(app->transport.currentPlayingObj, "next.xm");
    told->close();
    app->applicationWillTerminate();
}

// A move into the music folder that leaves files where they were tells so once, at its end.
TEST_F(AppAddingTest, AMoveThatLeavesFilesBehindSaysSoOnceAtItsEnd) {
    auto app = start();
    module("mod/ponylips.mod", "a.mod");
    module("xm/stereo.xm", "b.xm");
    module("mod/fairli.mod", "new/a.mod"); // another file of that name is there
    app->player.loadfiles({folder.file("music/a.mod"), folder.file("music/b.xm")});
    ASSERT_EQ(app->player.main_record.size(), 2u);
    app->player.moveFilesToNewPlace(folder.file("music/new"), "", true);
    ASSERT_EQ(reports("notMovedReport"), 1);
    QMessageBox* report = box("notMovedReport");
    EXPECT_EQ(report->text(), "1 file was not moved:");
    EXPECT_TRUE(report->informativeText().contains("a.mod: another file of that name is there"));
    EXPECT_EQ(report->windowModality(), Qt::NonModal);
    report->close();
    app->applicationWillTerminate();
}

TEST_F(AppAddingTest, AStopRequestEndsARunningAddAndTheRecordsSoFarAreSaved) {
    bool stop = false;
    auto app = start([&] { return stop; });
    app->player.reader.timeLimit = std::chrono::seconds(60);
    module("mod/ponylips.mod", "a.mod");
    write("b.med", "READER-CRASH");
    write("c.mod", "READER-HANG");
    module("xm/stereo.xm", "d.xm");
    // Stopped while the reader hangs on the third file.
    app->player.reader.whileWaiting = [&] {
        if (app->player.main_record.size() == 1 && !app->player.leftOut.empty())
            QTimer::singleShot(300, [&] { stop = true; });
        return app->keepResponding();
    };
    QElapsedTimer timer;
    timer.start();
    // What was left out before the end goes to the error output, not into a box.
    testing::internal::CaptureStderr();
    app->player.loadlistFromFolder(folder.file("music"));
    EXPECT_LT(timer.elapsed(), 20000); // not the 60 s limit
    app->applicationWillTerminate();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("b.med: the module library crashed on it"), std::string::npos) << told;
    EXPECT_EQ(box("leftOutReport"), nullptr);
    const mac::UserDefaults saved(mac::UserDefaults::standardPath());
    EXPECT_EQ(names(tarnolux::loadPlaylist(saved, tarnolux::MainLibraryName)),
              std::vector<std::string>{"a.mod"});
}

TEST_F(AppAddingTest, SubfoldersAreAddedAsTheSettingSays) {
    module("mod/ponylips.mod", "top.mod");
    module("xm/stereo.xm", "below/inner.xm");
    for (bool subfolders : {false, true}) {
        SCOPED_TRACE(subfolders);
        {
            mac::UserDefaults defaults(mac::UserDefaults::standardPath());
            defaults.setInteger("id", 1);
            defaults.setBool("Subdirs", subfolders);
            defaults.synchronize();
        }
        auto app = start();
        EXPECT_EQ(app->player.subdir, subfolders);
        app->player.clearlist();
        app->player.loadlistFromFolder(folder.file("music"));
        EXPECT_EQ(app->player.record.size(), subfolders ? 2u : 1u);
        // The preference box takes effect at once.
        auto* box = app->windows->prefWindow->findChild<QCheckBox*>("subdir");
        ASSERT_NE(box, nullptr);
        box->setChecked(!subfolders);
        EXPECT_EQ(app->player.subdir, !subfolders);
        box->setChecked(subfolders);
        app->applicationWillTerminate();
    }
}

TEST_F(AppAddingTest, DamagedSettingsAreReportedWithThePlaceOfTheirCopy) {
    const std::string path = folder.file("config/tarnolux/tarnolux.plist");
    folder.write("config/tarnolux/tarnolux.plist", {'<', 'p', 'l', 'i', 's', 't', '>', 'x'});
    auto app = start();
    QMessageBox* told = box("damagedSettings");
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->text().contains(QString::fromStdString(path + ".damaged")));
    EXPECT_EQ(testsupport::readAll(path + ".damaged").size(), 8u);
    told->close();
    app->applicationWillTerminate();
}

// What the user names himself (the command line, a later start, the file panel) and is not added
// is reported with the reason, in the one report of that add; a module beside it is added. A
// folder walk passes over files of other kinds without a word.
TEST_F(AppAddingTest, NamedFilesThatAreNotAddedAreReportedWithTheReason) {
    auto app = start();
    const std::string music = folder.file("music");
    const std::string notes = write("notes.txt", "not a module");
    const std::string renamed = module("okt/OKT.Yes-PartII.okt", "OKT.Yes-PartII"); // not .okt
    const std::string hidden = module("mod/Monday.mod", ".hidden.mod");
    const std::string wanted = module("mod/ponylips.mod", "a.mod");
    const std::string missing = folder.file("music/gone.mod");
    const std::string list = folder.file("gone.m3u");
    const struct {
        const char* how;
        std::function<void(const std::vector<std::string>&)> add;
    } ways[] = {
        {"opened by the system", [&](const std::vector<std::string>& files) { app->openFiles(files); }},
        {"chosen in the Add Files panel", [&](const auto& files) { app->player.loadfiles(files); }},
        {"chosen when playing an empty list",
         [&](const std::vector<std::string>& files) {
             app->chooseFiles = [files] { return files; };
             app->loadlist();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        app->player.clearlist();
        way.add({music, notes, renamed, hidden, missing, wanted});
        EXPECT_EQ(names(app->player.record), std::vector<std::string>{"a.mod"});
        ASSERT_EQ(reports("leftOutReport"), 1);
        QMessageBox* report = box("leftOutReport");
        EXPECT_EQ(report->text(), "5 files were not added:");
        for (const std::string& line :
             {"music: a folder: add it with Add Folder or drop it\n    " + music,
              "notes.txt: not a known module type\n    " + notes,
              "OKT.Yes-PartII: not a known module type\n    " + renamed,
              ".hidden.mod: a hidden file (its name starts with a dot)\n    " + hidden,
              "gone.mod: it does not exist\n    " + missing})
            EXPECT_TRUE(report->informativeText().contains(QString::fromStdString(line))) << line;
        report->close();
        QApplication::processEvents();
    }
    // An M3U list named that cannot be read is told too.
    app->openFiles({list});
    ASSERT_EQ(reports("leftOutReport"), 1);
    EXPECT_TRUE(box("leftOutReport")->informativeText().contains("gone.m3u: the list cannot be opened"));
    box("leftOutReport")->close();
    QApplication::processEvents();

    // Walking the folder: the module it holds is added, the other files are passed over silently.
    app->player.clearlist();
    app->player.loadlistFromFolder(music);
    EXPECT_EQ(names(app->player.record), std::vector<std::string>{"a.mod"});
    EXPECT_EQ(reports("leftOutReport"), 0);
    app->applicationWillTerminate();
}

// Long reports fit the screen: every file is listed in a list that scrolls, and OK can be reached.
TEST_F(AppAddingTest, ALongReportFitsTheScreenAndItsListScrolls) {
    auto app = start();
    constexpr int kFiles = 60;
    std::vector<std::string> pipes;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "pipe" + std::to_string(i) + ".mod";
        pipes.push_back(folder.file("pipes/" + name));
        std::filesystem::create_directories(folder.file("pipes"));
        ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0);
        // A file of that name is already in the music folder the library moves to.
        write(name, "module");
        write("new/" + name, "other");
        tarnolux::TrackRecord record;
        record.tbcol1 = name;
        record.tbcol3 = folder.file("music");
        app->player.main_record.push_back(record);
        app->player.record.push_back(record);
    }
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"leftOutReport", [&] { app->openFiles(pipes); }},
        {"notMovedReport", [&] { app->player.moveFilesToNewPlace(folder.file("music/new"), "", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        ASSERT_EQ(reports(c.name), 1);
        QMessageBox* report = box(c.name);
        QApplication::processEvents();
        const QRect screen = report->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(report->frameGeometry()))
            << report->frameGeometry().width() << "x" << report->frameGeometry().height() << " on "
            << screen.width() << "x" << screen.height();
        QAbstractButton* ok = report->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        for (int i : {0, kFiles - 1})
            EXPECT_TRUE(report->informativeText().contains(QString("pipe%1.mod: ").arg(i))) << i;
        auto* list = report->findChild<QScrollArea*>();
        ASSERT_NE(list, nullptr);
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
        report->close();
        QApplication::processEvents();
    }
    app->applicationWillTerminate();
}

// While a search is shown, whatever way files come in, the ones it matches join the shown rows
// in playlist order and the others stay hidden.
TEST_F(AppAddingTest, TheSearchShowsTheMatchingFilesOfEachAdd) {
    auto app = start();
    const auto pair = [&](const std::string& folderName, const std::string& kept, const std::string& other) {
        module("mod/ponylips.mod", folderName + "/" + kept);
        module("xm/stereo.xm", folderName + "/" + other);
        return std::vector<std::string>{folder.file("music/" + folderName + "/" + kept),
                                        folder.file("music/" + folderName + "/" + other)};
    };
    app->player.loadfiles(pair("first", "keep-a.mod", "other-b.xm"));
    app->window->searchField->setText("keep");
    ASSERT_EQ(names(app->player.shownRecords()), std::vector<std::string>{"keep-a.mod"});

    const std::vector<std::string> handedOver = pair("handed", "keep-c.mod", "other-d.xm");
    const std::vector<std::string> chosen = pair("chosen", "keep-e.mod", "other-f.xm");
    pair("walked", "keep-g.mod", "other-h.xm");
    const std::vector<std::string> listed = pair("listed", "keep-i.mod", "other-j.xm");
    const std::string list = write("list.m3u", listed[0] + "\n" + listed[1] + "\n");
    const struct {
        const char* way;
        std::function<void()> add;
        std::string shown;
    } adds[] = {
        {"handed over", [&] { app->openFiles(handedOver); }, "keep-c.mod"},
        {"chosen", [&] { app->player.loadfiles(chosen); }, "keep-e.mod"},
        {"a folder", [&] { app->player.loadlistFromFolder(folder.file("music/walked")); }, "keep-g.mod"},
        {"an M3U list", [&] { app->player.loadm3u(list); }, "keep-i.mod"},
    };
    std::vector<std::string> shown{"keep-a.mod"};
    for (const auto& c : adds) {
        SCOPED_TRACE(c.way);
        c.add();
        shown.push_back(c.shown);
        EXPECT_TRUE(app->player.search);
        EXPECT_EQ(names(app->player.shownRecords()), shown);
        EXPECT_EQ(app->table->playlistModel()->rowCount(), int(shown.size()));
        EXPECT_EQ(
            app->window->statusLine()->text().toStdString().rfind(
                std::to_string(shown.size()) + "/" + std::to_string(app->player.record.size()) + " ", 0),
            0u)
            << app->window->statusLine()->text().toStdString();
    }
    app->applicationWillTerminate();
}

// While an add or a music-folder move runs, the window's other events run between its files;
// meanwhile every command that would change the lists under it is unavailable, the transport
// and the finds are not, and all is as before once it has ended.
TEST_F(AppAddingTest, ListChangingCommandsAreUnavailableWhileAnAddOrAMoveRuns) {
    auto app = start();
    tarnolux::addPlaylistDrawer(*app);
    app->player.loadfiles({module("mod/ponylips.mod", "a.mod"), module("xm/stereo.xm", "b.xm")});
    module("mod/fairli.mod", "adding/c.mod");
    module("s3m/stereo.s3m", "adding/d.s3m");
    std::filesystem::create_directories(folder.file("moved"));
    const auto menuItem = [&](const QString& text) -> QAction* {
        for (QAction* item : app->window->menuBar()->findChildren<QAction*>())
            if (item->text() == text) return item;
        return nullptr;
    };
    const auto fileDrop = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.file("music/adding/c.mod")))});
        return app->table->playlistModel()->canDropMimeData(&data, Qt::CopyAction, -1, -1, {});
    };
    const auto contextItem = [&](const char* name) {
        app->selectRow(0);
        QMenu* menu = app->table->menuForEvent(
            app->table->visualRect(app->table->playlistModel()->index(0, 1)).center());
        QAction* item = menu->findChild<QAction*>(name);
        return item && item->isEnabled();
    };
    const auto drawer = [] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dock = qobject_cast<QDockWidget*>(widget);
                dock && dock->objectName() == "playlistDrawer")
                return dock->widget();
        return static_cast<QWidget*>(nullptr);
    };
    const auto preference = [&](const char* name) {
        auto* control = app->windows->prefWindow->findChild<QWidget*>(name);
        return control && control->isEnabled();
    };
    const struct {
        const char* command;
        std::function<bool()> available;
        bool duringWork;
    } commands[] = {
        {"Play/Pause", [&] { return menuItem("Play/Pause")->isEnabled(); }, true},
        {"Stop", [&] { return menuItem("Stop")->isEnabled(); }, true},
        {"Find...", [&] { return menuItem("Find...")->isEnabled(); }, true},
        {"Get Info", [&] { return menuItem("Get Info")->isEnabled(); }, true},
        {"Add Files...", [&] { return menuItem("Add Files...")->isEnabled(); }, false},
        {"Add Folder...", [&] { return menuItem("Add Folder...")->isEnabled(); }, false},
        {"Open Playlist...", [&] { return menuItem("Open Playlist...")->isEnabled(); }, false},
        {"Open Address...", [&] { return menuItem("Open Address...")->isEnabled(); }, false},
        {"Remove from Playlist", [&] { return menuItem("Remove from Playlist")->isEnabled(); }, false},
        {"Remove from Library", [&] { return menuItem("Remove from Library")->isEnabled(); }, false},
        {"Reset Play Count", [&] { return menuItem("Reset Play Count")->isEnabled(); }, false},
        {"Remove Duplicates", [&] { return menuItem("Remove Duplicates")->isEnabled(); }, false},
        {"Remove Non-Modules", [&] { return menuItem("Remove Non-Modules")->isEnabled(); }, false},
        {"Empty Cache", [&] { return menuItem("Empty Cache")->isEnabled(); }, false},
        {"Convert Tracks...", [&] { return menuItem("Convert Tracks...")->isEnabled(); }, false},
        {"Save as XM...", [&] { return menuItem("Save as XM...")->isEnabled(); }, false},
        {"Export Playlist", [&] { return menuItem("Export Playlist")->isEnabled(); }, false},
        {"Sort By", [&] { return app->table->sortMenu()->menuAction()->isEnabled(); }, false},
        {"a column header", [&] { return app->table->horizontalHeader()->sectionsClickable(); }, false},
        {"the playlists drawer", [&] { return drawer() && drawer()->isEnabled(); }, false},
        {"a file dropped on the table", fileDrop, false},
        {"Delete in the table's menu", [&] { return contextItem("menuDelete"); }, false},
        {"the music folder's Choose...", [&] { return preference("selectMusicPlace"); }, false},
    };
    const auto states = [&] {
        std::vector<bool> available;
        for (const auto& c : commands) available.push_back(c.available());
        return available;
    };

    const struct {
        const char* work;
        std::function<void()> run;
    } works[] = {
        {"an add", [&] { app->player.loadlistFromFolder(folder.file("music/adding")); }},
        {"a music-folder move", [&] { app->player.moveFilesToNewPlace(folder.file("moved"), "", true); }},
    };
    for (const auto& w : works) {
        SCOPED_TRACE(w.work);
        bool running = true, seen = false;
        std::vector<bool> during;
        size_t libraryDuring = 0;
        bool asked = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                asked = true;
                modal->close();
            }
        });
        closer.start(50);
        QTimer::singleShot(0, [&] {
            seen = running;
            during = states();
            // Delete on the table's selected row of the library: refused, not asked about.
            app->selectRow(0);
            const size_t before = app->player.main_record.size();
            QTest::keyClick(app->table, Qt::Key_Delete);
            libraryDuring = before - app->player.main_record.size();
        });
        w.run();
        running = false;
        closer.stop();
        ASSERT_TRUE(seen) << "no event ran during the work";
        for (size_t i = 0; i < std::size(commands); ++i)
            EXPECT_EQ(during[i], commands[i].duringWork) << commands[i].command;
        EXPECT_FALSE(asked);
        EXPECT_EQ(libraryDuring, 0u);
        const std::vector<bool> after = states();
        for (size_t i = 0; i < std::size(commands); ++i)
            EXPECT_TRUE(after[i]) << commands[i].command << " after";
    }
    EXPECT_EQ(app->player.main_record.size(), 4u);
    app->applicationWillTerminate();
}

// Get Info changes nothing: during an add and a move its key opens the panel, as a floating
// window and as a sheet, and the open panel follows the table's selection.
TEST_F(AppAddingTest, GetInfoOpensAndFollowsTheSelectionWhileAnAddOrAMoveRuns) {
    auto app = start();
    tarnolux::InformationWindow& info = *app->information;
    info.beep = [] { ADD_FAILURE() << "Get Info beeped"; };
    app->player.loadfiles({module("mod/fairli.mod", "a.mod"), module("xm/stereo.xm", "b.xm")});
    app->window->show();
    // Through the window system's path, as a real key comes (and the shortcut is looked up).
    const auto pressGetInfo = [&] {
        keysupport::pressKey(app->window->windowHandle(), Qt::Key_I, Qt::ControlModifier);
    };
    // As a plain click selects.
    const auto select = [&](int row) {
        app->table->selectionModel()->setCurrentIndex(app->table->playlistModel()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    };
    // The title the panel's record gives: on the panel, or on the main window for a sheet.
    const auto shownTitle = [&](bool sheet) {
        return (sheet ? app->window->windowTitle() : info.windowTitle()).toStdString();
    };
    // Each run has files of its own to add, or a folder of its own to move the files to.
    const struct {
        const char* work;
        std::function<void(const std::string& run)> run;
    } works[] = {
        {"an add",
         [&](const std::string& run) {
             module("mod/ponylips.mod", "adding" + run + "/c" + run + ".mod");
             module("s3m/stereo.s3m", "adding" + run + "/d" + run + ".s3m");
             app->player.loadlistFromFolder(folder.file("music/adding" + run));
         }},
        {"a music-folder move",
         [&](const std::string& run) {
             std::filesystem::create_directories(folder.file("moved" + run));
             app->player.moveFilesToNewPlace(folder.file("moved" + run), "", true);
         }},
    };
    for (const auto& w : works)
        for (const bool sheet : {false, true}) {
            SCOPED_TRACE(std::string(w.work) + (sheet ? ", as a sheet" : ", as a window"));
            const std::string run = sheet ? "2" : "1";
            // The key goes to the main window, as the user's would.
            app->window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(app->window.get()));
            app->settings.CheckWindowMode = sheet;
            bool running = true, seen = false, opened = false;
            std::string first, followed;
            QTimer::singleShot(0, [&] {
                seen = running && app->player.working();
                select(0);
                pressGetInfo();
                opened = info.isVisible();
                first = shownTitle(sheet);
                select(1);
                followed = shownTitle(sheet);
            });
            w.run(run);
            running = false;
            ASSERT_TRUE(seen) << "no event ran during the work";
            EXPECT_TRUE(opened);
            EXPECT_EQ(info.windowModality(), sheet ? Qt::WindowModal : Qt::NonModal);
            EXPECT_EQ(first, "fairlight (a.mod)");
            EXPECT_TRUE(followed.ends_with("(b.xm)")) << followed;
            info.closeInformation();
            QApplication::processEvents();
            EXPECT_EQ(app->window->windowTitle(), "Tarnolux");
        }
    EXPECT_EQ(app->player.main_record.size(), 6u);
    app->applicationWillTerminate();
}

// Closing the window while the add of the files given at the start runs (before the event loop
// has started) ends the add and then the program, with what was added so far saved.
TEST_F(AppAddingTest, ClosingTheWindowDuringTheAddOfTheStartEndsTheProgram) {
    const std::string first = module("mod/ponylips.mod", "a.mod");
    const std::string slow = write("b.mod", "READER-HANG");
    const std::string last = module("xm/stereo.xm", "c.xm");
    bool closed = false, gaveUp = false;
    QTimer closer;
    // Closed while the slow file is read (the status line names it).
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const auto* status = widget->findChild<QLabel*>("textplay");
            if (widget->objectName() == "mainWindow" && widget->isVisible() && !closed && status &&
                status->text().contains("b.mod")) {
                closed = true;
                widget->close();
            }
        }
    });
    closer.start(20);
    // Only for a program that never ends: the test fails instead of hanging.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        gaveUp = true;
        QApplication::exit(1);
    });
    limit.start(60000);
    tarnolux::AppOptions options;
    options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
    options.player.readerProgram = READER_PROGRAM;
    const int status = tarnolux::runTarnolux(*qApp, {first, slow, last}, options);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(status, 0);
    const mac::UserDefaults saved(mac::UserDefaults::standardPath());
    EXPECT_EQ(names(tarnolux::loadPlaylist(saved, tarnolux::MainLibraryName)),
              std::vector<std::string>{"a.mod"});
}

// The player goes on while the files move: a track that ends meanwhile is counted, and the count
// stays once the moved lists are read back.
TEST_F(AppAddingTest, APlayCountedDuringAMoveIsKept) {
    auto app = start();
    app->player.loadfiles({module("mod/ponylips.mod", "a.mod"), module("xm/stereo.xm", "b.xm")});
    std::filesystem::create_directories(folder.file("moved"));
    app->reloadTable();
    app->selectRow(0);
    app->transport.play();
    ASSERT_EQ(app->transport.currentPlayingObj, "a.mod");
    // It was heard before it ends: a song that ends before any sound of it is not counted.
    ASSERT_TRUE(waitFor([&] { return app->player.songGaveSound() == true; }, 10000));
    bool ended = false;
    QTimer::singleShot(0, [&] {
        // The track ends by itself while the files move.
        ended = true;
        app->player.stopmodFile();
        app->transport.stopplay = false;
        app->transport.checkplayer();
    });
    app->player.moveFilesToNewPlace(folder.file("moved"), "", true);
    ASSERT_TRUE(ended);
    const mac::UserDefaults saved(mac::UserDefaults::standardPath());
    for (const auto& library :
         {app->player.main_record, tarnolux::loadPlaylist(saved, tarnolux::MainLibraryName)}) {
        ASSERT_EQ(names(library), (std::vector<std::string>{"a.mod", "b.xm"}));
        EXPECT_EQ(library[0].tbcol4, "1");
        EXPECT_EQ(library[0].tbcol3, folder.file("moved"));
    }
    app->applicationWillTerminate();
}
