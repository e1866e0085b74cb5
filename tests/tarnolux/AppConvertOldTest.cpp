// The start of the program over the preferences of an old version: its playlists are brought up
// to date before anything is shown, and a conversion without a backup is refused and reported.

#include "PlayerSupport.h"
#include "PlaylistStore.h"
#include "TRNConvertOldPlaylist.h"
#include "TarnoluxApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using testsupport::TempFolder;

namespace {

struct OldStart {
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
        EXPECT_TRUE(defaults.synchronize());
    }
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
    std::filesystem::create_directories(mac::UserDefaults::standardPath() + ".1.0.old");
    auto app = old.start();
    ASSERT_EQ(app->player.main_record.size(), 1u);
    EXPECT_EQ(app->player.main_record[0].tbcol_size, 0);
    ASSERT_EQ(old.errors.size(), 1u);
    EXPECT_NE(old.errors[0].find("tarnolux.plist.1.0.old could not be written"), std::string::npos)
        << old.errors[0];
}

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

    std::filesystem::remove(blocked);
    auto app = old.start();
    ASSERT_EQ(app->player.main_record.size(), 1u);
    EXPECT_EQ(app->player.main_record[0].tbcol_size, 21894);
    EXPECT_EQ(old.errors.size(), 1u);
    app->applicationWillTerminate();
    EXPECT_FALSE(tarnolux::TRNConvertOldPlaylist::test(mac::UserDefaults(mac::UserDefaults::standardPath())));
}
