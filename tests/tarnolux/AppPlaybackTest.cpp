// A module whose playing library crashes, played from the window: the program stays, and the
// song plays on another back end or the list goes on with the next track.

#include "AppSupport.h"
#include "CrashingModules.h"

#include <QPushButton>

#include <csignal>

using appsupport::waitFor;
using tarnolux::TarnoluxApp;
using testsupport::TempFolder;

namespace {

class AppPlaybackTest : public ::testing::Test {
  protected:
    AppPlaybackTest() {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        playersupport::useDummySound();
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        options.player.readerProgram = READER_PROGRAM;
        app = std::make_unique<TarnoluxApp>(options);
        app->player.showError = [this](const std::string& text) { errors.push_back(text); };
        EXPECT_TRUE(app->awakeFromNib());
        app->applicationDidFinishLaunching();
        const std::string bytes = crashingmodules::moduleThatCrashesLibxmpWhilePlaying();
        const std::string crash =
            folder.write("music/crash.mod", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        const std::string next = folder.write(
            "music/next.mod", testsupport::readAll(testsupport::testdata("modules/mod/ponylips.mod")));
        app->player.loadfiles({crash, next});
    }
    ~AppPlaybackTest() override { app->applicationWillTerminate(); }

    void playFirstRowFromTheWindow() {
        app->selectRow(0);
        auto* play = app->window->findChild<QPushButton*>("buttonplay");
        ASSERT_NE(play, nullptr);
        play->click();
    }
    bool plays(const std::string& name, int lib) const {
        return app->transport.currentPlayingObj == name && app->player.activeLIB == lib &&
               app->player.isactivemodFile();
    }

    TempFolder folder;
    std::unique_ptr<TarnoluxApp> app;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(AppPlaybackTest, ACrashOfLibxmpWhilePlayingHandsTheSongToTheNextBackEnd) {
    ASSERT_EQ(appsupport::fileNames(app->player.record), (appsupport::Names{"crash.mod", "next.mod"}));
    playFirstRowFromTheWindow();
    ASSERT_TRUE(plays("crash.mod", tarnolux::MilkyPlayLib)) << app->player.lastErrorString;
    EXPECT_TRUE(waitFor([&] { return plays("crash.mod", tarnolux::BASSMODLib); }, 15000));
    EXPECT_TRUE(errors.empty());
    // Played through, the list goes on.
    EXPECT_TRUE(waitFor([&] { return plays("next.mod", tarnolux::MilkyPlayLib); }, 15000));
}

TEST_F(AppPlaybackTest, WithLibxmpChosenTheSongIsRefusedWithTheReasonAndTheNextTrackPlays) {
    app->player.checkautolib = false;
    playFirstRowFromTheWindow();
    ASSERT_TRUE(plays("crash.mod", tarnolux::MilkyPlayLib)) << app->player.lastErrorString;
    EXPECT_TRUE(waitFor([&] { return plays("next.mod", tarnolux::MilkyPlayLib); }, 15000));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("crash.mod\": the MilkyPlay library crashed"), std::string::npos) << errors[0];
}
