// Files opened by the system: handed from a later start to the running player, which takes them
// at once, adds them to the library and plays the last one.

#include "AppSupport.h"
#include "PlaylistStore.h"
#include "TarnoluxApp.h"
#include "platform/desktop/SingleInstance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <future>

#include <unistd.h>

using testsupport::TempFolder;

TEST(OpenedFiles, FileListsSurviveTheHandOver) {
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{}, std::vector<std::string>{"/a b/Grüße.mod"},
          std::vector<std::string>{"/x/line\nbreak.mod", "/y/z.xm", "/w/list.m3u"}})
        EXPECT_EQ(tarnolux::decodeFileList(tarnolux::encodeFileList(files)), files);
}

TEST(OpenedFiles, ALaterStartHandsItsFilesToTheRunningPlayer) {
    TempFolder folder;
    appsupport::StartedApp started(folder);
    tarnolux::TarnoluxApp& app = *started.app;
    tarnolux::storePlaylist(app.defaults, "Mine", {});
    app.player.switchToPlaylistWithName("Mine");

    const std::string runtime = folder.file("runtime");
    std::filesystem::create_directories(runtime);
    SingleInstance first(runtime, ":7", "tarnolux", 1 << 20);
    ASSERT_EQ(first.Start(std::nullopt), SingleInstance::Role::First);
    tarnolux::serveOpenedFiles(app, first);

    const std::string module = testsupport::testdata("modules/mod/ponylips.mod");
    const std::string list = folder.write("list.m3u", {});
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second(runtime, ":7.0", "tarnolux", 1 << 20);
        second.ReachLimit = std::chrono::milliseconds(2000);
        return second.Start(tarnolux::encodeFileList({module, list}));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (later.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();
    ASSERT_EQ(later.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(later.get(), SingleInstance::Role::Second);

    EXPECT_EQ(app.player.getActivePlaylist(), "Main Library");
    ASSERT_EQ(app.player.main_record.size(), 1u);
    EXPECT_EQ(app.player.record[0].tbcol1, "ponylips.mod");
    EXPECT_TRUE(app.player.isactivemodFile());
    EXPECT_EQ(app.transport.currentPlayingObj, "ponylips.mod");
    first.Release();
}

namespace {

// What a later start got from its hand-over, and how long it waited.
struct Sent {
    SingleInstance::Role role = SingleInstance::Role::Alone;
    bool unanswered = true;
    std::chrono::steady_clock::duration took{};
};

template <class T>
bool ready(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A later start on another thread, set up as the program sets up its starts.
std::future<Sent> handOver(const std::string& runtime, const std::vector<std::string>& files) {
    return std::async(std::launch::async, [runtime, files] {
        SingleInstance later(runtime, ":7.0", "tarnolux", 1 << 20);
        tarnolux::setUpHandOver(later);
        later.ReachLimit = std::chrono::milliseconds(2000);
        const auto start = std::chrono::steady_clock::now();
        const SingleInstance::Role role = later.Start(tarnolux::encodeFileList(files));
        return Sent{role, later.Unanswered(), std::chrono::steady_clock::now() - start};
    });
}

// The started player as the running instance of a test display.
struct RunningPlayer {
    explicit RunningPlayer(const TempFolder& folder) : started(folder), runtime(folder.file("runtime")) {
        std::filesystem::create_directories(runtime);
        tarnolux::setUpHandOver(first);
        EXPECT_EQ(first.Start(std::nullopt), SingleInstance::Role::First);
        tarnolux::serveOpenedFiles(app(), first);
    }
    ~RunningPlayer() { first.Release(); }
    tarnolux::TarnoluxApp& app() { return *started.app; }
    // Hands the files over and runs the event loop until the later start has its answer.
    Sent send(const std::vector<std::string>& files) {
        auto later = handOver(runtime, files);
        EXPECT_TRUE(appsupport::waitFor([&] { return ready(later); }, 20000));
        return ready(later) ? later.get() : Sent{};
    }

    appsupport::StartedApp started;
    std::string runtime;
    SingleInstance first{runtime, ":7", "tarnolux", 1 << 20};
};

// A test module as the player keeps its path: absolute and without "..".
std::string module(const std::string& relative) {
    return std::filesystem::path(testsupport::testdata("modules/" + relative)).lexically_normal().string();
}

QMessageBox* shownBox(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

} // namespace

// A named file that is not there is neither added nor tried: the add of the start, and that of a
// hand-over, tell it in their one report, and no playback error follows.
TEST(OpenedFiles, AMissingFileIsReportedAndNotAddedAtTheStartAndWhenHandedOver) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file("tunes"));
    const std::string missing = folder.file("tunes/gone.mod");
    const std::string dangling = folder.file("tunes/link.mod"); // a link to nothing
    std::filesystem::create_symlink(folder.file("tunes/nowhere.mod"), dangling);
    const auto expectReported = [](const std::vector<std::string>& files) {
        QMessageBox* report = shownBox("leftOutReport");
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->text(), files.size() == 1 ? QString("1 file was not added:")
                                                    : QString("%1 files were not added:").arg(files.size()));
        for (const std::string& file : files) {
            const std::string line =
                std::filesystem::path(file).filename().string() + ": it does not exist\n    " + file;
            EXPECT_TRUE(report->informativeText().contains(QString::fromStdString(line))) << line;
        }
        report->close();
        QApplication::processEvents();
        EXPECT_EQ(shownBox("errorReport"), nullptr) << shownBox("errorReport")->text().toStdString();
    };
    {
        SCOPED_TRACE("named at the start");
        appsupport::StartedApp started(folder, {missing});
        EXPECT_TRUE(started.app->player.main_record.empty());
        EXPECT_FALSE(started.app->player.isactivemodFile());
        expectReported({missing});
    }

    RunningPlayer running(folder);
    tarnolux::TarnoluxApp& app = running.app();
    const std::string ponylips = module("mod/ponylips.mod");
    const struct {
        std::vector<std::string> files;
        std::vector<std::string> missing;
        appsupport::Names library; // after the hand-over
    } cases[] = {
        {{missing, dangling}, {missing, dangling}, {}},
        {{missing, ponylips}, {missing}, {"ponylips.mod"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("handed over: " + c.files.front() + " ...");
        EXPECT_EQ(running.send(c.files).role, SingleInstance::Role::Second);
        ASSERT_TRUE(appsupport::waitFor([] { return shownBox("leftOutReport") != nullptr; }, 10000));
        EXPECT_EQ(appsupport::fileNames(app.player.main_record), c.library);
        EXPECT_EQ(app.player.isactivemodFile(), !c.library.empty());
        expectReported(c.missing);
    }
}

TEST(OpenedFiles, AHandedOverFilePlaysWhateverTheSearchShows) {
    TempFolder folder;
    RunningPlayer running(folder);
    tarnolux::TarnoluxApp& app = running.app();
    const std::string xmFirst = module("xm/stereo.xm");
    const std::string mod = module("mod/Monday.mod");
    const std::string xmSecond = module("xm/openmpt_E90.xm");
    for (const std::string& file : {xmFirst, mod, xmSecond}) app.player.addeintragtotable(file, -1, "");
    app.reloadTable();
    QLineEdit* searchField = app.window->searchField;
    searchField->setText("xm"); // shows the two XM records
    ASSERT_EQ(appsupport::fileNames(app.player.shownRecords()),
              (appsupport::Names{"stereo.xm", "openmpt_E90.xm"}));

    const struct {
        std::string file;
        std::optional<int> shownRow; // the row the table selects, when it shows the file
    } cases[] = {
        {module("mtm/fall1.mtm"), std::nullopt}, // new, the search hides it
        {mod, std::nullopt},                     // known, hidden by the search
        {xmSecond, 1},                           // known, shown in another row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Sent sent = running.send({c.file});
        EXPECT_EQ(sent.role, SingleInstance::Role::Second);
        ASSERT_TRUE(appsupport::waitFor([&] { return app.player.isactivemodFile(); }, 5000));
        const std::filesystem::path file(c.file);
        EXPECT_EQ(app.transport.currentPlayingObj, file.filename().string());
        EXPECT_EQ(app.transport.currentPlayingFolder, file.parent_path().string());
        EXPECT_EQ(
            app.bus.metadata().value("xesam:url").toString().toStdString(),
            QUrl::fromLocalFile(QString::fromStdString(c.file)).toString(QUrl::FullyEncoded).toStdString());
        EXPECT_EQ(app.selectedRow(), c.shownRow);
        EXPECT_EQ(searchField->text(), "xm");
    }
}

TEST(OpenedFiles, TheRunningPlayerTakesAHandOverAtOnceAndOpensItAfterwards) {
    TempFolder folder;
    RunningPlayer running(folder);
    tarnolux::TarnoluxApp& app = running.app();
    // Closes what a hand-over opened (the message about a missing file), but only once the
    // later start has its answer.
    std::future<Sent> later;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && ready(later)) dialog->close();
    });
    closer.start(20);
    later = handOver(running.runtime, {folder.file("missing.mod")});
    ASSERT_TRUE(appsupport::waitFor([&] { return ready(later); }, 20000));
    const Sent missing = later.get();
    EXPECT_EQ(missing.role, SingleInstance::Role::Second);
    EXPECT_FALSE(missing.unanswered);
    EXPECT_LT(missing.took, std::chrono::seconds(3));
    EXPECT_TRUE(appsupport::waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));

    // A dialog the opening shows holds up neither this start nor the next: each is answered while
    // the dialog is open, and the files are opened in turn once it is closed.
    const std::string ponylips = module("mod/ponylips.mod"), monday = module("mod/Monday.mod");
    std::vector<std::string> opened;
    const auto open = running.first.Handler;
    running.first.Handler = [&](const HandOver& request) {
        if (opened.empty()) {
            QMessageBox question(QMessageBox::Question, "Busy", "Still busy?", QMessageBox::Ok,
                                 app.window.get());
            question.exec();
        }
        for (const std::string& file : tarnolux::decodeFileList(request.value_or(""))) opened.push_back(file);
        return open(request);
    };
    bool answeredWhileOpen = false;
    std::future<Sent> second;
    QObject::disconnect(&closer, nullptr, nullptr, nullptr);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && ready(later) && !second.valid()) second = handOver(running.runtime, {ponylips});
        if (dialog && ready(second)) {
            answeredWhileOpen = opened.empty();
            dialog->close();
        }
    });
    later = handOver(running.runtime, {monday});
    ASSERT_TRUE(appsupport::waitFor([&] { return ready(second) && opened.size() == 2; }, 20000));
    EXPECT_TRUE(answeredWhileOpen);
    for (std::future<Sent>* f : {&later, &second}) {
        const Sent sent = f->get();
        EXPECT_EQ(sent.role, SingleInstance::Role::Second);
        EXPECT_FALSE(sent.unanswered);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{monday, ponylips}));
    EXPECT_EQ(app.transport.currentPlayingObj, "ponylips.mod");
}

TEST(OpenedFiles, ALaterStartGivesUpOnAPlayerThatDoesNotAnswerWithinSeconds) {
    TempFolder folder;
    const std::string runtime = folder.file("runtime");
    std::filesystem::create_directories(runtime);
    // Holds the lock and the socket, but its event loop never runs (stopped, or hung).
    SingleInstance frozen(runtime, ":7", "tarnolux", 1 << 20);
    tarnolux::setUpHandOver(frozen);
    ASSERT_EQ(frozen.Start(std::nullopt), SingleInstance::Role::First);
    auto later = handOver(runtime, {module("mod/ponylips.mod")});
    ASSERT_EQ(later.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Sent sent = later.get();
    EXPECT_EQ(sent.role, SingleInstance::Role::Second);
    EXPECT_TRUE(sent.unanswered);
    EXPECT_LT(sent.took, std::chrono::seconds(10));
    frozen.Release();
}

// The running player stalls (stopped, or busy outside its event loop) while real later starts
// wait: each says what was not done and fails; once the player runs again it opens none of it, and
// the next hand-over it answers is opened.
TEST(OpenedFiles, WhatAStalledPlayerWasNotHandedIsNeverOpened) {
    TempFolder folder;
    const std::string display = ":7" + std::to_string(::getpid());
    SingleInstance stalled(SingleInstance::DefaultFolder(), display, "tarnolux", 1 << 20);
    tarnolux::setUpHandOver(stalled);
    ASSERT_EQ(stalled.Start(std::nullopt), SingleInstance::Role::First);
    std::vector<HandOver> opened;
    stalled.Handler = [&](const HandOver& request) {
        opened.push_back(request);
        return true;
    };
    stalled.SetReady();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.insert("HOME", QString::fromStdString(folder.file("home")));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder.file("config")));
    const struct {
        QStringList arguments;
        std::string said;
    } cases[] = {
        {{QString::fromStdString(module("mod/ponylips.mod"))},
         "Tarnolux is running but did not take the files within 5 s; it may be busy or hung.\n"},
        {{}, "Tarnolux is running but did not answer within 5 s; it may be busy or hung.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(TARNOLUX_PROGRAM, c.arguments);
        // Waits without running this process's events: the player does not serve its socket.
        ASSERT_TRUE(later.waitForFinished(30000));
        EXPECT_EQ(later.exitCode(), 1);
        const std::string said = later.readAllStandardError().toStdString();
        EXPECT_TRUE(said.ends_with(c.said)) << said;
    }

    const std::string monday = module("mod/Monday.mod");
    auto next = std::async(std::launch::async, [&] {
        SingleInstance second(SingleInstance::DefaultFolder(), display, "tarnolux", 1 << 20);
        tarnolux::setUpHandOver(second);
        return second.Start(tarnolux::encodeFileList({monday}));
    });
    ASSERT_TRUE(appsupport::waitFor([&] { return ready(next) && !opened.empty(); }, 20000));
    EXPECT_EQ(next.get(), SingleInstance::Role::Second);
    EXPECT_EQ(opened, std::vector<HandOver>{HandOver{tarnolux::encodeFileList({monday})}});
    stalled.Release();
}
