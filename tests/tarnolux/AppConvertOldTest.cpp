// The start of the program over the preferences of an old version: its playlists are brought up
// to date before anything is shown, and a conversion without a backup is refused and reported.

#include "PlayerSupport.h"
#include "PlaylistStore.h"
#include "TRNConvertOldPlaylist.h"
#include "TarnoluxApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using testsupport::TempFolder;

namespace {

// Prepares preferences that mark an old version (id 1, PlayerVersion "0.4.1") with a "Main
// Library" of one record holding only a name and a folder, so that the next start must convert it.
// `start` may be called more than once on the same object, and `errors` gathers the error texts of
// every start made through it.
struct OldStart {
    // The two directory variables are set before any defaults are opened, so the preferences this
    // test writes and the ones the app reads are the same.
    OldStart() {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        playersupport::useDummySound();
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        defaults.setInteger("id", 1);
        defaults.setString("PlayerVersion", "0.4.1");
        tarnolux::TrackRecord old;
        old.tbcol1 = "ponylips.mod";
        old.tbcol3 = testsupport::testdata("modules/mod");
        tarnolux::storePlaylist(defaults, "Main Library", {old});
        // Writes the preferences to disk before any app starts, since the app reads them from
        // there.
        EXPECT_TRUE(defaults.synchronize());
    }
    // `showError` is replaced before `awakeFromNib`, so errors raised while the start converts are
    // caught in `errors`; the start is expected to succeed even when the conversion is refused.
    std::unique_ptr<tarnolux::TarnoluxApp> start() {
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        auto app = std::make_unique<tarnolux::TarnoluxApp>(options);
        app->player.showError = [this](const std::string& text) { errors.push_back(text); };
        EXPECT_TRUE(app->awakeFromNib());
        return app;
    }
    TempFolder folder;
    std::vector<std::string> errors;
};

} // namespace

// After the start the record carries the values read from the file: a size of 21894 and a length
// of 125 × 176400 = 22050000. A backup exists, and the version written at quit makes `test` false.
TEST(AppConvertOld, AnOldLibraryIsConvertedAtStart) {
    OldStart old;
    auto app = old.start();
    ASSERT_EQ(app->player.main_record.size(), 1u);
    EXPECT_EQ(app->player.main_record[0].tbcol_size, 21894);
    EXPECT_EQ(app->player.main_record[0].tbcol_length, 125 * 176400);
    EXPECT_FALSE(app->player.main_record[0].tbcol_tracker.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(tarnolux::TRNConvertOldPlaylist::backupPath(app->defaults)));
    EXPECT_TRUE(old.errors.empty());
    app->applicationWillTerminate();
    EXPECT_FALSE(tarnolux::TRNConvertOldPlaylist::test(mac::UserDefaults(mac::UserDefaults::standardPath())))
        << "the version written at quit ends it";
}

TEST(AppConvertOld, NoBackupIsReportedAndNothingChanges) {
    OldStart old;
    // A directory in place of the backup file means the backup cannot be written, so the record
    // keeps its unconverted size of 0 and exactly one error names the file.
    std::filesystem::create_directories(mac::UserDefaults::standardPath() + ".1.0.old");
    auto app = old.start();
    ASSERT_EQ(app->player.main_record.size(), 1u);
    EXPECT_EQ(app->player.main_record[0].tbcol_size, 0);
    ASSERT_EQ(old.errors.size(), 1u);
    EXPECT_NE(old.errors[0].find("tarnolux.plist.1.0.old could not be written"), std::string::npos)
        << old.errors[0];
}

// Even a full launch and quit after the refused conversion must leave the version at "0.4.1" and
// `test` true, with the one record kept.
TEST(AppConvertOld, AConversionThatFailedIsTriedAgainAtTheNextStart) {
    OldStart old;
    const std::string blocked = mac::UserDefaults::standardPath() + ".1.0.old";
    std::filesystem::create_directories(blocked);
    {
        auto app = old.start();
        ASSERT_EQ(old.errors.size(), 1u);
        app->applicationDidFinishLaunching({});
        app->applicationWillTerminate();
    }
    const mac::UserDefaults stored(mac::UserDefaults::standardPath());
    EXPECT_EQ(stored.stringForKey("PlayerVersion"), "0.4.1");
    EXPECT_TRUE(tarnolux::TRNConvertOldPlaylist::test(stored));
    EXPECT_EQ(tarnolux::loadPlaylist(stored, "Main Library").size(), 1u);

    // With the block removed, the next start converts. `errors` stays at 1 because this second
    // start, on the same `old`, adds no error of its own.
    std::filesystem::remove(blocked);
    auto app = old.start();
    ASSERT_EQ(app->player.main_record.size(), 1u);
    EXPECT_EQ(app->player.main_record[0].tbcol_size, 21894);
    EXPECT_EQ(old.errors.size(), 1u);
    app->applicationWillTerminate();
    EXPECT_FALSE(tarnolux::TRNConvertOldPlaylist::test(mac::UserDefaults(mac::UserDefaults::standardPath())));
}

// A user's old preferences with a playlist of their own and a file that crashes the decoding
// libraries: the start shows the conversion panel, reads every file in the reader process, so
// the broken one costs only its own values, converts every listed playlist and shows the result.
TEST(AppConvertOld, EveryListedPlaylistIsConvertedAndABrokenFileCostsOnlyItself) {
    OldStart old;
    ::setenv("TARNOLUX_READER_FAULTS", "1", 1);
    const std::string music = old.folder.file("music");
    // Twelve bytes that no library reads correctly; its size of 12 is the one value it keeps.
    const std::string broken =
        old.folder.write("music/broken.med", {'R', 'E', 'A', 'D', 'E', 'R', '-', 'C', 'R', 'A', 'S', 'H'});
    // A reader that notes each file it is given, then reads it as the real one does.
    const std::string log = old.folder.file("read.log");
    const std::string reader = old.folder.file("reader");
    // `for last; do :; done` leaves the final argument, the file, in `$last`. The script appends
    // it to the log, then `exec` runs the real reader with every argument unchanged.
    std::ofstream(reader) << "#!/bin/sh\nfor last; do :; done\nprintf '%s\\n' \"$last\" >> '" << log
                          << "'\nexec '" << READER_PROGRAM << "' \"$@\"\n";
    // Owner read, write and execute, so the program can run the script.
    std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
    {
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        // Each record carries a kept title in `tbcol2` and "3" in `tbcol4`, so the test can show
        // that the conversion keeps these fields.
        const auto record = [](const std::string& folder, const std::string& name) {
            tarnolux::TrackRecord r;
            r.tbcol1 = name;
            r.tbcol3 = folder;
            r.tbcol2 = "kept " + name;
            r.tbcol4 = "3";
            return r;
        };
        const std::string mods = testsupport::testdata("modules/mod"),
                          xms = testsupport::testdata("modules/xm");
        tarnolux::storePlaylist(
            defaults, "Main Library",
            {record(mods, "ponylips.mod"), record(music, "broken.med"), record(xms, "stereo.xm")});
        tarnolux::storePlaylist(defaults, "Party", {record(xms, "stereo.xm")});
        // The playlist list names both playlists in `tb2col1`, so "Party" is converted as well as
        // the library.
        std::vector<mac::PropertyList> rows;
        for (const char* name : {"Main Library", "Party"}) {
            mac::PropertyList row;
            row.setString("tb2col1", name);
            rows.push_back(std::move(row));
        }
        defaults.setDictionaryArray("ModPlayerPlaylist", rows);
        ASSERT_TRUE(defaults.synchronize());
    }
    bool panelSeen = false;
    // The timer fires only while the start runs events, so `panelSeen` shows that the panel was
    // visible at some point during the start.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "convertOldPlaylistPanel" && w->isVisible()) panelSeen = true;
    });
    watch.start(5);
    tarnolux::AppOptions options;
    options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
    options.player.readerProgram = reader;
    tarnolux::TarnoluxApp app(options);
    // Each read may take up to 5000 ms.
    app.player.reader.timeLimit = std::chrono::milliseconds(5000);
    app.player.showError = [&](const std::string& text) { old.errors.push_back(text); };
    ASSERT_TRUE(app.awakeFromNib());
    app.applicationDidFinishLaunching();
    watch.stop();
    ::unsetenv("TARNOLUX_READER_FAULTS");
    EXPECT_TRUE(panelSeen);
    EXPECT_TRUE(old.errors.empty());

    const auto& library = app.player.main_record;
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[0].tbcol_size, 21894);
    EXPECT_EQ(library[0].tbcol_length, 125 * 176400);
    EXPECT_FALSE(library[0].tbcol_tracker.empty());
    // The broken file keeps its record and size but gets no length and no tracker; the records on
    // either side are still filled.
    EXPECT_EQ(library[1].tbcol_size, 12) << "the broken file keeps its record and size";
    EXPECT_EQ(library[1].tbcol_length, 0);
    EXPECT_TRUE(library[1].tbcol_tracker.empty());
    EXPECT_GT(library[2].tbcol_length.value_or(0), 0);
    for (const auto& r : library) {
        EXPECT_EQ(r.tbcol2, "kept " + r.tbcol1) << "names and counts stay";
        EXPECT_EQ(r.tbcol4, "3");
    }
    const auto party = tarnolux::loadPlaylist(app.defaults, "Party");
    ASSERT_EQ(party.size(), 1u);
    // Party's copy of stereo.xm receives the same length as the library's.
    EXPECT_EQ(party[0].tbcol_length, library[2].tbcol_length);
    EXPECT_EQ(app.player.record.size(), 3u);
    // The backup holds the preferences as they were before.
    const mac::UserDefaults backup(tarnolux::TRNConvertOldPlaylist::backupPath(app.defaults));
    EXPECT_EQ(backup.stringForKey("PlayerVersion"), "0.4.1");
    ASSERT_EQ(tarnolux::loadPlaylist(backup, "Main Library").size(), 3u);
    // The backup's first record still has size 0, as before the conversion.
    EXPECT_EQ(tarnolux::loadPlaylist(backup, "Main Library")[0].tbcol_size, 0);
    // Every file was read outside the program.
    const std::string read = testsupport::readText(log);
    // Each path is expected on its own line of the log, so every file passed through the outside
    // reader.
    for (const std::string& path : {testsupport::testdata("modules/mod/ponylips.mod"), broken,
                                    testsupport::testdata("modules/xm/stereo.xm")})
        EXPECT_NE(read.find(path + "\n"), std::string::npos) << path;
    app.applicationWillTerminate();
}

// The program asked to end while the conversion waits for a file: it ends soon, and the whole
// conversion runs again at the next start instead of leaving the unread records without values.
TEST(AppConvertOld, AConversionEndedByAStopRunsAgainAtTheNextStart) {
    OldStart old;
    ::setenv("TARNOLUX_READER_FAULTS", "1", 1);
    // A file the reader hangs on, so the conversion blocks waiting for it.
    const std::string hang =
        old.folder.write("music/slow.mod", {'R', 'E', 'A', 'D', 'E', 'R', '-', 'H', 'A', 'N', 'G'});
    {
        mac::UserDefaults defaults(mac::UserDefaults::standardPath());
        tarnolux::TrackRecord r;
        r.tbcol1 = "slow.mod";
        r.tbcol3 = old.folder.file("music");
        // Appended to the one record `OldStart` stored, making two.
        auto library = tarnolux::loadPlaylist(defaults, "Main Library");
        library.push_back(r);
        tarnolux::storePlaylist(defaults, "Main Library", library);
        ASSERT_TRUE(defaults.synchronize());
    }
    QElapsedTimer clock;
    clock.start();
    tarnolux::AppOptions options;
    options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
    options.player.readerProgram = READER_PROGRAM;
    // A stop is requested after 500 ms. With a 20000 ms read limit, `awakeFromNib` returning
    // within 10000 ms shows that the stop cut the wait short.
    options.stopRequested = [&] { return clock.elapsed() > 500; };
    {
        tarnolux::TarnoluxApp app(options);
        app.player.reader.timeLimit = std::chrono::milliseconds(20000);
        ASSERT_TRUE(app.awakeFromNib());
        EXPECT_LT(clock.elapsed(), 10000);
        app.applicationDidFinishLaunching();
        app.applicationWillTerminate();
    }
    ::unsetenv("TARNOLUX_READER_FAULTS");
    // After the stopped run the version is still "0.4.1", `test` is true and both records remain,
    // so the next start converts the whole library again.
    const mac::UserDefaults stored(mac::UserDefaults::standardPath());
    EXPECT_EQ(stored.stringForKey("PlayerVersion"), "0.4.1");
    EXPECT_TRUE(tarnolux::TRNConvertOldPlaylist::test(stored));
    EXPECT_EQ(tarnolux::loadPlaylist(stored, "Main Library").size(), 2u);
}
