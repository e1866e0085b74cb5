// A module whose playing library crashes, played from the window: the program stays, and the
// song plays on another back end or the list goes on with the next track.

#include "AppSupport.h"
#include "CrashingModules.h"

#include <QElapsedTimer>
#include <QPushButton>

#include <csignal>

using appsupport::waitFor;
using tarnolux::TarnoluxApp;
using testsupport::TempFolder;

namespace {

// A fixture that points config and cache at a scratch folder, starts the program with silent sound
// and a reader program, and loads two tracks: a module built to crash its library while playing,
// then an ordinary one. Error messages meant for the user are collected in errors instead of being
// shown. Tests click Play on a row and poll plays() to learn which file and back end are active.
// The destructor shuts the program down.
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
        // The order fixes the rows: crash.mod is row 0 and next.mod is row 1.
        app->player.loadfiles({crash, next});
    }
    ~AppPlaybackTest() override { app->applicationWillTerminate(); }

    void playFirstRowFromTheWindow() {
        app->selectRow(0);
        auto* play = app->window->findChild<QPushButton*>("buttonplay");
        // A failed ASSERT here leaves only this helper, so the test would go on without having
        // clicked.
        ASSERT_NE(play, nullptr);
        play->click();
    }
    // This holds only while the named file, the given back end and an active module all agree.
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
    // Right after the click the first back end plays the crashing file. The wait below allows up
    // to 15 s for the handoff.
    ASSERT_TRUE(plays("crash.mod", tarnolux::MilkyPlayLib)) << app->player.lastErrorString;
    EXPECT_TRUE(waitFor([&] { return plays("crash.mod", tarnolux::BASSMODLib); }, 15000));
    EXPECT_TRUE(errors.empty());
    // Played through, the list goes on.
    EXPECT_TRUE(waitFor([&] { return plays("next.mod", tarnolux::MilkyPlayLib); }, 15000));
}

TEST_F(AppPlaybackTest, WithLibxmpChosenTheSongIsRefusedWithTheReasonAndTheNextTrackPlays) {
    // With the automatic choice of back end off, the crash is reported to the user and the list
    // moves on, instead of the song going to another back end.
    app->player.checkautolib = false;
    playFirstRowFromTheWindow();
    ASSERT_TRUE(plays("crash.mod", tarnolux::MilkyPlayLib)) << app->player.lastErrorString;
    EXPECT_TRUE(waitFor([&] { return plays("next.mod", tarnolux::MilkyPlayLib); }, 15000));
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // The message must name the file and the library that crashed.
    EXPECT_NE(errors[0].find("crash.mod\": the MilkyPlay library crashed"), std::string::npos) << errors[0];
}

// The playing process stalls (stopped, as a loaded machine or a slow sound server holds it): the
// window and the bus answer at once meanwhile, a click acts in its turn, and the song plays on in
// the same process once it runs again.
TEST_F(AppPlaybackTest, DuringAStallOfThePlaybackProcessTheWindowAndTheBusAnswerAtOnce) {
    app->selectRow(1);
    auto* play = app->window->findChild<QPushButton*>("buttonplay");
    ASSERT_NE(play, nullptr);
    play->click();
    ASSERT_TRUE(plays("next.mod", tarnolux::MilkyPlayLib)) << app->player.lastErrorString;
    const pid_t playing = app->player.playbackProcessId();
    // This waits until the position has moved, so the process is really playing before it is
    // stopped.
    ASSERT_TRUE(waitFor([&] { return app->bus.position() > 0; }, 15000));
    ::kill(playing, SIGSTOP);
    QElapsedTimer stall;
    stall.start();
    bool paused = false;
    // Over 2.5 s of stall, each bus query must answer within 1 s. One click after the first second
    // pauses the song, and the reported status must follow it.
    while (stall.elapsed() < 2500) {
        QElapsedTimer asked;
        asked.start();
        EXPECT_GT(app->bus.position(), 0);
        EXPECT_EQ(app->bus.playbackStatus(), paused ? "Paused" : "Playing");
        if (!paused && stall.elapsed() > 1000) {
            play->click(); // pauses
            paused = true;
        }
        EXPECT_LT(asked.elapsed(), 1000);
        // The condition never holds, so this just runs the event loop for 100 ms.
        waitFor([] { return false; }, 100);
    }
    ::kill(playing, SIGCONT);
    // After the process resumes, the status must still be Paused, since the click made during the
    // stall took effect.
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(app->bus.playbackStatus(), "Paused");
    play->click(); // plays on
    const qlonglong before = app->bus.position();
    EXPECT_TRUE(waitFor([&] { return app->bus.position() > before + 1000000; }, 15000));
    EXPECT_TRUE(plays("next.mod", tarnolux::MilkyPlayLib));
    // The process id is unchanged, so playback resumed rather than restarted.
    EXPECT_EQ(app->player.playbackProcessId(), playing);
    EXPECT_TRUE(errors.empty()) << errors.front();
}
