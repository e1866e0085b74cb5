// Start-up and shutdown of the player on the real SNDH plug-in and SDL's dummy driver: the order
// of the steps, the sound output opened 300 ms after start-up, the hand-over from a real second
// process, the tray menu's commands, and the end with its settings saved by the instance only.
#include "AppTestSupport.h"

#include "tests/support/FullDisk.h"

#include "platform/win/SharedField.h"
#include "winplayer/app/Desktop.h"
#include "winplayer/app/PlayerApp.h"
#include "winplayer/entryeditor/EntryEditDialog.h"
#include "winplayer/mainwindow/ProgramIcon.h"
#include "winplayer/mainwindow/QtMessageBox.h"
#include "winplayer/setup/SetupDialog.h"
#include "winplayer/skin/CheckGroupBox.h"
#include "winplayer/skin/SkinBitmap.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimeEdit>
#include <QTest>
#include <QThread>

#include <QLocalServer>
#include <QLockFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <map>
#include <set>

namespace {

const fs::path Plain = fs::canonical(fs::path(TIV_TESTDATA) / "sndh/plain");
const std::string Tune = (Plain / "Damo__DMA_Deep_Blue.sndh").string();
const std::string OtherTune = (Plain / "Dunn__Operation_Thunderbolt.sndh").string();

struct App {
    explicit App(bool ownsFiles = true, bool withPlugin = true, const std::string& moreSettings = "") {
        WriteText(setup.Folder / "tiv.ini", StreamingIni("dummy", 7056) + moreSettings);
        if (withPlugin) setup.Plugin(OSTREL_PLUGIN, "ostrel.tiv");
        NewPlayer(ownsFiles);
    }
    // A player on the folder, as a new start of the program makes it (the last one gone unsaved).
    // Paths: those of a player in the folder that can write to it unless given.
    void NewPlayer(bool ownsFiles = true, std::optional<PlayerApp::Paths> paths = std::nullopt) {
        if (player && player->Control.Enabled().Stop) player->Control.StopTune();
        player.reset();
        finished.reset();
        ready.clear();
        player =
            std::make_unique<PlayerApp>(paths.value_or(PlayerApp::Paths{(setup.Folder / "tiv.ini").string(),
                                                                        (setup.Folder / "plugins/").string(),
                                                                        (setup.Folder / "tiv").string(),
                                                                        Playlist().string(),
                                                                        {},
                                                                        {}}),
                                        ownsFiles);
        player->Finished = [this](int code) { finished = code; };
        player->Ready = [this] {
            MainWindow& w = *player->Window;
            ready.push_back(w.StartupDone() && w.IsRefreshing() &&
                            player->Engine.Audio().StreamingPath().IsOpen());
        };
    }
    ~App() {
        if (player && player->Control.Enabled().Stop) player->Control.StopTune();
    }
    bool Started() {
        return PumpUntil([&] { return player->StartupDone(); }, std::chrono::seconds(5));
    }
    bool Playing() const { return player->Control.Enabled().Stop && LoadShared(player->Engine.Host.Playing); }
    MainWindow& Window() { return *player->Window; }
    fs::path Playlist() const { return setup.Folder / "TIV.tvl"; }

    EngineSetup setup;
    MessageBoxRecorder boxes;
    std::unique_ptr<PlayerApp> player;
    std::vector<bool> ready; // each time: started, refreshing, sound output open
    std::optional<int> finished;
};

TEST(PlayerStartUp, RunsInOrderAndOpensTheSoundOutput300msLater) {
    ASSERT_TRUE(fs::exists(Tune)) << Tune;
    App app(true, true, "MasterVolumeValue=57\n[MainWindow]\nWindowLeft=40\nWindowTop=30\n");
    // An association made by an earlier copy of the player.
    const fs::path entry = app.setup.Folder / "data/applications/TIV_AudioFile.desktop";
    fs::create_directories(entry.parent_path());
    WriteText(entry, "[Desktop Entry]\nExec=\"/old/tiv\" %f\n");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((app.setup.Folder / "data").string()));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(app.player->Start(Tune));
    // The window shows the stored settings, the engine has its plug-ins, no sound output yet.
    EXPECT_TRUE(app.Window().isVisible());
    EXPECT_EQ(app.Window().pos(), QPoint(40, 30));
    EXPECT_EQ(app.Window().Slider(MainWindow::Volume)->Value(), 57);
    EXPECT_EQ(app.Window().Slider(MainWindow::Speed)->Value(), 1);
    EXPECT_GT(app.player->Engine.Plugins().Count(), 0);
    EXPECT_FALSE(app.player->TrayAvailable()); // no tray offscreen: the player starts without it
    ASSERT_EQ(app.player->List.Count(), 1);
    EXPECT_EQ(app.player->List.Entry(0).Path(), Tune);
    EXPECT_FALSE(app.player->Engine.Audio().StreamingPath().IsOpen());
    EXPECT_EQ(ReadText(entry), "[Desktop Entry]\nExec=" + (app.setup.Folder / "tiv").string() + " %f\n");
    dataHome.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(app.player->StartupDone());
    EXPECT_FALSE(app.Window().IsRefreshing());

    ASSERT_TRUE(app.Started());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(app.ready, std::vector<bool>{true});
    EXPECT_TRUE(app.Playing()); // the command-line file plays after the deferred start
    EXPECT_EQ(app.player->Engine.CurrentFile, Tune);
    EXPECT_TRUE(app.boxes.Boxes.empty());
}

TEST(PlayerStartUp, WithoutAFileTheFirstEntryIsPreparedButNotPlayed) {
    App app;
    ASSERT_TRUE(app.player->Start(std::nullopt));
    app.player->List.AddFile(OtherTune, -1, {});
    ASSERT_TRUE(app.Started());
    EXPECT_EQ(LoadShared(app.player->Engine.Host.TuneReady), 1);
    EXPECT_EQ(app.player->Engine.CurrentFile, OtherTune);
    EXPECT_FALSE(app.Playing());
}

// A folder on the command line brings its tunes and plays the first, as a hand-over does.
TEST(PlayerStartUp, AFolderGivenToThePlayerPlaysItsTunes) {
    App app;
    const fs::path folder = app.setup.Folder / "tunes";
    fs::create_directories(folder / "deeper");
    fs::copy_file(Tune, folder / "a.sndh");
    fs::copy_file(OtherTune, folder / "b.sndh");
    fs::copy_file(Tune, folder / "deeper/c.sndh"); // folders inside are not entered
    bool asked = false;
    app.player->Control.ChooseTunes = [&] {
        asked = true;
        return std::vector<std::string>{};
    };
    ASSERT_TRUE(app.player->Start(folder.string()));
    ASSERT_TRUE(app.Started());
    EXPECT_FALSE(asked); // no Load dialog
    std::set<std::string> files;
    for (int i = 0; i < app.player->List.Count(); ++i) files.insert(app.player->List.Entry(i).Path());
    EXPECT_EQ(files, (std::set<std::string>{(folder / "a.sndh").string(), (folder / "b.sndh").string()}));
    EXPECT_TRUE(app.Playing());
    EXPECT_EQ(app.player->Engine.CurrentFile, app.player->List.Entry(0).Path());
}

// A folder with more tunes than the list takes says how many were left out, as a playlist file
// does: given on the command line, handed over by a second start or dropped onto the window. The
// same one box names the tune of the folder that cannot be added.
TEST(PlayerStartUp, AFolderBeyondTheListsLimitSaysHowManyWereLeftOut) {
    App app;
    const fs::path folder = app.setup.Folder / "many";
    fs::create_directories(folder);
    // Two subtunes each, every one an entry.
    for (int i = 0; i < 501; ++i) fs::create_symlink(OtherTune, folder / ("t" + std::to_string(i) + ".sndh"));
    const std::string large = (folder / "large.sndh").string();
    fs::create_symlink(Plain / "EiA__DMA_Talk_Talk_2_Main.sndh", large); // refused by its plug-in
    const std::string told = "The folder \"many\" holds 1002 entries, but the list takes no more than 1000: "
                             "2 entries were left out.";
    // The notice, then the tune of the folder that cannot be added when named.
    const auto toldOnce = [&](const std::string& notice, bool named = true) {
        ASSERT_EQ(app.boxes.Boxes.size(), 1u);
        const std::string& text = app.boxes.Boxes[0].Text;
        if (named) {
            EXPECT_TRUE(text.starts_with(notice + "\nThe file \"" + large +
                                         "\" cannot be added to the playlist: SNDH Replay refuses it ("))
                << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
                      std::count(notice.begin(), notice.end(), '\n') + 1)
                << text;
        } else {
            EXPECT_EQ(text, notice);
        }
        EXPECT_EQ(app.boxes.Boxes[0].Caption, "TIV - Load error");
        EXPECT_EQ(app.boxes.Boxes[0].Type, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
        EXPECT_EQ(app.player->List.Count(), 1000);
        app.boxes.Boxes.clear();
    };

    ASSERT_TRUE(app.player->Start(folder.string()));
    ASSERT_TRUE(app.Started());
    toldOnce(told);
    EXPECT_TRUE(app.Playing());

    ASSERT_TRUE(app.player->HandOverFile(HandOver{folder.string()}));
    toldOnce(told);
    EXPECT_TRUE(app.Playing());

    app.Window().DropFiles({QString::fromStdString(Tune), QString::fromStdString(folder.string())});
    toldOnce("The 2 files and folders hold 1003 entries, but the list takes no more than 1000: 3 entries "
             "were left out.");

    // Onto the playlist window, which adds to the full list.
    app.player->Playlist->DropFiles({QString::fromStdString(folder.string())}, -1);
    toldOnce("The folder \"many\" holds 1002 entries, but the list takes no more than 1000: 1002 entries "
             "were left out.");

    // A playlist file dropped onto the full list is told in its own words.
    PlaylistEntries two({});
    PlaylistEntry entry;
    entry.Columns = {"Title", "Composer", "1", "03:00", OtherTune, "1", "50"};
    two.InsertEntry(-1, entry);
    two.InsertEntry(-1, entry);
    const std::string playlist = (app.setup.Folder / "two.tvl").string();
    std::string error;
    ASSERT_TRUE(SavePlaylist(playlist, two, DefaultColumnLayout(), false, error)) << error;
    EXPECT_EQ(app.player->List.AddFile(playlist, -1, {}), -1);
    toldOnce("The playlist \"two.tvl\" holds 2 entries, but the list takes no more than 1000: 2 entries "
             "were left out.",
             false);
    // Dropped with the folder: one box.
    app.player->Playlist->DropFiles(
        {QString::fromStdString(playlist), QString::fromStdString(folder.string())}, -1);
    toldOnce("The playlist \"two.tvl\" holds 2 entries, but the list takes no more than 1000: 2 entries "
             "were left out.\nThe folder \"many\" holds 1002 entries, but the list takes no more than 1000: "
             "1002 entries were left out.");
}

TEST(PlayerStartUp, EndsAtOnceWithoutPlugins) {
    App app(true, false);
    EXPECT_FALSE(app.player->Start(Tune));
    EXPECT_EQ(app.player->ExitCode(), 2);
    ASSERT_EQ(app.boxes.Boxes.size(), 1u);
    EXPECT_EQ(app.boxes.Boxes[0].Text, "TIV plugin(s) not found !!!\nProgram termination");
    EXPECT_EQ(app.boxes.Boxes[0].Caption, "TIV - Initialisation error");
}

TEST(PlayerShutdown, StopsUnloadsSavesAndClosesTheOutput) {
    for (const bool owns : {true, false}) {
        App app(owns);
        ASSERT_TRUE(app.player->Start(Tune));
        ASSERT_TRUE(app.Started());
        ASSERT_TRUE(app.Playing());
        app.Window().Slider(MainWindow::Volume)->SetPos(37);
        app.Window().move(60, 70);
        PumpFor(std::chrono::milliseconds(60)); // the display refresh takes the volume
        app.player->Command(CSystemTray::Exit);
        EXPECT_EQ(app.finished, 0);
        EXPECT_EQ(LoadShared(app.player->Engine.Host.Playing), 0);
        EXPECT_EQ(app.player->Engine.Plugins().Count(), 0);
        EXPECT_FALSE(app.player->Engine.Audio().StreamingPath().IsOpen());
        EXPECT_FALSE(app.Window().isVisible());
        EXPECT_FALSE(app.Window().IsRefreshing());
        // Only the instance that owns the files saves them.
        const std::string ini = ReadText(app.setup.Folder / "tiv.ini");
        EXPECT_EQ(ini.find("MasterVolumeValue=37") != std::string::npos, owns) << ini;
        EXPECT_EQ(ini.find("WindowLeft=60") != std::string::npos, owns) << ini;
        PlaylistFileContents saved;
        std::string error;
        EXPECT_EQ(ReadPlaylistFile(app.Playlist().string(), true, saved, error), owns) << error;
        if (owns) {
            ASSERT_EQ(saved.Entries.size(), 1u);
            EXPECT_EQ(saved.Entries[0].Path(), Tune);
        }
        // Nothing runs after the end; a hand-over is refused, so that its sender tries again.
        app.player->Command(CSystemTray::Play);
        EXPECT_FALSE(app.Playing());
        EXPECT_FALSE(app.player->HandOverFile(HandOver{Tune}));
    }
}

// A close from the window manager (Alt+F4, a taskbar's Close) asks the window itself to close:
// the main window then does what its Close button does (save and end), the playlist window what
// its own close button does (hidden, the main window's Playlist button down, saved as hidden).
TEST(PlayerShutdown, AWindowManagersCloseActsAsTheWindowsCloseButton) {
    for (const bool mainWindow : {true, false}) {
        SCOPED_TRACE(mainWindow ? "main window" : "playlist window");
        App app(true, true, "[PlaylistWindow]\nWindowVisible=true\n");
        ASSERT_TRUE(app.player->Start(Tune));
        ASSERT_TRUE(app.Started());
        ASSERT_TRUE(app.Playing());
        app.Window().Slider(MainWindow::Volume)->SetPos(33);
        PumpFor(std::chrono::milliseconds(60)); // the display refresh takes the volume
        PlaylistDialog& playlist = *app.player->Playlist;
        ASSERT_TRUE(playlist.isVisible());
        (mainWindow ? static_cast<QWidget&>(app.Window()) : playlist).close();
        PumpFor(std::chrono::milliseconds(100));
        if (!mainWindow) {
            EXPECT_FALSE(app.finished.has_value());
            EXPECT_TRUE(app.Playing());
            EXPECT_TRUE(app.Window().isVisible());
            EXPECT_FALSE(playlist.isVisible());
            EXPECT_FALSE(playlist.PlaylistShown());
            EXPECT_EQ(app.Window().Button(MainWindow::Playlist)->GetCheck(), 1);
            app.player->Command(CSystemTray::Exit);
        }
        EXPECT_EQ(app.finished, 0);
        EXPECT_EQ(app.player->Engine.Plugins().Count(), 0);
        EXPECT_FALSE(app.Window().isVisible());
        EXPECT_FALSE(playlist.isVisible());
        const std::string ini = ReadText(app.setup.Folder / "tiv.ini");
        EXPECT_NE(ini.find("MasterVolumeValue=33"), std::string::npos) << ini;
        EXPECT_NE(ini.find(mainWindow ? "WindowVisible=true" : "WindowVisible=false"), std::string::npos)
            << ini;
        PlaylistFileContents saved;
        std::string error;
        EXPECT_TRUE(ReadPlaylistFile(app.Playlist().string(), true, saved, error)) << error;
    }
}

// The desktop's data and config folders inside the test's folder while it runs.
struct ScratchXdg {
    explicit ScratchXdg(const fs::path& folder) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            Saved.emplace_back(name, qgetenv(name));
            qputenv(name, QByteArray::fromStdString((folder / name).string()));
        }
    }
    ~ScratchXdg() {
        for (const auto& [name, value] : Saved) value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    std::vector<std::pair<const char*, QByteArray>> Saved;
};

// The files of the folder, with their bytes (folders as "<folder>").
std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::directory_iterator(folder))
        files[item.path().filename().string()] = item.is_regular_file() ? ReadText(item.path()) : "<folder>";
    return files;
}

// Moves the SNDH plug-in's cutoff in its configuration dialog (Setup with Shift held) and
// confirms it.
void SetCutoffInConfigDialog(App& app, int percent) {
    bool set = false;
    QTimer::singleShot(20, app.player.get(), [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* cutoff = dialog != nullptr ? dialog->findChild<QSlider*>("7002") : nullptr;
        if (cutoff == nullptr) {
            if (dialog != nullptr) dialog->close();
            return;
        }
        cutoff->setValue(percent);
        set = true;
        // The dialog's timer hands the value to the renderer first.
        QTimer::singleShot(100, dialog, [dialog] { dialog->findChild<QPushButton*>("1")->click(); });
    });
    QTest::keyPress(&app.Window(), Qt::Key_Shift, Qt::ShiftModifier);
    app.Window().Command(MainWindow::Setup);
    QTest::keyRelease(&app.Window(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(set);
}

// The settings, the SNDH plug-in's settings and the default playlist that cannot be written at
// the end (a folder in a settings file's place, a full disk): one Save error box says which and
// why, the files stay as they were (no half-written or temporary file is left, nothing goes
// elsewhere), the rest is saved, and the program ends.
TEST(PlayerShutdown, WhatCannotBeSavedIsToldInOneBoxAndItsFileStaysAsItWas) {
    const struct {
        const char* Name;
        const char* Folder; // the settings file replaced by a folder, or null
        bool FullDisk;
        std::function<std::string(const fs::path& folder)> Told; // the box's text
    } cases[] = {
        {"a folder in the settings file's place", "tiv.ini", false,
         [](const fs::path& f) {
             return "The settings cannot be saved: \"" + (f / "tiv.ini").string() + "\" is not a file.";
         }},
        {"a folder in the plug-in settings file's place", "plugins/ostrel.ini", false,
         [](const fs::path& f) {
             return "The settings cannot be saved: \"" + (f / "plugins/ostrel.ini").string() +
                    "\" is not a file.";
         }},
        {"a full disk", nullptr, true,
         [](const fs::path& f) {
             const std::string cannot = "\" cannot be saved: File too large. The file on disk is unchanged.";
             return "The playlist \"" + (f / "TIV.tvl").string() + cannot + "\nThe settings \"" +
                    (f / "tiv.ini").string() + cannot + "\nThe settings \"" +
                    (f / "plugins/ostrel.ini").string() + cannot;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        App app;
        ScratchXdg xdg(app.setup.Folder.Path);
        PlaylistEntries list({});
        list.InsertEntry(-1, PlaylistEntry{{"Tune", "", "1", "03:00", OtherTune, "1", "50"}, 9000});
        std::string error;
        ASSERT_TRUE(SavePlaylist(app.Playlist().string(), list, DefaultColumnLayout(), true, error)) << error;
        const fs::path pluginIni = app.setup.Folder / "plugins/ostrel.ini";
        WriteText(pluginIni, "[Filter]\r\nCutoff_freq=60\r\n");
        ASSERT_TRUE(app.player->Start(Tune));
        ASSERT_TRUE(app.Started());
        app.Window().Slider(MainWindow::Volume)->SetPos(44);
        ASSERT_NO_FATAL_FAILURE(SetCutoffInConfigDialog(app, 55));
        PumpFor(std::chrono::milliseconds(60));
        if (c.Folder != nullptr) {
            fs::remove(app.setup.Folder / c.Folder);
            fs::create_directory(app.setup.Folder / c.Folder);
        }
        std::map<std::string, std::string> before = FolderFiles(app.setup.Folder.Path);
        std::map<std::string, std::string> pluginsBefore = FolderFiles(app.setup.Folder / "plugins");
        {
            std::optional<FullDisk> full;
            if (c.FullDisk) full.emplace(64);
            app.player->Command(CSystemTray::Exit);
        }
        EXPECT_EQ(app.finished, 0);
        EXPECT_EQ(app.player->Engine.Plugins().Count(), 0);
        ASSERT_EQ(app.boxes.Boxes.size(), 1u);
        const MessageBoxRecorder::Box& box = app.boxes.Boxes[0];
        EXPECT_EQ(box.Caption, "TIV - Save error");
        EXPECT_EQ(box.Type, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
        EXPECT_EQ(box.Text, c.Told(app.setup.Folder.Path));
        std::map<std::string, std::string> after = FolderFiles(app.setup.Folder.Path);
        std::map<std::string, std::string> pluginsAfter = FolderFiles(app.setup.Folder / "plugins");
        if (!c.FullDisk) {
            // The playlist was written all the same, with the tune that played.
            PlaylistFileContents saved;
            ASSERT_TRUE(ReadPlaylistFile(app.Playlist().string(), true, saved, error)) << error;
            ASSERT_EQ(saved.Entries.size(), 1u);
            EXPECT_EQ(saved.Entries[0].Path(), Tune);
            after.erase("TIV.tvl");
            before.erase("TIV.tvl");
            // And what of the settings could be written: the volume or the cutoff moved.
            const std::string other = std::string(c.Folder) == "tiv.ini" ? "ostrel.ini" : "tiv.ini";
            auto& files = other == "tiv.ini" ? after : pluginsAfter;
            const std::string expected = other == "tiv.ini" ? "MasterVolumeValue=44" : "Cutoff_freq=55";
            EXPECT_NE(files[other].find(expected), std::string::npos) << files[other];
            files.erase(other);
            (other == "tiv.ini" ? before : pluginsBefore).erase(other);
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(pluginsAfter, pluginsBefore);
        EXPECT_FALSE(fs::exists(app.setup.Folder / "XDG_CONFIG_HOME/tiv"));
    }
}

// An end asked for by a signal or the session (Terminate) never waits on a box: the box an end
// already under way shows goes, and what it and any later one say goes to standard error.
TEST(PlayerShutdown, AnEndBySignalNeverWaitsOnABox) {
    for (const bool boxOpen : {true, false}) {
        SCOPED_TRACE(boxOpen ? "the end's box is open" : "the end comes from the signal");
        App app;
        ASSERT_TRUE(app.player->Start(Tune));
        ASSERT_TRUE(app.Started());
        const fs::path ini = app.setup.Folder / "tiv.ini";
        fs::remove(ini);
        fs::create_directory(ini);
        // Real boxes, which wait for OK.
        const MessageBoxHandler recorder = SetMessageBoxHandler(ShowQtMessageBox);
        bool sawBox = false;
        QTimer::singleShot(200, app.player.get(), [&] {
            sawBox = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
            app.player->Terminate();
        });
        QTimer::singleShot(10000, [] { // a failed case must not leave the box waiting
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        testing::internal::CaptureStderr();
        if (boxOpen)
            app.player->Command(CSystemTray::Exit);
        else
            PumpUntil([&] { return app.finished.has_value(); }, std::chrono::seconds(5));
        const std::string said = testing::internal::GetCapturedStderr();
        SetMessageBoxHandler(recorder);
        EXPECT_EQ(sawBox, boxOpen);
        EXPECT_EQ(app.finished, 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_NE(said.find("TIV - Save error\nThe settings cannot be saved: \"" + ini.string() +
                            "\" is not a file.\n"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(app.boxes.Boxes.empty());
    }
}

TEST(PlayerStartUp, TheDefaultPlaylistComesBackWithItsCurrentEntryAndColumns) {
    App app;
    PlaylistEntries list({});
    for (const std::string& path : {Tune, OtherTune}) {
        PlaylistEntry entry;
        entry.Columns = {"Title", "Composer", "1", "03:00", path, "1", "50"};
        entry.Data = 9000 | EntryMissing;
        list.InsertEntry(-1, entry);
    }
    list.MarkCurrent(1);
    ColumnLayout columns = DefaultColumnLayout();
    columns[0].Width = 200;
    std::string error;
    ASSERT_TRUE(SavePlaylist(app.Playlist().string(), list, columns, true, error)) << error;

    ASSERT_TRUE(app.player->Start(std::nullopt));
    EXPECT_EQ(app.player->List.Count(), 2);
    EXPECT_EQ(app.player->List.FindCurrentEntry(), 1);
    EXPECT_FALSE(app.player->List.Entry(0).Has(EntryMissing)); // the plug-in takes it
    EXPECT_EQ(app.player->PlaylistColumns, columns);
    EXPECT_EQ(app.player->Playlist->List().columnWidth(0), 200);
    ASSERT_TRUE(app.Started());
    EXPECT_EQ(app.player->Engine.CurrentFile, OtherTune);
    EXPECT_TRUE(app.boxes.Boxes.empty());
}

TEST(PlayerStartUp, ThePlaylistWindowShowsAsItWasLeftAndItsStateIsSavedAtTheEnd) {
    App app(true, true, "[PlaylistWindow]\nWindowVisible=true\n");
    ASSERT_TRUE(app.player->Start(std::nullopt));
    PlaylistDialog& playlist = *app.player->Playlist;
    EXPECT_TRUE(playlist.isVisible());
    EXPECT_EQ(playlist.pos(), app.Window().pos() + QPoint(0, MainWindow::Height));
    EXPECT_EQ(app.Window().Button(MainWindow::Playlist)->GetCheck(), 0);
    ASSERT_TRUE(app.Started());
    playlist.List().setColumnWidth(1, 77);
    QTest::mouseClick(playlist.Button(PlaylistDialog::CloseButton), Qt::LeftButton);
    PumpUntil([&] { return app.Window().Button(MainWindow::Playlist)->GetCheck() == 1; });
    EXPECT_EQ(app.Window().Button(MainWindow::Playlist)->GetCheck(), 1);
    app.player->Command(CSystemTray::Exit);
    EXPECT_NE(ReadText(app.setup.Folder / "tiv.ini").find("WindowVisible=false"), std::string::npos);
    PlaylistFileContents saved;
    std::string error;
    ASSERT_TRUE(ReadPlaylistFile(app.Playlist().string(), true, saved, error)) << error;
    EXPECT_EQ(saved.Columns[1].Width, 77);
}

TEST(PlayerStartUp, APlaylistFileGivenToThePlayerAddsItsEntriesOrIsReported) {
    App app;
    PlaylistEntries list({});
    PlaylistEntry entry;
    entry.Columns = {"Title", "Composer", "1", "03:00", OtherTune, "1", "50"};
    list.InsertEntry(-1, entry);
    const std::string good = (app.setup.Folder / "good.tvl").string();
    std::string error;
    ASSERT_TRUE(SavePlaylist(good, list, DefaultColumnLayout(), false, error)) << error;
    WriteText(app.setup.Folder / "bad.tvl", "not a playlist");
    ASSERT_TRUE(app.player->Start(good));
    ASSERT_EQ(app.player->List.Count(), 1);
    EXPECT_EQ(app.player->List.Entry(0).Path(), OtherTune);
    EXPECT_TRUE(app.boxes.Boxes.empty());
    EXPECT_EQ(app.player->List.AddFile((app.setup.Folder / "bad.tvl").string(), -1, {}), 1);
    ASSERT_EQ(app.boxes.Boxes.size(), 1u);
    EXPECT_NE(app.boxes.Boxes[0].Text.find("bad.tvl"), std::string::npos);
    EXPECT_EQ(app.player->List.Count(), 1);
}

TEST(PlayerStartUp, ADamagedDefaultPlaylistIsKeptAsideAndReported) {
    App app;
    WriteText(app.Playlist(), "\x0fTIV-PL-Ver.1.00 damaged");
    ASSERT_TRUE(app.player->Start(std::nullopt));
    EXPECT_EQ(app.player->List.Count(), 0);
    ASSERT_EQ(app.boxes.Boxes.size(), 1u);
    EXPECT_NE(app.boxes.Boxes[0].Text.find("TIV.tvl"), std::string::npos);
    EXPECT_EQ(ReadText(app.Playlist().string() + ".damaged"), "\x0fTIV-PL-Ver.1.00 damaged");
    EXPECT_FALSE(fs::exists(app.Playlist()));
}

// Each damaged default playlist is kept under a name of its own: a copy kept at an earlier start
// is never overwritten, and the box names the copy of this start.
TEST(PlayerStartUp, EveryDamagedDefaultPlaylistIsKeptApart) {
    App app;
    std::map<fs::path, std::string> kept; // the copies so far, with their bytes
    for (const std::string& bytes :
         {std::string("\x0fTIV-PL-Ver.1.00 first"), std::string("\x0fTIV-PL-Ver.1.00 2nd"),
          std::string("\x0fTIV-PL-Ver.1.00 third one")}) {
        SCOPED_TRACE(kept.size());
        app.NewPlayer();
        app.boxes.Boxes.clear();
        WriteText(app.Playlist(), bytes);
        ASSERT_TRUE(app.player->Start(std::nullopt));
        EXPECT_EQ(app.player->List.Count(), 0);
        EXPECT_FALSE(fs::exists(app.Playlist()));
        std::map<fs::path, std::string> now;
        for (const auto& item : fs::directory_iterator(app.setup.Folder.Path))
            if (item.path().filename().string().rfind("TIV.tvl", 0) == 0)
                now[item.path()] = ReadText(item.path());
        ASSERT_EQ(now.size(), kept.size() + 1);
        std::optional<fs::path> added;
        for (const auto& [path, text] : now) {
            const auto earlier = kept.find(path);
            if (earlier == kept.end())
                added = path;
            else
                EXPECT_EQ(text, earlier->second) << path;
        }
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(now[*added], bytes);
        ASSERT_EQ(app.boxes.Boxes.size(), 1u);
        EXPECT_NE(app.boxes.Boxes[0].Text.find(added->string()), std::string::npos)
            << app.boxes.Boxes[0].Text;
        kept = now;
    }
}

// A file of which nothing can be added, handed over by a later start or named at the start:
// the playlist stays as it was (and so does the tune playing), one box names the file and why,
// nothing asks for tunes, and the list saved at the end is the one the user had.
TEST(PlayerHandOver, AFileThatCannotBeAddedLeavesThePlaylistAndSaysWhy) {
    const struct {
        const char* Name;
        std::function<std::string(const fs::path& folder)> Make; // the file's path
        const char* Why;
        bool WithTfmx = false; // the TFMX plug-in loaded too
    } cases[] = {
        {"missing", [](const fs::path& f) { return (f / "does_not_exist.sndh").string(); }, "does not exist"},
        {"m3u",
         [](const fs::path& f) {
             WriteText(f / "list.m3u", "#EXTM3U\n" + Tune + "\n");
             return (f / "list.m3u").string();
         },
         "no plug-in takes this file type"},
        {"xyz",
         [](const fs::path& f) {
             fs::copy_file(Tune, f / "tune.xyz");
             return (f / "tune.xyz").string();
         },
         "no plug-in takes this file type"},
        {"the sample file of a TFMX pair, on its own",
         [](const fs::path&) { return (fs::path(TIV_TESTDATA) / "tfmx/smpl.GemX_ingame").string(); },
         "no plug-in takes this file type"},
        {"an Amiga icon named after a type",
         [](const fs::path& f) {
             WriteText(f / "SNDH.info", std::string("\xE3\x10\x00\x01", 4) + std::string(74, '\0'));
             return (f / "SNDH.info").string();
         },
         "no plug-in takes this file type"},
#ifdef QUOREL_PLUGIN
        {"a TFMX song file without its sample file",
         [](const fs::path& f) {
             fs::create_symlink(fs::path(TIV_TESTDATA) / "tfmx/mdat.Turrican2_loader",
                                f / "mdat.Turrican2_loader");
             return (f / "mdat.Turrican2_loader").string();
         },
         "it is the song file of a TFMX song, and its sample file \"smpl.Turrican2_loader\" is not beside "
         "it.",
         true},
        {"an Amiga icon named after the TFMX type",
         [](const fs::path& f) {
             fs::copy_file(fs::path(TIV_TESTDATA) / "tfmx/mdat.Turrican2_loader", f / "TFMX.info");
             return (f / "TFMX.info").string();
         },
         "no plug-in takes this file type", true},
#endif
        {"refused by its plug-in",
         [](const fs::path&) { return (Plain / "EiA__DMA_Talk_Talk_2_Main.sndh").string(); },
         "too large for an SNDH tune file"},
        {"folder without tunes",
         [](const fs::path& f) {
             fs::create_directories(f / "notes");
             WriteText(f / "notes/readme.txt", "no tunes here");
             return (f / "notes").string();
         },
         "no tune"},
        {"damaged playlist",
         [](const fs::path& f) {
             WriteText(f / "damaged.tvl", "\x0fTIV-PL-Ver.1.00 damaged");
             return (f / "damaged.tvl").string();
         },
         "cannot be loaded"},
    };
    const std::vector<std::string> kept = {Tune, OtherTune};
    const auto paths = [](const PlaylistEntries& list) {
        std::vector<std::string> result;
        for (int i = 0; i < list.Count(); ++i) result.push_back(list.Entry(i).Path());
        return result;
    };
    for (const auto& c : cases) {
        for (const bool atStart : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (atStart ? ", named at the start" : ", handed over"));
            App app;
#ifdef QUOREL_PLUGIN
            if (c.WithTfmx) {
                app.setup.Plugin(QUOREL_PLUGIN, "quorel.tiv");
                app.NewPlayer();
            }
#endif
            const std::string file = c.Make(app.setup.Folder.Path);
            int asked = 0;
            app.player->Control.ChooseTunes = [&] {
                ++asked;
                return std::vector<std::string>{};
            };
            if (atStart) {
                PlaylistEntries saved({});
                for (const std::string& path : kept)
                    saved.InsertEntry(-1, PlaylistEntry{{"Tune", "", "1", "03:00", path, "1", "50"}, 9000});
                saved.MarkCurrent(1);
                std::string error;
                ASSERT_TRUE(SavePlaylist(app.Playlist().string(), saved, DefaultColumnLayout(), true, error));
                ASSERT_TRUE(app.player->Start(file));
                ASSERT_TRUE(app.Started());
                EXPECT_EQ(app.player->Engine.CurrentFile, OtherTune);
                EXPECT_FALSE(app.Playing());
            } else {
                ASSERT_TRUE(app.player->Start(std::nullopt));
                for (const std::string& path : kept) app.player->List.AddFile(path, -1, {});
                ASSERT_TRUE(app.Started());
                app.player->Command(CSystemTray::Play);
                ASSERT_TRUE(app.Playing());
                ASSERT_TRUE(app.player->HandOverFile(HandOver{file}));
                EXPECT_TRUE(app.Playing());
                EXPECT_EQ(app.player->Engine.CurrentFile, Tune);
            }
            PumpFor(std::chrono::milliseconds(100));
            EXPECT_EQ(paths(app.player->List), kept);
            EXPECT_EQ(app.player->List.FindCurrentEntry(), atStart ? 1 : 0);
            EXPECT_EQ(asked, 0);
            ASSERT_EQ(app.boxes.Boxes.size(), 1u);
            EXPECT_NE(app.boxes.Boxes[0].Text.find(file), std::string::npos) << app.boxes.Boxes[0].Text;
            EXPECT_NE(app.boxes.Boxes[0].Text.find(c.Why), std::string::npos) << app.boxes.Boxes[0].Text;
            EXPECT_EQ(app.boxes.Boxes[0].Caption, "TIV - Load error");

            app.player->Command(CSystemTray::Exit);
            PlaylistFileContents saved;
            std::string error;
            ASSERT_TRUE(ReadPlaylistFile(app.Playlist().string(), true, saved, error)) << error;
            std::vector<std::string> savedPaths;
            for (const PlaylistEntry& entry : saved.Entries) savedPaths.push_back(entry.Path());
            EXPECT_EQ(savedPaths, kept);
        }
    }
}

// A folder as collections keep them: tunes beside their sample files, notes, pictures and lists.
// Given at the start, handed over or dropped onto either window, its tunes are added and play,
// and the one Load error box names only the files a plug-in takes by their type but cannot add:
// not the files no plug-in takes, nor the sample file of a pair whose song file is added, nor Amiga
// icons, whatever they are named after. A TFMX sample file without its song file is named, with
// that reason, and so is a song file without its sample file (it gives no entry).
TEST(PlayerFolders, OnlyFilesOfATypeAPluginTakesAreNamedWhenTheyCannotBeAdded) {
#ifndef QUOREL_PLUGIN
    GTEST_SKIP() << "the TFMX plug-in is not built";
#else
    const fs::path tfmx = fs::path(TIV_TESTDATA) / "tfmx";
    const struct {
        const char* Name;
        std::vector<std::pair<std::string, fs::path>> Links; // name in the folder, file it links to
                                                             // (none: an Amiga icon)
        std::vector<std::string> Named;                      // the files the box names
        const char* Why;                                     // what it says of each
    } cases[] = {
        {"TFMX pairs",
         {{"mdat.GemX_ingame", tfmx / "mdat.GemX_ingame"},
          {"smpl.GemX_ingame", tfmx / "smpl.GemX_ingame"},
          {"mdat.Turrican2_loader", tfmx / "mdat.Turrican2_loader"},
          {"smpl.Turrican2_loader", tfmx / "smpl.Turrican2_loader"}},
         {},
         ""},
        {"a pair named by the song's type, its sample file of that type too",
         {{"gemx.tfx", tfmx / "mdat.GemX_ingame"}, {"smpl.tfx", tfmx / "smpl.GemX_ingame"}},
         {},
         ""},
        {"damaged tunes of types a plug-in takes",
         {{"mdat.GemX_ingame", tfmx / "mdat.GemX_ingame"},
          {"smpl.GemX_ingame", tfmx / "smpl.GemX_ingame"},
          {"mdat.broken", Plain / "Mad_Max__Loading.sndh"}, // not a TFMX song
          {"large.sndh", Plain / "EiA__DMA_Talk_Talk_2_Main.sndh"}},
         {"mdat.broken", "large.sndh"},
         " refuses it ("},
        {"a sample file whose song file is missing",
         {{"mdat.GemX_ingame", tfmx / "mdat.GemX_ingame"},
          {"smpl.GemX_ingame", tfmx / "smpl.GemX_ingame"},
          {"smpl.Turrican2_loader", tfmx / "smpl.Turrican2_loader"}},
         {"smpl.Turrican2_loader"},
         "it is the sample file of a TFMX song, and its song file \"mdat.Turrican2_loader\" is not beside "
         "it."},
        {"a song file whose sample file is missing",
         {{"mdat.GemX_ingame", tfmx / "mdat.GemX_ingame"},
          {"smpl.GemX_ingame", tfmx / "smpl.GemX_ingame"},
          {"mdat.Turrican2_loader", tfmx / "mdat.Turrican2_loader"}},
         {"mdat.Turrican2_loader"},
         "it is the song file of a TFMX song, and its sample file \"smpl.Turrican2_loader\" is not beside "
         "it."},
        {"a song file named by the song's type whose sample file is missing",
         {{"mdat.GemX_ingame", tfmx / "mdat.GemX_ingame"},
          {"smpl.GemX_ingame", tfmx / "smpl.GemX_ingame"},
          {"loader.tfx", tfmx / "mdat.Turrican2_loader"}},
         {"loader.tfx"},
         "it is the song file of a TFMX song, and its sample file is not beside it (\"loader.smpl\", "
         "\"loader.smp\", \"loader.spl\", \"loader.sam\", \"smpl.tfx\", \"smp.tfx\", \"spl.tfx\" or "
         "\"sam.tfx\")."},
        {"Amiga icons, also those named after a type",
         {{"mdat.GemX_ingame", tfmx / "mdat.GemX_ingame"},
          {"smpl.GemX_ingame", tfmx / "smpl.GemX_ingame"},
          {"mdat.GemX_ingame.info", {}},
          {"SNDH.info", {}},
          {"TFMX.info", {}},
          {"mdat.info", tfmx / "mdat.Turrican2_loader"}},
         {},
         ""},
    };
    const auto added = [](const PlaylistEntries& list) {
        std::set<std::string> files;
        for (int i = 0; i < list.Count(); ++i) files.insert(fs::path(list.Entry(i).Path()).filename());
        return files;
    };
    enum Way { AtStart, HandedOver, DroppedOnMain, DroppedOnPlaylist };
    for (const auto& c : cases) {
        for (const Way way : {AtStart, HandedOver, DroppedOnMain, DroppedOnPlaylist}) {
            SCOPED_TRACE(std::string(c.Name) + ", way " + std::to_string(way));
            App app(true, true);
            app.setup.Plugin(QUOREL_PLUGIN, "quorel.tiv");
            app.NewPlayer();
            const fs::path folder = app.setup.Folder / "collection";
            fs::create_directories(folder / "scans");
            for (const auto& [name, target] : c.Links) {
                if (target.empty())
                    WriteText(folder / name, std::string("\xE3\x10\x00\x01", 4) + std::string(74, '\0'));
                else
                    fs::create_symlink(target, folder / name);
            }
            WriteText(folder / "readme.txt", "ripped from the disks");
            WriteText(folder / "cover.png", "\x89PNG\r\n");
            WriteText(folder / "list.m3u", "#EXTM3U\nmdat.GemX_ingame\n");
            WriteText(folder / "favourites.tvl", "not read from a folder");
            if (way == AtStart) {
                ASSERT_TRUE(app.player->Start(folder.string()));
            } else {
                ASSERT_TRUE(app.player->Start(std::nullopt));
                app.player->List.AddFile(Tune, -1, {});
            }
            ASSERT_TRUE(app.Started());
            if (way == HandedOver) {
                ASSERT_TRUE(app.player->HandOverFile(HandOver{folder.string()}));
            }
            if (way == DroppedOnMain) app.Window().DropFiles({QString::fromStdString(folder.string())});
            if (way == DroppedOnPlaylist)
                app.player->Playlist->DropFiles({QString::fromStdString(folder.string())}, -1);
            PumpFor(std::chrono::milliseconds(100));

            std::set<std::string> songs;
            for (const auto& [name, target] : c.Links)
                if ((name.starts_with("mdat.GemX") || name.starts_with("mdat.Turrican") ||
                     name == "gemx.tfx" || name == "loader.tfx") &&
                    !name.ends_with(".info") && std::ranges::find(c.Named, name) == c.Named.end())
                    songs.insert(name);
            if (way == DroppedOnPlaylist) songs.insert(fs::path(Tune).filename());
            EXPECT_EQ(added(app.player->List), songs);
            if (way != DroppedOnPlaylist) {
                EXPECT_TRUE(app.Playing());
                EXPECT_EQ(fs::path(app.player->Engine.CurrentFile).parent_path(), folder);
            }
            if (c.Named.empty()) {
                EXPECT_TRUE(app.boxes.Boxes.empty()) << app.boxes.Boxes[0].Text;
                continue;
            }
            ASSERT_EQ(app.boxes.Boxes.size(), 1u);
            const std::string& text = app.boxes.Boxes[0].Text;
            EXPECT_EQ(app.boxes.Boxes[0].Caption, "TIV - Load error");
            for (const std::string& name : c.Named)
                EXPECT_NE(text.find("\"" + (folder / name).string() + "\" cannot be added to the playlist: "),
                          std::string::npos)
                    << name << " in:\n"
                    << text;
            EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')) + 1, c.Named.size()) << text;
            size_t whys = 0;
            for (size_t at = text.find(c.Why); at != std::string::npos; at = text.find(c.Why, at + 1)) ++whys;
            EXPECT_EQ(whys, c.Named.size()) << text;
        }
    }
#endif
}

TEST(PlayerShutdown, AnExitChosenWhileADialogIsOpenEndsAfterIt) {
    App app;
    ASSERT_TRUE(app.player->Start(Tune));
    ASSERT_TRUE(app.Started());
    // The open dialog of Load tune(s) is still up when Exit comes from the tray.
    bool dialogClosed = false;
    app.player->Control.ChooseTunes = [&]() -> std::vector<std::string> {
        QDialog chooser;
        QTimer::singleShot(50, &chooser, [&] { app.player->Command(CSystemTray::Exit); });
        const int result = chooser.exec();
        dialogClosed = true;
        EXPECT_FALSE(app.finished.has_value()); // not while the dialog's caller still runs
        return result == QDialog::Accepted ? std::vector<std::string>{OtherTune} : std::vector<std::string>{};
    };
    app.player->Command(CSystemTray::LoadTunes);
    EXPECT_TRUE(dialogClosed);
    EXPECT_EQ(app.finished, 0);
    EXPECT_EQ(app.player->Engine.Plugins().Count(), 0);
}

// Starts the player on the tune with the volume moved to a value the saved settings must show,
// and records the event-loop level the end comes from.
void StartWatchingTheEnd(App& app, std::optional<int>& loopLevelAtEnd, int volume) {
    app.player->Finished = [&app, &loopLevelAtEnd](int code) {
        app.finished = code;
        loopLevelAtEnd = QThread::currentThread()->loopLevel();
    };
    ASSERT_TRUE(app.player->Start(Tune));
    ASSERT_TRUE(app.Started());
    app.Window().Slider(MainWindow::Volume)->SetPos(volume);
    PumpFor(std::chrono::milliseconds(60));
}

// The end of the session (SIGTERM: the Exit command) while a plug-in's own dialog is open: the
// dialog is closed, and the plug-ins are unloaded only once its code has returned; the settings
// are saved and the program ends with 0.
TEST(PlayerShutdown, AnEndWhileAPluginDialogIsOpenWaitsUntilItHasReturned) {
    for (const bool configuration : {false, true}) {
        SCOPED_TRACE(configuration ? "configuration dialog" : "header editor");
        App app;
        std::optional<int> loopLevelAtEnd;
        ASSERT_NO_FATAL_FAILURE(StartWatchingTheEnd(app, loopLevelAtEnd, 41));
        std::string opened; // a copy: the plug-in's texts go with it
        QTimer::singleShot(100, app.player.get(), [&] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                opened = dialog->windowTitle().toStdString();
            app.player->Command(CSystemTray::Exit);
        });
        if (configuration) {
            QTest::keyPress(&app.Window(), Qt::Key_Shift, Qt::ShiftModifier);
            app.Window().Command(MainWindow::Setup);
            QTest::keyRelease(&app.Window(), Qt::Key_Shift, Qt::NoModifier);
        } else {
            app.Window().Command(MainWindow::Headerinfo);
        }
        EXPECT_EQ(opened.rfind("Plugin", 0), 0u) << opened;
        EXPECT_EQ(app.finished, 0);
        EXPECT_EQ(loopLevelAtEnd, 0); // not from inside the dialog's own loop
        EXPECT_EQ(app.player->Engine.Plugins().Count(), 0);
        const std::string ini = ReadText(app.setup.Folder / "tiv.ini");
        EXPECT_NE(ini.find("MasterVolumeValue=41"), std::string::npos) << ini;
        EXPECT_TRUE(fs::exists(app.Playlist()));
    }
}

// Runs the action on the setup dialog once the Setup button has opened it.
void OnSetupDialog(std::function<void(SetupDialog&)> act) {
    QTimer::singleShot(20, [act = std::move(act)] {
        auto* dialog = dynamic_cast<SetupDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return OnSetupDialog(act);
        act(*dialog);
    });
}

// A player whose folder it cannot write to: the settings and the default playlist beside it are
// read; at the end they are saved into the user's configuration folder, with every line the
// settings file held, and the next start reads them from there. The files beside it stay.
TEST(PlayerStartUp, AProgramFolderThatCannotBeWrittenKeepsWhatTheUserSet) {
    App app(true, true, "MasterVolumeValue=57\n[Custom]\nMine=1\n");
    ScratchXdg xdg(app.setup.Folder.Path);
    PlaylistEntries list({});
    list.InsertEntry(-1, PlaylistEntry{{"Tune", "", "1", "03:00", OtherTune, "1", "50"}, 9000});
    std::string error;
    ASSERT_TRUE(SavePlaylist(app.Playlist().string(), list, DefaultColumnLayout(), true, error)) << error;
    const std::string settingsBeside = ReadText(app.setup.Folder / "tiv.ini");
    const std::string playlistBeside = ReadText(app.Playlist());
    const fs::path config = app.setup.Folder / "XDG_CONFIG_HOME/tiv";
    for (const int volume : {57, 41}) {
        SCOPED_TRACE(volume);
        app.NewPlayer(true, PlayerApp::PathsFor(app.setup.Folder.Path.string() + "/", false));
        ASSERT_TRUE(app.player->Start(std::nullopt));
        EXPECT_EQ(app.Window().Slider(MainWindow::Volume)->Value(), volume);
        ASSERT_EQ(app.player->List.Count(), 1);
        EXPECT_EQ(app.player->List.Entry(0).Path(), OtherTune);
        ASSERT_TRUE(app.Started()); // the streaming path on the dummy driver, as set beside the program
        app.Window().Slider(MainWindow::Volume)->SetPos(41);
        PumpFor(std::chrono::milliseconds(60)); // the display refresh takes the volume
        app.player->Command(CSystemTray::Exit);
        EXPECT_EQ(app.finished, 0);
        const std::string ini = ReadText(config / "tiv.ini");
        EXPECT_NE(ini.find("MasterVolumeValue=41\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find("[Custom]\nMine=1\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find("ForceWaveOut=false\n"), std::string::npos) << ini;
        PlaylistFileContents saved;
        ASSERT_TRUE(ReadPlaylistFile((config / DefaultPlaylistName).string(), true, saved, error)) << error;
        ASSERT_EQ(saved.Entries.size(), 1u);
        EXPECT_EQ(saved.Entries[0].Path(), OtherTune);
        EXPECT_EQ(ReadText(app.setup.Folder / "tiv.ini"), settingsBeside);
        EXPECT_EQ(ReadText(app.Playlist()), playlistBeside);
    }
}

TEST(PlayerSetup, OpensAtTheLastPageAndOkAppliesThePlaytime) {
    App app(true, true, "[PlaylistParameter]\nDefaultPlaytime=100\n");
    ScratchXdg xdg(app.setup.Folder.Path);
    ASSERT_TRUE(app.player->Start(std::nullopt));
    ASSERT_TRUE(app.Started());
    std::vector<int> pages;
    for (const bool ok : {false, true}) {
        OnSetupDialog([&](SetupDialog& dialog) {
            pages.push_back(dialog.CurrentPage());
            EXPECT_EQ(dialog.pos(), app.Window().frameGeometry().topLeft() + QPoint(0, 20));
            dialog.Pages().setCurrentIndex(2);
            dialog.findChild<QTimeEdit*>("1025")->setTime(QTime(0, 2, 30));
            ok ? dialog.accept() : dialog.reject();
        });
        app.Window().Command(MainWindow::Setup);
    }
    EXPECT_EQ(pages, (std::vector<int>{0, 2}));
    EXPECT_EQ(app.player->Engine.Settings.DefaultPlaytime, 150);
}

TEST(PlayerSetup, NoToTheOtherOutputSavesEverythingBeforeTheEnd) {
    App app(true, true, "WaveOutDevice=tiv-no-such-device\n");
    ScratchXdg xdg(app.setup.Folder.Path);
    MessageBoxRecorder boxes({IDNO});
    ASSERT_TRUE(app.player->Start(Tune));
    ASSERT_TRUE(app.Started());
    const fs::path wav = app.setup.Folder / "take.wav";
    ASSERT_TRUE(app.player->Engine.StartRecording(wav.string()));
    PumpFor(std::chrono::milliseconds(150));
    OnSetupDialog([](SetupDialog& dialog) {
        dialog.findChild<QCheckBox*>("1016")->click(); // a setting that must reach the file
        dialog.findChild<CheckGroupBox*>("1086")->CheckBox()->click();
        dialog.accept();
    });
    app.Window().Command(MainWindow::Setup);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "WaveOutAPI not avilable\nTry open DXSound?");
    EXPECT_EQ(app.finished, -1);
    EXPECT_EQ(app.player->Engine.Plugins().Count(), 0);
    const std::string ini = ReadText(app.setup.Folder / "tiv.ini");
    EXPECT_NE(ini.find("WarnIllegalType=false"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PlaylistMode=0"), std::string::npos) << ini; // not the recording's
    PlaylistFileContents saved;
    std::string error;
    ASSERT_TRUE(ReadPlaylistFile(app.Playlist().string(), true, saved, error)) << error;
    ASSERT_EQ(saved.Entries.size(), 1u);
    // The recording was finished: its sizes match the file, and it holds sound.
    const std::string file = ReadText(wav);
    ASSERT_GT(file.size(), 44u);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
               uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
    };
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), file.size() - 8);
    EXPECT_EQ(u32(40), file.size() - 44);
    EXPECT_NE(FromFirstSound(file.substr(44)), "");
}

TEST(PlayerTray, MenuCommandsDriveTuneControl) {
    App app;
    ASSERT_TRUE(app.player->Start(Tune));
    app.player->List.AddFile(OtherTune, -1, {});
    const auto choose = [&](int command) {
        QAction* action = app.player->Tray.Menu().findChild<QAction*>(QString::number(command));
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    };
    choose(CSystemTray::Next); // before the output is open: nothing happens
    ASSERT_TRUE(app.Started());
    ASSERT_EQ(app.player->List.FindCurrentEntry(), 0);
    choose(CSystemTray::Next);
    EXPECT_EQ(app.player->List.FindCurrentEntry(), 1);
    EXPECT_TRUE(app.Playing());
    EXPECT_TRUE(app.Window().Button(MainWindow::Stop)->isEnabled());
    choose(CSystemTray::Pause);
    EXPECT_EQ(LoadShared(app.player->Engine.State.Paused), 1);
    choose(CSystemTray::Prev);
    EXPECT_EQ(app.player->List.FindCurrentEntry(), 0);
    EXPECT_TRUE(app.Playing());
    choose(CSystemTray::Stop);
    EXPECT_FALSE(app.Playing());
    EXPECT_FALSE(app.Window().Button(MainWindow::Stop)->isEnabled());
    choose(CSystemTray::Play);
    EXPECT_TRUE(app.Playing());

    // Without a tray the window must stay reachable: the left click (and Minimize) only
    // minimize it. Nothing happens while a dialog waits for an answer.
    QDialog dialog;
    dialog.open();
    ASSERT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    app.player->Tray.HandleTrayMessage(CSystemTray::TrayId, CSystemTray::Click::Left);
    EXPECT_FALSE(app.Window().isMinimized());
    dialog.close();
    ASSERT_TRUE(app.player->Tray.HandleTrayMessage(CSystemTray::TrayId, CSystemTray::Click::Left));
    EXPECT_TRUE(app.Window().isMinimized());
    EXPECT_TRUE(app.Window().isVisible());
    EXPECT_FALSE(app.player->Tray.HandleTrayMessage(CSystemTray::TrayId + 1, CSystemTray::Click::Left));
}

TEST(PlayerTray, MenuAndTooltip) {
    CSystemTray tray;
    QStringList texts;
    for (QAction* action : tray.Menu().actions()) texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts.join('|').toStdString(),
              "About Tiv ...|-|Load tune(s)|-|Play|Pause|Previous tune|Next tune|Stop|-|Exit");
    tray.SetTrayMenuDefault(1, false); // no item has that identifier
    EXPECT_EQ(tray.Menu().defaultAction(), nullptr);
    tray.SetTrayMenuDefault(CSystemTray::Stop, false);
    EXPECT_EQ(tray.Menu().defaultAction()->text(), "Stop");
    // Without a tray every change is skipped.
    EXPECT_FALSE(tray.ShowTrayIcon(ProgramIcon(), "TIV"));
    EXPECT_FALSE(tray.ChangeTrayTip("x"));
    EXPECT_FALSE(tray.Enabled());
    // What a tooltip shows: 63 characters, converted for display.
    EXPECT_EQ(CSystemTray::TipText(std::string(100, 'a')), QString(63, 'a'));
    EXPECT_EQ(CSystemTray::TipText("Hu\xEBlsmann\nM\xE4rz"), QString::fromUtf8("Hu\u00EBlsmann\nM\u00E4rz"));
}

// The test process is the running instance; a real second start hands its file over.
TEST(PlayerHandOver, ASecondStartPlaysItsFileHereAndEnds) {
    App app;
    TestDesktop desktop;
    SingleInstance instance(SingleInstance::DefaultFolder(), desktop.Display);
    ASSERT_EQ(instance.Start(std::nullopt), SingleInstance::Role::First);
    instance.Handler = [&](const HandOver& request) { return app.player->HandOverFile(request); };
    app.player->Ready = [&] { instance.SetReady(); };
    ASSERT_TRUE(app.player->Start(std::nullopt));
    app.player->List.AddFile(Tune, -1, {});

    // A relative path, from another working folder.
    TivProcess second(TIV_PROGRAM, desktop.Environment(), {"plain/Dunn__Operation_Thunderbolt.sndh"},
                      Plain.parent_path());
    ASSERT_TRUE(second.Finished());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(app.player->StartupDone()); // the request waited for the deferred start
    // The playlist was replaced by the file's entries (one per subtune).
    ASSERT_GE(app.player->List.Count(), 1);
    for (int i = 0; i < app.player->List.Count(); ++i) EXPECT_EQ(app.player->List.Entry(i).Path(), OtherTune);
    EXPECT_EQ(app.player->List.FindCurrentEntry(), 0);
    EXPECT_EQ(app.player->Engine.CurrentFile, OtherTune);
    EXPECT_TRUE(app.Playing());

    // Without a file the running instance shows its window.
    app.Window().Command(MainWindow::Minimize);
    ASSERT_TRUE(app.Window().isMinimized());
    TivProcess third(TIV_PROGRAM, desktop.Environment(), {});
    ASSERT_TRUE(third.Finished());
    EXPECT_EQ(third.ExitCode(), 0);
    EXPECT_FALSE(app.Window().isMinimized());
    EXPECT_TRUE(app.Window().isVisible());
    EXPECT_EQ(app.player->Engine.CurrentFile, OtherTune);
}

// The running player stalls (stopped, or busy outside its event loop) while real second starts
// wait: each says what was not done and fails, and once the player runs again it does none of it;
// the next start it answers is carried out.
TEST(PlayerHandOver, WhatAStalledPlayerWasNotHandedIsNeverDone) {
    App app;
    TestDesktop desktop;
    SingleInstance instance(SingleInstance::DefaultFolder(), desktop.Display);
    ASSERT_EQ(instance.Start(std::nullopt), SingleInstance::Role::First);
    std::vector<HandOver> carriedOut;
    instance.Handler = [&](const HandOver& request) {
        carriedOut.push_back(request);
        return app.player->HandOverFile(request);
    };
    app.player->Ready = [&] { instance.SetReady(); };
    ASSERT_TRUE(app.player->Start(std::nullopt));
    ASSERT_TRUE(app.Started());
    app.player->List.AddFile(Tune, -1, {});

    const struct {
        std::optional<std::string> File;
        std::string Said;
    } cases[] = {
        {OtherTune, "tiv: the running player does not answer; \"" + OtherTune + "\" was not handed to it\n"},
        {std::nullopt, "tiv: the running player does not answer; its window was not shown\n"},
    };
    for (const auto& c : cases) {
        QProcess second;
        second.setProcessEnvironment(desktop.Environment());
        second.start(TIV_PROGRAM, c.File ? QStringList{QString::fromStdString(*c.File)} : QStringList{});
        // Waits without running this process's events: the player does not serve its socket.
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 1);
        EXPECT_TRUE(second.readAllStandardError().toStdString().ends_with(c.Said));
    }
    app.Window().Command(MainWindow::Minimize);
    TivProcess answered(TIV_PROGRAM, desktop.Environment(), {});
    ASSERT_TRUE(answered.Finished());
    EXPECT_EQ(answered.ExitCode(), 0);
    EXPECT_FALSE(app.Window().isMinimized());
    EXPECT_EQ(carriedOut, std::vector<HandOver>{HandOver{}});
    EXPECT_NE(app.player->Engine.CurrentFile, OtherTune);
}

} // namespace

namespace {

// The window system: X11 whenever a display offers it, unless the user chose one.
// A hand-over that arrives while an error box of the player is open, its sender giving up
// before the box is closed: a big playlist first, then a damaged one whose error box outlasts
// the sender, and OK; the list stays as the big one left it, and nothing asks for tunes. The
// player goes on and takes the next hand-over.
TEST(PlayerHandOver, ASenderThatGivesUpDuringAMessageBoxLeavesThePlayerWhole) {
    App app;
    TestDesktop desktop;
    SingleInstance instance(SingleInstance::DefaultFolder(), desktop.Display);
    ASSERT_EQ(instance.Start(std::nullopt), SingleInstance::Role::First);
    instance.Handler = [&](const HandOver& request) { return app.player->HandOverFile(request); };
    app.player->Ready = [&] { instance.SetReady(); };
    ASSERT_TRUE(app.player->Start(std::nullopt));
    ASSERT_TRUE(app.Started());

    const fs::path big = app.setup.Folder / "big.tvl", damaged = app.setup.Folder / "damaged.tvl";
    const std::vector<PlaylistEntry> entries(10000,
                                             PlaylistEntry{{"Tune", "", "1", "3:00", Tune, "1", "50"}, 9000});
    WriteText(big, EncodePlaylist(DefaultColumnLayout(), entries, big.string(), false));
    WriteText(damaged, "\x0fTIV-PL-Ver.1.00 damaged");
    std::vector<std::string> boxes;
    // Real boxes and dialogs, each with its own loop, answered after a while.
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            QDialog box;
            QTimer::singleShot(900, &box, &QDialog::accept); // OK, long after the sender gave up
            box.exec();
            return IDOK;
        });
    int loadDialogs = 0;
    app.player->Control.ChooseTunes = [&]() -> std::vector<std::string> {
        ++loadDialogs;
        QDialog load;
        QTimer::singleShot(300, &load, &QDialog::reject); // Escape
        load.exec();
        return {};
    };
    const auto handOver = [&](const std::string& file, std::chrono::milliseconds patience) {
        auto later = std::async(std::launch::async, [&, file, patience] {
            SingleInstance sender(SingleInstance::DefaultFolder(), desktop.Display);
            sender.AnswerLimit = patience;
            return sender.Start(HandOver{file});
        });
        EXPECT_TRUE(
            PumpUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return later.get();
    };
    EXPECT_EQ(handOver(big.string(), std::chrono::seconds(30)), SingleInstance::Role::Second);
    EXPECT_EQ(app.player->List.Count(), PlaylistEntries::MaxEntries);
    EXPECT_EQ(handOver(damaged.string(), std::chrono::milliseconds(300)), SingleInstance::Role::Second);
    ASSERT_TRUE(PumpUntil([&] {
        return !boxes.empty() && boxes.back().find("damaged.tvl") != std::string::npos &&
               QApplication::activeModalWidget() == nullptr;
    }));
    PumpFor(std::chrono::milliseconds(500));
    SetMessageBoxHandler(previous);
    ASSERT_EQ(boxes.size(), 2u); // the entries left out of the big one, then the damaged file
    EXPECT_EQ(loadDialogs, 0);
    EXPECT_EQ(app.player->List.Count(), PlaylistEntries::MaxEntries);

    EXPECT_EQ(handOver(OtherTune, std::chrono::seconds(30)), SingleInstance::Role::Second);
    EXPECT_EQ(app.player->Engine.CurrentFile, OtherTune);
    EXPECT_TRUE(app.Playing());
}

// The test process is the running instance on a desktop of the test's own; the player's message
// boxes are real Qt boxes.
struct RunningInstance {
    explicit RunningInstance(const std::string& moreSettings = "") : app(true, true, moreSettings) {
        EXPECT_EQ(instance.Start(std::nullopt), SingleInstance::Role::First);
        instance.Handler = [this](const HandOver& request) { return app.player->HandOverFile(request); };
        app.player->Ready = [this] { instance.SetReady(); };
        previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            QMessageBox box;
            box.setText(QString::fromStdString(text));
            if (boxes.size() > keptOpen) QTimer::singleShot(100, &box, &QMessageBox::accept);
            box.exec();
            return IDOK;
        });
    }
    ~RunningInstance() { SetMessageBoxHandler(previous); }
    bool Plays(const std::string& file) { return app.player->Engine.CurrentFile == file && app.Playing(); }

    // A second start with the file, made while whatever is open stays open: how long it took,
    // its exit code, and whether the file played here before it ended.
    struct SecondStart {
        bool Finished = false;
        int ExitCode = -1;
        std::chrono::milliseconds Took{};
        bool PlayedMeanwhile = false;
    };
    SecondStart StartSecond(const std::string& file) {
        SecondStart result;
        const auto start = std::chrono::steady_clock::now();
        TivProcess second(TIV_PROGRAM, desktop.Environment(), {QString::fromStdString(file)});
        result.Finished = second.Finished(std::chrono::seconds(15));
        result.Took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        result.ExitCode = second.ExitCode();
        result.PlayedMeanwhile = Plays(file);
        return result;
    }

    App app;
    TestDesktop desktop;
    SingleInstance instance{SingleInstance::DefaultFolder(), desktop.Display};
    MessageBoxHandler previous;
    std::vector<std::string> boxes;
    size_t keptOpen = 1000; // later boxes are answered by themselves
};

// A second start while the running player shows a dialog returns at once. Its file plays while
// the dialog is open unless the dialog is about the entries or the tune that the file replaces;
// then it plays once that dialog has closed.
TEST(PlayerHandOver, ASecondStartDuringADialogReturnsAtOnceAndItsFilePlays) {
    const struct {
        const char* Name;
        std::function<void(RunningInstance&)> Open; // returns once the dialog has closed
        std::function<bool(QWidget*)> IsDialog;     // the dialog that opens
        bool PlaysWhileOpen;
    } cases[] = {
        {"Setup", [](RunningInstance& r) { r.app.Window().Command(MainWindow::Setup); },
         [](QWidget* w) { return dynamic_cast<SetupDialog*>(w) != nullptr; }, true},
        {"Load tune(s)", [](RunningInstance& r) { r.app.player->Command(CSystemTray::LoadTunes); },
         [](QWidget* w) { return dynamic_cast<QFileDialog*>(w) != nullptr; }, true},
        {"entry editor",
         [](RunningInstance& r) {
             r.app.player->Playlist->List().selectRow(0);
             r.app.player->Playlist->Command(PlaylistDialog::EditEntry);
         },
         [](QWidget* w) { return dynamic_cast<EntryEditDialog*>(w) != nullptr; }, false},
        {"a tune's error box",
         [](RunningInstance& r) {
             const fs::path gone = r.app.setup.Folder / "gone.sndh";
             fs::copy_file(Tune, gone);
             r.app.player->List.DeleteAll();
             r.app.player->List.AddFile(gone.string(), -1, {});
             fs::remove(gone);
             r.app.player->Command(CSystemTray::Play);
         },
         [](QWidget* w) { return dynamic_cast<QMessageBox*>(w) != nullptr; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunningInstance running;
        ScratchXdg xdg(running.app.setup.Folder.Path);
        ASSERT_TRUE(running.app.player->Start(Tune));
        ASSERT_TRUE(running.app.Started());
        bool opened = false;
        RunningInstance::SecondStart second;
        bool stillOpen = false;
        QTimer::singleShot(100, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr) return;
            opened = c.IsDialog(dialog);
            second = running.StartSecond(OtherTune);
            stillOpen = QApplication::activeModalWidget() == dialog;
            dialog->close();
        });
        // Whatever is left open after a failed case goes, so that the loop ends.
        QTimer::singleShot(20000, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
        c.Open(running);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(second.Finished);
        EXPECT_EQ(second.ExitCode, 0);
        EXPECT_LT(second.Took, std::chrono::seconds(5));
        EXPECT_EQ(second.PlayedMeanwhile, c.PlaysWhileOpen);
        EXPECT_TRUE(PumpUntil([&] { return running.Plays(OtherTune); }, std::chrono::seconds(5)));
        EXPECT_EQ(running.app.player->WaitingHandOvers(), 0u);
    }
}

// A later start's file that comes while "Choose wav output file !" is open waits for it; once the
// file is chosen, it replaces the playlist before the recording starts, and the recording is of
// that tune and goes on until it is stopped.
TEST(PlayerHandOver, AFileHandedOverWhileTheRecordingsFileIsChosenIsRecorded) {
    App app;
    ASSERT_TRUE(app.player->Start(Tune));
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(app.Playing());
    const fs::path wav = app.setup.Folder / "take.wav";
    std::string title;
    bool waited = false;
    QTimer::singleShot(100, app.player.get(), [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        title = dialog->windowTitle().toStdString();
        EXPECT_TRUE(app.player->HandOverFile(HandOver{OtherTune}));
        PumpFor(std::chrono::milliseconds(200));
        waited = app.player->WaitingHandOvers() == 1 && app.player->Engine.CurrentFile == Tune;
        if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(QString::fromStdString(wav.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTimer::singleShot(10000, [] { // a failed case must not leave the dialog open
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    app.Window().Command(MainWindow::Record);
    EXPECT_EQ(title, "Choose wav output file !");
    EXPECT_TRUE(waited);
    PumpFor(std::chrono::milliseconds(700));
    EXPECT_EQ(app.player->WaitingHandOvers(), 0u);
    EXPECT_EQ(LoadShared(app.player->Engine.State.Recording), 1);
    EXPECT_TRUE(app.Playing());
    EXPECT_EQ(app.player->Engine.CurrentFile, OtherTune);
    ASSERT_GE(app.player->List.Count(), 1);
    for (int i = 0; i < app.player->List.Count(); ++i) EXPECT_EQ(app.player->List.Entry(i).Path(), OtherTune);
    EXPECT_TRUE(app.boxes.Boxes.empty());
    app.Window().Command(MainWindow::Stop);
    EXPECT_EQ(LoadShared(app.player->Engine.State.Recording), 0);
    // More than half a second of that tune, from its start, as its plug-in renders it.
    const std::string file = ReadText(wav);
    ASSERT_GT(file.size(), 44u + 176400u / 2) << file.size();
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    const fs::path reference = app.setup.Folder / "reference.wav";
    const std::string render = std::string(PLUGIN_HOST) + " -o " + reference.string() +
                               " -t 2 -b 1764 --playtime 0 " + OSTREL_PLUGIN + " " + OtherTune +
                               " > /dev/null";
    ASSERT_EQ(std::system(render.c_str()), 0);
    const std::string recorded = FromFirstSound(file.substr(44)),
                      expected = FromFirstSound(ReadText(reference).substr(44));
    ASSERT_GE(recorded.size(), 176400u / 4);
    EXPECT_TRUE(recorded.compare(0, 176400 / 4, expected, 0, 176400 / 4) == 0);
}

// What the screen shows of the main window's loop-mode indicator.
QImage ShownLoopMode(MainWindow& window) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(window.winId(), 26, 58, 51, 5)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage LoopModeImage(int mode) {
    return LoadSkinImage(std::array{259, 261, 260}[mode]).convertToFormat(QImage::Format_RGB32);
}

// A recording makes its tune repeat; however it ends, the play mode that was in use before it
// is back, on the screen and in tiv.ini. A disk that fills up ends it while its tune plays on,
// and the mode is back while the box says why.
TEST(PlayerRecording, HoweverARecordingEndsThePlayModeInUseBeforeItIsBack) {
    enum class End { Stop, Record, FullDisk, TuneEnd, HandOver, Close, Signal };
    const struct {
        const char* Name;
        End Way;
        int Mode; // before the recording
    } cases[] = {
        {"the Stop button", End::Stop, 0},
        {"the Record button again", End::Record, 1},
        {"a disk that fills up", End::FullDisk, 0},
        {"the tune's end, with Loopmode pressed meanwhile", End::TuneEnd, 1},
        {"a file handed over by a second start", End::HandOver, 0},
        {"the Close command", End::Close, 1},
        {"the end of the session (SIGTERM)", End::Signal, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        App app(true, true, "[PlaylistParameter]\nPlaylistMode=" + std::to_string(c.Mode) + "\n");
        const fs::path wav = app.setup.Folder / "take.wav";
        app.player->Control.ChooseRecordFile = [&] { return wav.string(); };
        app.player->Control.TuneEndPause = std::chrono::milliseconds(0);
        ASSERT_TRUE(app.player->Start(Tune));
        ASSERT_TRUE(app.Started());
        MainWindow& window = app.Window();
        app.Window().Command(MainWindow::Record);
        ASSERT_EQ(LoadShared(app.player->Engine.State.Recording), 1);
        EXPECT_TRUE(PumpUntil([&] { return ShownLoopMode(window) == LoopModeImage(2); }));
        PumpFor(std::chrono::milliseconds(100));
        // What the screen shows while a box is open: its loop paints the window.
        std::vector<std::string> told;
        std::optional<QImage> shownWhileTold;
        const MessageBoxHandler boxes =
            SetMessageBoxHandler([&](HWND, const std::string& text, const std::string& caption, UINT) {
                QApplication::processEvents();
                told.push_back(caption + ": " + text);
                shownWhileTold = ShownLoopMode(window);
                return IDOK;
            });
        bool ended = false; // the program
        switch (c.Way) {
        case End::Stop:
            window.Command(MainWindow::Stop);
            break;
        case End::Record:
            window.Command(MainWindow::Record);
            break;
        case End::FullDisk: {
            const FullDisk full(fs::file_size(wav) + 4096);
            EXPECT_TRUE(PumpUntil([&] { return !told.empty(); }));
            break;
        }
        case End::TuneEnd:
            // The user goes on to "play once"; then the plug-in reports the tune's end.
            window.Command(MainWindow::Loopmode);
            PostMessage(app.player->Handle, WM_TUNE_FINISHED, 0, 0);
            EXPECT_TRUE(PumpUntil([&] { return !app.player->Engine.RecordingRuns(); }));
            break;
        case End::HandOver:
            EXPECT_TRUE(app.player->HandOverFile(HandOver{OtherTune}));
            EXPECT_TRUE(PumpUntil([&] { return app.player->Engine.CurrentFile == OtherTune; }));
            break;
        case End::Close:
            window.Command(MainWindow::Close);
            ended = true;
            break;
        case End::Signal:
            app.player->Terminate();
            ended = true;
            break;
        }
        EXPECT_TRUE(PumpUntil([&] { return !app.player->Engine.RecordingRuns(); }));
        EXPECT_EQ(LoadShared(app.player->Engine.State.Recording), 0);
        if (!ended) {
            EXPECT_EQ(app.player->Engine.Settings.PlaylistMode, c.Mode);
            EXPECT_TRUE(PumpUntil([&] { return ShownLoopMode(window) == LoopModeImage(c.Mode); }));
            EXPECT_FALSE(window.IsBlinking());
            if (c.Way == End::FullDisk) {
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0],
                          "TIV - Record error: Recording stopped: " + wav.string() + "\nFile too large");
                EXPECT_TRUE(shownWhileTold == LoopModeImage(c.Mode));
                // The tune plays on, as any tune: it can be paused or left.
                for (int id : {MainWindow::Pause, MainWindow::Prev, MainWindow::Next, MainWindow::Stop})
                    EXPECT_TRUE(window.Button(id)->isEnabled()) << id;
            } else {
                EXPECT_TRUE(told.empty()) << told[0];
            }
            // The tune handed over plays; a tune whose recording the disk ended plays on.
            EXPECT_EQ(c.Way == End::HandOver || c.Way == End::FullDisk, app.Playing());
            app.player->Command(CSystemTray::Exit);
        }
        SetMessageBoxHandler(boxes);
        EXPECT_EQ(app.finished, 0);
        const std::string ini = ReadText(app.setup.Folder / "tiv.ini");
        EXPECT_NE(ini.find("PlaylistMode=" + std::to_string(c.Mode)), std::string::npos) << ini;
        // The recording was finished: its header tells the file's length.
        const std::string file = ReadText(wav);
        ASSERT_GT(file.size(), 44u);
        uint32_t riffLength = 0;
        std::memcpy(&riffLength, file.data() + 4, 4);
        EXPECT_EQ(riffLength, file.size() - 8);
    }
}

// The deferred start reports a first entry whose init routine never returns; a second start made
// while that box waits for its OK returns at once, and its file plays once the emulation
// failure has been reported, in place of the command-line file.
TEST(PlayerHandOver, ASecondStartDuringTheStartUpReportReturnsAtOnce) {
    RunningInstance running;
    running.keptOpen = 1;
    // An SNDH file whose init routine never returns (BRA.S to itself).
    const fs::path hangs = running.app.setup.Folder / "hangs.sndh";
    WriteText(hangs, std::string("\x60\xFE\x4E\x75\x4E\x75\x4E\x75\x4E\x75\x4E\x75SNDHTITLHangs\0HDNS", 30) +
                         std::string(66, '\0'));
    RunningInstance::SecondStart second;
    std::string box;
    QTimer whenBox; // the deferred start's report is up
    whenBox.setInterval(20);
    QObject::connect(&whenBox, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        whenBox.stop();
        box = running.boxes.empty() ? "" : running.boxes.back();
        second = running.StartSecond(OtherTune);
        dialog->close();
    });
    whenBox.start();
    ASSERT_TRUE(running.app.player->Start(hangs.string()));
    ASSERT_TRUE(PumpUntil([&] { return running.app.player->StartupDone(); }, std::chrono::seconds(20)));
    EXPECT_EQ(box, "Tune init failed !!!");
    EXPECT_TRUE(second.Finished);
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_LT(second.Took, std::chrono::seconds(5));
    EXPECT_FALSE(second.PlayedMeanwhile);
    EXPECT_TRUE(PumpUntil([&] { return running.Plays(OtherTune); }, std::chrono::seconds(5)));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(running.Plays(OtherTune));
    EXPECT_EQ(std::count(running.boxes.begin(), running.boxes.end(), box), 1);
}

// A tune whose init routine never returns, handed over or named at the start: its failure is
// told in one box, with no box about the stopped emulation stacked on it or following it, and the
// emulation runs again for the next tune.
TEST(PlayerHandOver, ATuneWhoseInitRunsAwayIsToldInOneBox) {
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "named at the start" : "handed over");
        App app;
        const fs::path hangs = app.setup.Folder / "hangs.sndh";
        WriteText(hangs,
                  std::string("\x60\xFE\x4E\x75\x4E\x75\x4E\x75\x4E\x75\x4E\x75SNDHTITLHangs\0HDNS", 30) +
                      std::string(66, '\0'));
        std::vector<std::string> boxes;
        int open = 0, deepest = 0;
        const MessageBoxHandler previous =
            SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
                boxes.push_back(text);
                deepest = std::max(deepest, ++open);
                QDialog box;
                QTimer::singleShot(300, &box, &QDialog::accept); // the display refresh runs meanwhile
                box.exec();
                --open;
                return IDOK;
            });
        ASSERT_TRUE(app.player->Start(atStart ? std::optional<std::string>(hangs.string()) : std::nullopt));
        ASSERT_TRUE(PumpUntil([&] { return app.player->StartupDone(); }, std::chrono::seconds(20)));
        if (!atStart) {
            ASSERT_TRUE(app.player->HandOverFile(HandOver{hangs.string()}));
        }
        PumpFor(std::chrono::milliseconds(500));
        SetMessageBoxHandler(previous);
        EXPECT_EQ(boxes, std::vector<std::string>{"Tune init failed !!!"});
        EXPECT_EQ(deepest, 1);
        EXPECT_EQ(LoadShared(app.player->Engine.Host.EmulationError), 0);
        ASSERT_TRUE(app.player->HandOverFile(HandOver{OtherTune}));
        EXPECT_TRUE(PumpUntil([&] { return app.Playing() && app.player->Engine.CurrentFile == OtherTune; }));
    }
}

// A running player that takes a later start's connection but never serves it: the later start
// fails with a message instead of waiting on.
TEST(PlayerHandOver, ASecondStartThatNobodyAnswersFailsWithAMessage) {
    TestDesktop desktop;
    SingleInstance paths(SingleInstance::DefaultFolder(), desktop.Display);
    QLockFile lock(QString::fromStdString(paths.LockPath()));
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer::removeServer(QString::fromStdString(paths.SocketPath()));
    QLocalServer mute; // accepts, never reads or answers
    ASSERT_TRUE(mute.listen(QString::fromStdString(paths.SocketPath())));
    const auto start = std::chrono::steady_clock::now();
    QProcess second;
    second.setProcessEnvironment(desktop.Environment());
    second.start(TIV_PROGRAM, {QString::fromStdString(OtherTune)});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(PumpUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(15)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    const std::string message = second.readAllStandardError().toStdString();
    EXPECT_NE(message.find("does not answer"), std::string::npos) << message;
    EXPECT_NE(message.find(OtherTune), std::string::npos) << message;
    mute.close();
}

// The end of the session while a popup menu is open (the window's system menu and the playlist
// window's menu run their own loop; the tray's does not): the menu closes, and the player ends
// from its own loop with its settings saved.
TEST(PlayerShutdown, AnEndWhileAPopupMenuIsOpenClosesItAndEndsAfterIt) {
    const struct {
        const char* Name;
        std::function<void(App&)> Open;
    } cases[] = {
        {"system menu",
         [](App& app) {
             const QPoint inTitle(60, 6);
             QContextMenuEvent event(QContextMenuEvent::Mouse, inTitle, app.Window().mapToGlobal(inTitle));
             QApplication::sendEvent(&app.Window(), &event);
         }},
        {"playlist menu button",
         [](App& app) {
             auto* button =
                 app.player->Playlist->findChild<SkinButton*>(QString::number(PlaylistDialog::EditButton));
             ASSERT_NE(button, nullptr);
             button->click();
         }},
        {"tray menu",
         [](App& app) {
             app.player->Tray.HandleTrayMessage(CSystemTray::TrayId, CSystemTray::Click::Right);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        App app(true, true, "[PlaylistWindow]\nWindowVisible=true\n");
        std::optional<int> loopLevelAtEnd;
        ASSERT_NO_FATAL_FAILURE(StartWatchingTheEnd(app, loopLevelAtEnd, 43));
        bool menuOpen = false;
        QTimer::singleShot(100, app.player.get(), [&] {
            menuOpen = QApplication::activePopupWidget() != nullptr;
            app.player->Command(CSystemTray::Exit); // as SIGTERM or the session's end does
        });
        QTimer::singleShot(10000, [] { // a failed case must not keep a menu's loop running
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        c.Open(app);
        ASSERT_TRUE(PumpUntil([&] { return app.finished.has_value(); }, std::chrono::seconds(12)));
        EXPECT_TRUE(menuOpen);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(app.finished, 0);
        EXPECT_EQ(loopLevelAtEnd, 0);
        EXPECT_EQ(app.player->Engine.Plugins().Count(), 0);
        const std::string ini = ReadText(app.setup.Folder / "tiv.ini");
        EXPECT_NE(ini.find("MasterVolumeValue=43"), std::string::npos) << ini;
    }
}

TEST(PlayerDesktop, RunsOnX11WhenADisplayOffersIt) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY");
    const struct {
        const char* Platform; // nullptr: not set
        const char* Display;
        const char* Chosen;
    } cases[] = {{nullptr, ":1", "xcb"},
                 {nullptr, nullptr, nullptr},
                 {"wayland", ":1", "wayland"},
                 {nullptr, "", nullptr}};
    for (const auto& c : cases) {
        c.Platform ? qputenv("QT_QPA_PLATFORM", c.Platform) : qunsetenv("QT_QPA_PLATFORM");
        c.Display ? qputenv("DISPLAY", c.Display) : qunsetenv("DISPLAY");
        ChooseWindowSystem();
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.Chosen != nullptr);
        if (c.Chosen) {
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.Chosen);
        }
    }
    qputenv("QT_QPA_PLATFORM", platform);
    display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
}

// A session bus that is there is used; where none is, none is started on the player's behalf.
TEST(PlayerDesktop, NeverHasASessionBusLaunched) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS"), runtime = qgetenv("XDG_RUNTIME_DIR");
    ScratchFolder withBus, withoutBus;
    WriteText(withBus / "bus", "");
    const struct {
        const char* Address; // nullptr: not set
        std::string Runtime; // empty: not set
        const char* Result;  // nullptr: left unset
    } cases[] = {{"unix:path=/run/user/1/bus", withoutBus.Path.string(), "unix:path=/run/user/1/bus"},
                 {nullptr, withBus.Path.string(), nullptr},
                 {nullptr, withoutBus.Path.string(), "disabled:"},
                 {nullptr, "", "disabled:"},
                 {"", "", "disabled:"}};
    for (const auto& c : cases) {
        c.Address ? qputenv("DBUS_SESSION_BUS_ADDRESS", c.Address) : qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        c.Runtime.empty() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", c.Runtime.c_str());
        AvoidSessionBusAutolaunch();
        EXPECT_EQ(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), c.Result != nullptr) << c.Runtime;
        if (c.Result) {
            EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.Result);
        }
    }
    address.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
