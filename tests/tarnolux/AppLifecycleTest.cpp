// The application's start-up and quit: the settings written at the first quit and restored at
// the next start, the shown playlist kept, a module named on the command line, a system without
// back ends.

#include "Localizable.h"
#include "MainWindow.h"
#include "PlayJournal.h"
#include "PlayerSupport.h"
#include "PlaylistStore.h"
#include "PlaylistTable.h"
#include "SoundServer.h"
#include "TarnoluxApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QAbstractButton>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using tarnolux::TarnoluxApp;
using testsupport::TempFolder;

namespace {

// Temporary XDG folders for one test; the program finds its defaults and cache there.
class AppLifecycleTest : public ::testing::Test {
  protected:
    AppLifecycleTest() {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        playersupport::useDummySound();
    }

    static tarnolux::AppOptions options() {
        tarnolux::AppOptions o;
        o.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        return o;
    }
    // A started program whose error alerts are recorded instead of shown.
    std::unique_ptr<TarnoluxApp> start(const std::vector<std::string>& files = {}) {
        auto app = std::make_unique<TarnoluxApp>(options());
        app->player.showError = [this](const std::string& text) { errors.push_back(text); };
        EXPECT_TRUE(app->awakeFromNib());
        app->applicationDidFinishLaunching(files);
        return app;
    }
    mac::UserDefaults saved() const { return mac::UserDefaults(mac::UserDefaults::standardPath()); }
    // The settings as the next start reads them: the file with the plays of the journal beside it.
    mac::UserDefaults savedWithPlays() const {
        mac::UserDefaults defaults = saved();
        tarnolux::PlayJournal::foldInto(defaults, tarnolux::PlayJournal::read(journalPath()));
        return defaults;
    }
    static std::string journalPath() {
        return tarnolux::PlayJournal::pathFor(mac::UserDefaults::standardPath());
    }

    TempFolder folder;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(AppLifecycleTest, AFirstStartWritesEveryKeyAtQuit) {
    auto app = start();
    EXPECT_EQ(app->player.active_playlist, "Main Library");
    EXPECT_EQ(app->settings.DrawerWidth, 140);
    EXPECT_TRUE(app->transport.stopplay);
    EXPECT_EQ(app->window->textplay->text().toStdString(), tarnolux::versionStatusText());
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("cache/Tarnolux/temp")));
    app->applicationWillTerminate();

    const std::string path = folder.file("config/tarnolux/tarnolux.plist");
    ASSERT_EQ(mac::UserDefaults::standardPath(), path);
    const mac::UserDefaults defaults = saved();
    for (const std::string& key : tarnolux::generalSettingsKeys(true))
        EXPECT_TRUE(defaults.contains(key)) << key;
    for (const char* key : {"mikmodReverbSetting", "milkyplayPlaytype", "bassmodAmplify",
                            "tfmxSetCheckLooping", "Playlist_Main Library", "Playlist_Main Library_index"})
        EXPECT_TRUE(defaults.contains(key)) << key;
    EXPECT_EQ(defaults.integerForKey("id"), 1);
    EXPECT_EQ(defaults.boolForKey("CheckBrushed"), true) << "a first start has textured windows";
    EXPECT_EQ(defaults.stringForKey("LastPlayList"), "Main Library");
    EXPECT_EQ(defaults.integerForKey("SelectLibIndex"), 0);
    const auto rows = defaults.dictionaryArrayForKey("TableLibs");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0].stringForKey("libcol"), "MilkyPlay");
}

// With a large library every write of the settings takes seconds; the quit (also the one a
// SIGTERM asks for) writes the file once, with everything in it.
TEST_F(AppLifecycleTest, TheQuitWritesTheSettingsFileOnce) {
    auto app = start();
    app->player.addeintragtotable(folder.write("added.mod", {}), -1, "");
    int writes = 0;
    app->defaults.beforeReplace = [&] { ++writes; };
    app->applicationWillTerminate();
    EXPECT_EQ(writes, 1);
    const mac::UserDefaults defaults = saved();
    EXPECT_EQ(defaults.integerForKey("id"), 1);
    EXPECT_TRUE(defaults.contains("recordDockIcons"));
    EXPECT_EQ(tarnolux::loadPlaylist(defaults, "Main Library").size(), 1u);
}

// A stop asked for while the library is being saved waits for that save and writes nothing more
// when nothing changed after it.
TEST_F(AppLifecycleTest, AQuitRightAfterASaveWritesNothingMore) {
    start()->applicationWillTerminate();
    auto app = start();
    app->player.addeintragtotable(folder.write("added.mod", {}), -1, "");
    app->player.savecurrentplaylist();
    int writes = 0;
    app->defaults.beforeReplace = [&] { ++writes; };
    app->applicationWillTerminate();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(tarnolux::loadPlaylist(saved(), "Main Library").size(), 1u);
}

TEST_F(AppLifecycleTest, ALaterStartRestoresTheSettingsAndTheRememberedPlaylist) {
    const std::string module = testsupport::testdata("modules/mod/ponylips.mod");
    {
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        defaults.setInteger("id", 1);
        defaults.setReal("VolumeSetting", 150);
        defaults.setString("TextAppleScript", "");
        defaults.setInteger("PlayType", 2);
        defaults.setBool("RemeberLastPlayList", true);
        defaults.setString("LastPlayList", "Party");
        defaults.setString("StatusText", "%s <%l>");
        defaults.setBool("SetAutoCheckLib", false);
        tarnolux::TrackRecord record;
        record.tbcol1 = "ponylips.mod";
        record.tbcol3 = std::filesystem::path(module).parent_path().string();
        record.tbcol4 = "3";
        tarnolux::storePlaylist(defaults, "Party", {record});
        tarnolux::storePlaylist(defaults, "Main Library", {record});
        defaults.setInteger(tarnolux::playlistIndexKey("Party"), 0);
        ASSERT_TRUE(defaults.synchronize());
    }
    auto app = start();
    EXPECT_EQ(app->transport.view.volume, 100) << "a stored volume above 100 is 100";
    EXPECT_EQ(app->transport.textas, "Playing : %s from %p");
    EXPECT_EQ(app->transport.playaction, 2);
    EXPECT_EQ(app->window->menuplayaction->currentIndex(), 2);
    EXPECT_EQ(app->transport.formatStatusText, "%s <%l>");
    EXPECT_FALSE(app->player.checkautolib);
    EXPECT_EQ(app->player.active_playlist, "Party");
    ASSERT_EQ(app->player.record.size(), 1u);
    EXPECT_EQ(app->selectedRow(), 0);

    app->transport.play();
    EXPECT_TRUE(app->player.isactivemodFile());
    app->tick();
    EXPECT_EQ(app->window->textplay->textFormat(), Qt::PlainText);
    EXPECT_EQ(app->window->textplay->text().toStdString(),
              app->player.modfileInfo.Trackname + " <" + app->player.modfileInfo.PlayingMusicLib + ">");

    // Markup in a file's texts is shown as it is written.
    app->window->setStatusText("<b>bold</b>");
    EXPECT_EQ(app->window->textplay->text(), "<b>bold</b>");
    EXPECT_EQ(app->window->textplay->toolTip(), "<p style='white-space:pre'>&lt;b&gt;bold&lt;/b&gt;</p>");

    app->transport.view.volume = 40;
    app->applicationWillTerminate();
    EXPECT_FALSE(app->player.isactivemodFile()) << "quitting stops the song";
    const mac::UserDefaults defaults = saved();
    EXPECT_EQ(defaults.numberForKey("VolumeSetting"), 40);
    EXPECT_EQ(defaults.stringForKey("LastPlayList"), "Party");
    EXPECT_EQ(tarnolux::loadPlaylist(defaults, "Party").at(0).tbcol4, "3") << "a stopped song is not counted";
}

TEST_F(AppLifecycleTest, WithoutRememberingThePlaylistTheLibraryIsShownAndNothingIsWritten) {
    {
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        defaults.setInteger("id", 1);
        defaults.setBool("RemeberLastPlayList", false);
        defaults.setString("LastPlayList", "Party");
        ASSERT_TRUE(defaults.synchronize());
    }
    auto app = start();
    EXPECT_EQ(app->player.active_playlist, "Main Library");
    app->applicationWillTerminate();
    EXPECT_EQ(saved().stringForKey("LastPlayList"), "Party") << "the old value is left as it was";
}

TEST_F(AppLifecycleTest, AMissingMusicFolderIsAskedForAndTheRecordsFollowIt) {
    const std::string gone = folder.file("gone"), elsewhere = folder.file("elsewhere");
    const std::string moved = folder.file("moved");
    std::filesystem::create_directories(moved);
    const auto store = [&] {
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        defaults.setInteger("id", 1);
        defaults.setBool("SetUseMusicPlace", true);
        defaults.setString("TextMusicPlace", gone);
        tarnolux::TrackRecord a, b;
        a.tbcol1 = "a.mod";
        a.tbcol3 = gone;
        b.tbcol1 = "b.mod";
        b.tbcol3 = elsewhere;
        tarnolux::storePlaylist(defaults, "Main Library", {a, b});
        mac::PropertyList row;
        row.setString("tb2col1", "Party");
        std::vector<mac::PropertyList> rows;
        rows.push_back(std::move(row));
        defaults.setDictionaryArray("ModPlayerPlaylist", rows);
        tarnolux::storePlaylist(defaults, "Party", {a});
        ASSERT_TRUE(defaults.synchronize());
    };
    for (const bool choose : {false, true}) {
        store();
        TarnoluxApp app(options());
        std::vector<std::string> asked;
        app.askForMusicFolder = [&](const std::string& old) -> std::optional<std::string> {
            asked.push_back(old);
            return choose ? std::optional<std::string>(moved) : std::nullopt;
        };
        ASSERT_TRUE(app.awakeFromNib());
        EXPECT_EQ(asked, std::vector<std::string>{gone});
        const std::string expected = choose ? moved : gone;
        EXPECT_EQ(app.player.musicFolder, expected);
        ASSERT_EQ(app.player.main_record.size(), 2u);
        EXPECT_EQ(app.player.main_record[0].tbcol3, expected);
        EXPECT_EQ(app.player.main_record[1].tbcol3, elsewhere);
        EXPECT_EQ(tarnolux::loadPlaylist(app.defaults, "Party").at(0).tbcol3, expected);
        EXPECT_EQ(saved().stringForKey("TextMusicPlace"), expected) << "written at once";
    }
}

// The same start as the user meets it: the question box names the missing folder, and its
// choose button leads to the folder panel.
TEST_F(AppLifecycleTest, TheMissingMusicFolderIsAskedForInABox) {
    const std::string gone = folder.file("gone"), moved = folder.file("moved");
    std::filesystem::create_directories(moved);
    {
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        defaults.setInteger("id", 1);
        defaults.setBool("SetUseMusicPlace", true);
        defaults.setString("TextMusicPlace", gone);
        tarnolux::TrackRecord a;
        a.tbcol1 = "a.mod";
        a.tbcol3 = gone;
        tarnolux::storePlaylist(defaults, "Main Library", {a});
        ASSERT_TRUE(defaults.synchronize());
    }
    TarnoluxApp app(options());
    std::vector<std::string> titles;
    app.player.chooseFolder = [&](const std::string& title) -> std::optional<std::string> {
        titles.push_back(title);
        return moved;
    };
    std::string question;
    std::function<void()> answer = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                for (QAbstractButton* b : box->buttons())
                    if (b->text().toStdString() == tarnolux::localizedString("notfoundmusicfolderbutton1")) {
                        question = box->text().toStdString();
                        return b->click();
                    }
        QTimer::singleShot(10, answer);
    };
    QTimer::singleShot(0, answer);
    ASSERT_TRUE(app.awakeFromNib());
    EXPECT_NE(question.find(gone), std::string::npos) << question;
    EXPECT_EQ(titles, std::vector<std::string>{"Select the Music Folder"});
    EXPECT_EQ(app.player.musicFolder, moved);
    ASSERT_EQ(app.player.main_record.size(), 1u);
    EXPECT_EQ(app.player.main_record[0].tbcol3, moved);
}

TEST_F(AppLifecycleTest, AModuleOnTheCommandLineIsAddedAndPlayed) {
    const std::string module = testsupport::testdata("modules/mod/ponylips.mod");
    auto app = start({module});
    ASSERT_EQ(app->player.record.size(), 1u);
    EXPECT_EQ(app->player.main_record.size(), 1u);
    EXPECT_TRUE(app->player.isactivemodFile());
    EXPECT_EQ(app->transport.currentPlayingObj, "ponylips.mod");
    EXPECT_TRUE(errors.empty());
    app->applicationWillTerminate();
    app.reset();

    auto again = start();
    ASSERT_EQ(again->player.record.size(), 1u) << "the shown playlist is kept";
    EXPECT_EQ(again->player.record[0].tbcol1, "ponylips.mod");
    EXPECT_EQ(again->selectedRow(), 0);
    EXPECT_FALSE(again->player.isactivemodFile());

    // Play on an empty list asks for files; with play-once they are added but wait for play.
    again->player.clearlist();
    const std::string other = testsupport::testdata("modules/xm/stereo.xm");
    again->chooseFiles = [&] { return std::vector<std::string>{other}; };
    again->transport.play();
    EXPECT_EQ(again->player.record.size(), 1u);
    EXPECT_FALSE(again->player.isactivemodFile());
    again->applicationWillTerminate();
}

// The program is killed (or the power goes) after a song played through: its play and date are
// on disk already (in the journal beside the settings), and the next start shows them; its save
// at quit takes them into the settings file and removes the journal.
TEST_F(AppLifecycleTest, APlayIsOnDiskSecondsAfterTheSongEndsAndOutlivesAKill) {
    const std::string module =
        testsupport::testdata("modules/mtm/TEMPO2.MTM"); // 1.3 s, heard in every back end
    std::filesystem::create_directories(folder.file("run"));
    std::filesystem::permissions(folder.file("run"), std::filesystem::perms::owner_all);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder.file("run")));
    environment.remove("DISPLAY");
    // A display of its own: a tarnolux that another test run starts meanwhile is not the running
    // one this start hands its file to.
    environment.insert("WAYLAND_DISPLAY", QString::fromStdString(folder.file("display")));
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(TARNOLUX_PROGRAM, {QString::fromStdString(module)});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto counted = [&] {
        if (!std::filesystem::exists(mac::UserDefaults::standardPath())) return false;
        const auto library = tarnolux::loadPlaylist(savedWithPlays(), "Main Library");
        return library.size() == 1 && library[0].tbcol4 != "0";
    };
    // Reads the file while the program runs: the song is added, played and counted in a few seconds.
    bool onDisk = false;
    for (int i = 0; i < 600 && !onDisk && program.state() == QProcess::Running; ++i) {
        program.waitForFinished(100);
        onDisk = counted();
    }
    EXPECT_TRUE(onDisk) << "the play is not on disk a minute after the start";
    const auto killed = std::chrono::system_clock::now();
    ASSERT_EQ(program.state(), QProcess::Running);
    program.kill(); // SIGKILL: nothing is saved at the end
    ASSERT_TRUE(program.waitForFinished(10000));
    // The play is in the journal, not in the settings file: the start below folds it in.
    ASSERT_TRUE(std::filesystem::exists(journalPath()));
    EXPECT_EQ(tarnolux::loadPlaylist(saved(), "Main Library").at(0).tbcol4, "0");

    auto again = start();
    ASSERT_EQ(again->player.main_record.size(), 1u);
    const tarnolux::TrackRecord& played = again->player.main_record[0];
    EXPECT_EQ(played.tbcol4, "1");
    ASSERT_TRUE(played.tbcol6);
    EXPECT_GE(*played.tbcol6, before);
    EXPECT_LE(*played.tbcol6, killed);
    again->applicationWillTerminate();
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
    const auto library = tarnolux::loadPlaylist(saved(), "Main Library");
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].tbcol4, "1");
    EXPECT_EQ(library[0].tbcol6, played.tbcol6);
}

// A song's end does not write the settings file again (with a large library that held the
// window for seconds): the play is one small record appended to the journal.
TEST_F(AppLifecycleTest, ACountedPlayAppendsASmallRecordAndLeavesTheSettingsFileAlone) {
    const std::string module =
        testsupport::testdata("modules/mtm/TEMPO2.MTM"); // 1.3 s, heard in every back end
    auto app = start({module});
    ASSERT_EQ(app->player.main_record.size(), 1u);
    const std::string settings = mac::UserDefaults::standardPath();
    ASSERT_TRUE(std::filesystem::exists(settings)) << "the add saved the library";
    const auto identity = [&] {
        struct stat status {};
        ::stat(settings.c_str(), &status);
        return std::pair(status.st_ino, testsupport::readAll(settings));
    };
    const auto before = identity();
    for (int i = 0; i < 300 && app->player.main_record[0].tbcol4 == "0"; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50), QThread::msleep(20);
    ASSERT_EQ(app->player.main_record[0].tbcol4, "1");
    EXPECT_TRUE(identity() == before) << "the settings file was written for the play";
    ASSERT_TRUE(std::filesystem::exists(journalPath()));
    EXPECT_LE(std::filesystem::file_size(journalPath()), 200u);
    const auto plays = tarnolux::PlayJournal::read(journalPath());
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].count, "1");
    EXPECT_EQ(plays[0].date, app->player.main_record[0].tbcol6);
    app->applicationWillTerminate();
    EXPECT_FALSE(std::filesystem::exists(journalPath()));
    EXPECT_EQ(tarnolux::loadPlaylist(saved(), "Main Library").at(0).tbcol4, "1");
}

// A song that ended by itself a moment before the program is asked to end (a signal, Quit), before
// the tick saw its end, is counted as a stop counts it: in the file of counted plays before the
// settings are written (a kill during that save keeps it), and in the settings after.
TEST_F(AppLifecycleTest, ASongThatEndedJustBeforeTheQuitIsCountedAndSaved) {
    const std::string module =
        testsupport::testdata("modules/mtm/TEMPO2.MTM"); // 1.3 s, heard in every back end
    auto app = start({module});
    // No tick from here on: the end below is one the tick has not seen.
    app->timer.stop();
    ASSERT_EQ(app->transport.currentPlayingObj, "TEMPO2.MTM");
    for (int i = 0; i < 600 && app->player.isactivemodFile(); ++i) QThread::msleep(25);
    ASSERT_FALSE(app->player.isactivemodFile());
    ASSERT_EQ(app->player.main_record.at(0).tbcol4, "0");
    std::vector<tarnolux::CountedPlay> onDiskAtSave;
    app->defaults.beforeReplace = [&] { onDiskAtSave = tarnolux::PlayJournal::read(journalPath()); };
    app->applicationWillTerminate();
    ASSERT_EQ(onDiskAtSave.size(), 1u) << "the play is in the file of counted plays before the save";
    EXPECT_EQ(onDiskAtSave[0].name, "TEMPO2.MTM");
    EXPECT_EQ(onDiskAtSave[0].count, "1");
    const auto library = tarnolux::loadPlaylist(saved(), "Main Library");
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].tbcol4, "1");
    EXPECT_EQ(library[0].tbcol6, onDiskAtSave[0].date);
    EXPECT_TRUE(errors.empty());
}

// The program plays a TFMX song in its own process; its sound server stalls (stopped) and never
// comes back: SIGTERM ends the program at once all the same, as it ends it while the server answers.
TEST_F(AppLifecycleTest, ASignalEndsTheProgramAtOnceWhileItsSoundServerStalls) {
    if (soundserver::pulseaudioProgram().empty()) GTEST_SKIP() << "pulseaudio is not installed";
    soundserver::SoundServer server(folder.file("server"));
    ASSERT_TRUE(server.start()) << "the test's PulseAudio server did not start";
    std::filesystem::create_directories(folder.file("run"));
    std::filesystem::permissions(folder.file("run"), std::filesystem::perms::owner_all);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "pulseaudio");
    environment.insert("PULSE_SERVER", QString::fromStdString(server.address()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder.file("run")));
    environment.remove("DISPLAY");
    environment.insert("WAYLAND_DISPLAY", QString::fromStdString(folder.file("display")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(TARNOLUX_PROGRAM, {QString::fromStdString(testsupport::testdata("tfmx/mdat.GemX_ingame"))});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The song plays in the program itself once it has an SDL audio thread of its own.
    const auto playsItself = [&] {
        const std::filesystem::path tasks = "/proc/" + std::to_string(program.processId()) + "/task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name.rfind("SDLAudioP", 0) == 0) return true;
        }
        return false;
    };
    for (int i = 0; i < 300 && !playsItself() && program.state() == QProcess::Running; ++i)
        program.waitForFinished(100);
    ASSERT_TRUE(playsItself()) << "the song does not play in the program";
    QThread::msleep(500);
    server.pause();
    QThread::msleep(1000); // its output waits for the server by now
    const auto asked = std::chrono::steady_clock::now();
    ::kill(pid_t(program.processId()), SIGTERM);
    // Its quit takes a second or two whatever the server does: it saves, ends its processes.
    EXPECT_TRUE(program.waitForFinished(10000)) << "the program waits for its sound server";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    server.resume();
    if (program.state() == QProcess::Running) {
        program.kill();
        program.waitForFinished(10000);
    }
}

// A folder or a pipe at the place of the file of counted plays, there at the start or made while
// the program runs, neither stops nor holds it: each is moved aside with one message in the
// window, and the plays go into a file of the program's own.
TEST_F(AppLifecycleTest, WhatStandsAtThePlaysFilesPlaceNeitherStopsNorHoldsTheProgram) {
    const std::string module = testsupport::testdata("modules/mod/ponylips.mod");
    start({module})->applicationWillTerminate();
    errors.clear();
    const std::string plays = journalPath();
    for (const auto& [what, make] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"is a folder", [&] { std::filesystem::create_directory(plays); }},
             {"is not a regular file (a pipe, device or socket)",
              [&] { ASSERT_EQ(::mkfifo(plays.c_str(), 0600), 0); }}}) {
        SCOPED_TRACE(what);
        make();
        auto app = start();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "The file of counted plays \"" + plays + "\" " + what +
                                 "; it was moved aside to \"" + plays +
                                 ".set-aside\" and is neither read nor written.");
        // Made again while the program runs: the next play neither waits on it nor goes into it.
        std::filesystem::remove(plays + ".set-aside");
        make();
        tarnolux::TrackRecord played = app->player.main_record.at(0);
        played.tbcol4 = std::to_string(std::stoi(played.tbcol4) + 1);
        app->player.main_record[0] = app->player.record[0] = played;
        app->playCounted(played);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[1], errors[0]);
        ASSERT_EQ(tarnolux::PlayJournal::read(plays).size(), 1u);
        EXPECT_EQ(tarnolux::PlayJournal::read(plays)[0].count, played.tbcol4);
        app->applicationWillTerminate();
        EXPECT_FALSE(std::filesystem::exists(plays));
        std::filesystem::remove(plays + ".set-aside");
        errors.clear();
    }
    EXPECT_EQ(tarnolux::loadPlaylist(saved(), "Main Library").at(0).tbcol4, "2");
}

// A play that can be kept neither in the file of counted plays nor with the settings (the disk is
// full; here the file size limit stops every write) is told in the window, once however many
// plays fail; the error output claims no save. Once writes work again, the quit saves the count.
TEST_F(AppLifecycleTest, APlayThatCannotBeKeptIsToldInTheWindowOnce) {
    const std::string module = testsupport::testdata("modules/mod/ponylips.mod");
    auto app = start({module});
    app->transport.stop();
    errors.clear();
    const auto play = [&] {
        tarnolux::TrackRecord played = app->player.main_record.at(0);
        played.tbcol4 = std::to_string(std::stoi(played.tbcol4) + 1);
        app->player.main_record[0] = app->player.record[0] = played;
        app->playCounted(played);
        app->tick();
    };
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = limit;
    tiny.rlim_cur = 16;
    // The error output goes into a pipe meanwhile, which the limit does not stop.
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
    std::cerr.flush();
    const int errorOutput = ::dup(2);
    ::dup2(pipe[1], 2);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    play();
    play();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, oldSignal);
    std::cerr.flush();
    ::dup2(errorOutput, 2);
    ::close(errorOutput);
    ::close(pipe[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
    ::close(pipe[0]);

    ASSERT_EQ(errors.size(), 1u) << output;
    EXPECT_EQ(errors[0],
              "The play of \"ponylips.mod\" could not be saved: neither \"" + journalPath() +
                  "\" (File too large) nor the settings file \"" + mac::UserDefaults::standardPath() +
                  "\" could be written. Play counts are kept only while Tarnolux runs until a save "
                  "of the settings succeeds.");
    EXPECT_EQ(output.find("saved with"), std::string::npos) << output;
    EXPECT_NE(output.find("the play of \"ponylips.mod\" is not kept"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(journalPath()) && std::filesystem::file_size(journalPath()) > 0);
    EXPECT_EQ(tarnolux::loadPlaylist(saved(), "Main Library").at(0).tbcol4, "0");
    app->applicationWillTerminate();
    EXPECT_EQ(tarnolux::loadPlaylist(saved(), "Main Library").at(0).tbcol4, "2");
}

// Opening files the library holds already (a second start with one, the media controls' OpenUri)
// plays them without writing the settings file: with a large library that write took seconds.
TEST_F(AppLifecycleTest, OpeningAFileTheLibraryHoldsLeavesTheSettingsFileAlone) {
    const std::string first = testsupport::testdata("modules/mod/ponylips.mod");
    const std::string second = testsupport::testdata("modules/xm/stereo.xm");
    auto app = start({first});
    app->openFiles({second});
    ASSERT_EQ(app->player.main_record.size(), 2u);
    const std::string settings = mac::UserDefaults::standardPath();
    const auto identity = [&] {
        struct stat status {};
        ::stat(settings.c_str(), &status);
        return std::pair(status.st_ino, testsupport::readAll(settings));
    };
    const auto before = identity();
    int writes = 0;
    app->defaults.beforeReplace = [&] { ++writes; };
    for (const std::string& file : {first, second, first}) {
        app->openFiles({file});
        EXPECT_EQ(app->transport.currentPlayingObj, std::filesystem::path(file).filename().string());
        EXPECT_TRUE(app->player.isactivemodFile());
        EXPECT_EQ(app->player.record.at(size_t(app->selectedRow().value_or(-1))).tbcol1,
                  app->transport.currentPlayingObj);
    }
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(identity() == before) << "the settings file was written";
    EXPECT_TRUE(errors.empty());
    app->applicationWillTerminate();
    // The selection is kept by the quit.
    EXPECT_EQ(saved().integerForKey("Playlist_Main Library_index"), 0);
}

TEST_F(AppLifecycleTest, AnArchiveIsUnpackedIntoTheCacheAndItsModulePlays) {
    const std::string plain = testsupport::testdata("modules/mod/ponylips.mod");
    auto app = start({testsupport::testdata("archives/ponylips.64.zip")});
    ASSERT_EQ(app->player.record.size(), 1u);
    const tarnolux::TrackRecord archive = app->player.record[0];
    EXPECT_EQ(archive.tbcol1, "ponylips.64.zip");
    EXPECT_TRUE(app->player.isactivemodFile());
    EXPECT_TRUE(errors.empty());
    // The module inside gives the same length as the plain file.
    app->player.clearlist();
    app->player.addeintragtotable(plain, -1, "");
    EXPECT_EQ(archive.tbcol_length, app->player.record.at(0).tbcol_length);
    EXPECT_GT(archive.tbcol_length, 0);
    size_t unpacked = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(folder.file("cache/Tarnolux/temp")))
        unpacked += entry.path().filename() == "ponylips.mod" ? 1 : 0;
    EXPECT_GE(unpacked, 1u);
    app->applicationWillTerminate();
}

TEST_F(AppLifecycleTest, ColumnWidthsAndTheIconSizeAreKeptAcrossStarts) {
    auto app = start();
    const int size = app->table->columnOf("tbcol_size"), type = app->table->columnOf("tbcol_tracker");
    app->table->setColumnWidth(size, 123);
    app->table->setVisibleColumnFromMenu(50 + type);
    const int image = app->table->columnOf("tbcolImage");
    EXPECT_EQ(app->table->columnWidth(image), 16) << "a first start shows images at 16";
    app->table->horizontalHeader()->resizeSection(image, 40);
    EXPECT_EQ(app->table->playlistModel()->iconSize(), 40);
    app->applicationWillTerminate();
    app.reset();

    auto again = start();
    EXPECT_EQ(again->table->columnWidth(size), 123);
    EXPECT_TRUE(again->table->isColumnHidden(type));
    EXPECT_EQ(again->table->playlistModel()->iconSize(), 40);
    EXPECT_EQ(again->table->columnWidth(image), 40);
    EXPECT_EQ(again->table->horizontalHeader()->visualIndex(again->table->columnOf("tbcolImage")), 0);
    again->table->setVisibleColumnFromMenu(50 + type);
    EXPECT_GT(again->table->columnWidth(type), 0);
    again->applicationWillTerminate();
}

TEST_F(AppLifecycleTest, WithoutAnyBackEndTheProgramExitsWithAnError) {
    auto o = options();
    o.player.backEnds = false;
    testing::internal::CaptureStderr();
    const int status = tarnolux::runTarnolux(*qApp, {}, o);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("Can not init any needed Music library"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(mac::UserDefaults::standardPath())) << "nothing is saved";
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
