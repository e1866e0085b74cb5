// The player window's controls with each back end, in the program's own process and in a playback
// process of their own: what the back end reports (position, time, play state, the sound that
// reaches the output) and what the window shows must be the same either way.

#include "AppSupport.h"
#include "AppWindows.h"
#include "FrequenzWindow.h"
#include "MainWindow.h"
#include "TRNFrequenzView.h"
#include "TRWPrefWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>
#include <cstring>

using appsupport::waitFor;
using tarnolux::TarnoluxApp;
using testsupport::TempFolder;

namespace {

struct BackEndCase {
    const char* lib;
    int id;
    bool ownProcess;
};

std::string caseName(const ::testing::TestParamInfo<BackEndCase>& info) {
    return std::string(info.param.lib) + (info.param.ownProcess ? "InPlaybackProcess" : "InProgram");
}

void PrintTo(const BackEndCase& c, std::ostream* out) {
    *out << c.lib << (c.ownProcess ? " in a playback process" : " in the program");
}

// The elapsed seconds of the status line's "m:ss/" part; -1 when there is none.
int shownSeconds(const std::string& status) {
    const size_t slash = status.find('/');
    const size_t colon = status.rfind(':', slash);
    const size_t start = status.rfind(' ', colon);
    if (slash == std::string::npos || colon == std::string::npos || start == std::string::npos) return -1;
    return std::stoi(status.substr(start + 1, colon - start - 1)) * 60 +
           std::stoi(status.substr(colon + 1, slash - colon - 1));
}

class PlayerWindowTest : public ::testing::TestWithParam<BackEndCase> {
  protected:
    PlayerWindowTest() {
        ::setenv("XDG_CONFIG_HOME", folder.file("config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", folder.file("cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        // SDL's disk driver writes what the output plays to a file, about as fast as it would
        // sound (one buffer of 1024 frames, 23 ms, then a pause of as long), in this process and
        // in the playback process alike.
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "23", 1);
        tarnolux::AppOptions options;
        options.player.mikmodDriver = tarnolux::MikModDriver::NoSound;
        options.player.readerProgram = READER_PROGRAM;
        app = std::make_unique<TarnoluxApp>(options);
        if (!GetParam().ownProcess) app->player.reader.program.clear();
        // These cases check what each answer of the playback process says: a loaded machine's
        // delays are waited for.
        app->player.playbackWait = std::chrono::seconds(5);
        app->player.showError = [this](const std::string& text) { errors.push_back(text); };
        EXPECT_TRUE(app->awakeFromNib());
        app->applicationDidFinishLaunching();
        window = app->window.get();
        slider = window->findChild<QSlider*>("positioncontrol");
        chooseBackEndFromTheMenu();
    }
    ~PlayerWindowTest() override {
        app->applicationWillTerminate();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Automatic choice off, then the case's back end, as the Back ends menu does it.
    void chooseBackEndFromTheMenu() {
        QMenu* menu = window->menuBar()->findChild<QMenu*>("menuControl");
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->objectName() == "menuAutoLibChange" && a->isChecked()) a->trigger();
        }
        for (QAction* a : menu->actions())
            if (a->text() == GetParam().lib) a->trigger();
        ASSERT_EQ(app->player.activeLIB, GetParam().id);
    }

    // Adds the files and plays the first row with the window's play button.
    void play(const std::vector<std::string>& files) {
        app->player.loadfiles(files);
        app->selectRow(0);
        window->findChild<QPushButton*>("buttonplay")->click();
        ASSERT_TRUE(plays()) << app->player.lastErrorString;
        EXPECT_EQ(app->player.playsInOwnProcess(), GetParam().ownProcess);
        // The first tick after the start enables the position slider, except for TFMX, whose
        // positions are not the module's.
        if (GetParam().id == tarnolux::TFMXLib) {
            waitForTicks();
            EXPECT_FALSE(slider->isEnabled());
        } else {
            ASSERT_TRUE(waitFor([&] { return slider->isEnabled(); }, 5000));
        }
    }
    bool plays() { return app->player.activeLIB == GetParam().id && app->player.isactivemodFile(); }
    std::string status() const { return app->transport.view.statusLine; }

    // Where on the slider the value lies, and what a press at an x gives.
    QPoint sliderPoint(double fraction) const {
        return QPoint(int(std::lround(slider->width() * fraction)), slider->height() / 2);
    }
    QPoint knobCentre() const {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = slider->value();
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }
    void send(QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(slider->mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    }
    // After the player's tick, the status line and the handle show the position the back end
    // reports: the one asked for, or the next one when it got there meanwhile.
    bool follows(int asked) {
        return waitFor(
            [&] {
                const int position = app->player.getSngPosition();
                const std::string shown = "(" + std::to_string(position) + "/" +
                                          std::to_string(app->player.modfileInfo.PositionCount) + ")";
                return (position == asked || position == asked + 1) && slider->value() == position &&
                       status().find(shown) != std::string::npos;
            },
            5000);
    }

    // An item of the Controls menu.
    void choose(const char* title) {
        QMenu* menu = window->menuBar()->findChild<QMenu*>("menuControls");
        for (QAction* a : menu->actions())
            if (a->text() == title) return a->trigger();
        ADD_FAILURE() << "no menu item " << title;
    }
    // Whether the back end's sound reaches the output: BASSMOD and MilkyPlay play through it here;
    // libmikmod has its own (none in these tests).
    bool soundIsHeard() const { return GetParam().id != tarnolux::MikModLib; }
    // Whether the last sound is loud, or silent; always true where the sound is not heard.
    bool sounds(bool loud) {
        return !soundIsHeard() || waitFor(
                                      [&] {
                                          const auto pcm = lastSound();
                                          const auto peak = std::max_element(
                                              pcm.begin(), pcm.end(),
                                              [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
                                          const int level = peak == pcm.end() ? 0 : std::abs(*peak);
                                          return loud ? level > 1000 : !pcm.empty() && level < 64;
                                      },
                                      5000);
    }

    // A box or slider of the back ends' option pane in the preferences.
    QCheckBox* optionBox(const char* name) const {
        return app->windows->prefWindow->findChild<QCheckBox*>(name);
    }
    QSlider* optionSlider(const char* name) const {
        return app->windows->prefWindow->findChild<QSlider*>(name);
    }
    // Until the player's tick has run twice.
    void waitForTicks() {
        int ticks = 0;
        const auto connection =
            QObject::connect(window, &tarnolux::MainWindow::transportShown, [&] { ++ticks; });
        waitFor([&] { return ticks >= 2; }, 5000);
        QObject::disconnect(connection);
    }

    // The last quarter second of what the output played, as 16-bit samples.
    std::vector<int16_t> lastSound() const {
        const auto bytes = testsupport::readAll(played);
        // Whole frames only: a write may be under way.
        const size_t end = bytes.size() & ~size_t(3);
        const size_t want = std::min<size_t>(end, 44100);
        std::vector<int16_t> pcm(want / 2);
        // The output starts its file anew each time it opens: it may be empty now.
        if (want > 0) std::memcpy(pcm.data(), bytes.data() + end - want, want);
        return pcm;
    }

    TempFolder folder;
    const std::string played = folder.file("played.raw");
    std::unique_ptr<TarnoluxApp> app;
    tarnolux::MainWindow* window = nullptr;
    QSlider* slider = nullptr;
    std::vector<std::string> errors;
};

const std::string kMonday = testsupport::testdata("modules/mod/Monday.mod");

} // namespace

TEST_P(PlayerWindowTest, AClickOnThePositionSliderAndADragSeekAndTheHandleFollowsTheSong) {
    play({kMonday});
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 8); // Monday.mod's positions

    // A click at 80% of the slider: position 7 of 8.
    QTest::mouseClick(slider, Qt::LeftButton, {}, sliderPoint(0.8));
    EXPECT_EQ(slider->value(), 7);
    const int reported = app->player.getSngPosition();
    EXPECT_TRUE(reported == 7 || reported == 8) << reported; // it plays on meanwhile
    EXPECT_TRUE(follows(7)) << slider->value() << " " << status();
    if (GetParam().id == tarnolux::MilkyPlayLib) {
        // MilkyPlay knows when each position starts: the time goes there too.
        const auto& starts = app->player.modfileInfo.TimePositions;
        ASSERT_EQ(starts.size(), 8u);
        EXPECT_GE(shownSeconds(status()), starts[6]) << status();
    }

    // A drag of the handle to a third of the way: position 3.
    send(QEvent::MouseButtonPress, knobCentre(), Qt::LeftButton);
    ASSERT_TRUE(slider->isSliderDown());
    send(QEvent::MouseMove, sliderPoint(0.5), Qt::LeftButton);
    send(QEvent::MouseMove, sliderPoint(0.3), Qt::LeftButton);
    // The tick does not take the handle from under the mouse.
    const int dragged = slider->value();
    app->tick();
    EXPECT_EQ(slider->value(), dragged);
    send(QEvent::MouseButtonRelease, sliderPoint(0.3), Qt::NoButton);
    EXPECT_EQ(dragged, 3);
    const int afterDrag = app->player.getSngPosition();
    EXPECT_TRUE(afterDrag == 3 || afterDrag == 4) << afterDrag;
    EXPECT_TRUE(follows(3)) << slider->value() << " " << status();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_P(PlayerWindowTest, TheTransportControlsActOnTheBackEndAsTheyDoInTheProgram) {
    play({kMonday});
    EXPECT_TRUE(sounds(true));
    choose("Next Position");
    EXPECT_TRUE(follows(2)) << status();
    choose("Next Position");
    EXPECT_TRUE(follows(3)) << status();
    choose("Previous Position");
    EXPECT_TRUE(follows(2)) << status();

    auto* playButton = window->findChild<QPushButton*>("buttonplay");
    playButton->click(); // pauses
    EXPECT_TRUE(app->player.ispausedmodFile());
    EXPECT_TRUE(sounds(false));
    playButton->click(); // plays on
    EXPECT_FALSE(app->player.ispausedmodFile());
    EXPECT_TRUE(plays());
    EXPECT_TRUE(sounds(true));

    auto* volume = window->findChild<QSlider*>("volumecontrol");
    volume->setValue(0);
    EXPECT_TRUE(sounds(false));
    volume->setValue(100);
    EXPECT_TRUE(sounds(true));

    window->findChild<QPushButton*>("buttonstop")->click();
    EXPECT_FALSE(app->player.isactivemodFile());
    EXPECT_TRUE(waitFor([&] { return !slider->isEnabled(); }, 5000));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// How far apart the two channels of the last sound are: the energy of left minus right over that
// of both (0 for the same signal on both sides, about 1 for unrelated ones). Mono output read as
// left and right pairs gives neighbouring samples of one signal, which hardly differ.
double channelDifference(const std::vector<int16_t>& pcm) {
    double difference = 0, both = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const double l = pcm[i], r = pcm[i + 1];
        difference += (l - r) * (l - r);
        both += l * l + r * r;
    }
    return both > 0 ? difference / both : -1;
}

TEST_P(PlayerWindowTest, AnOutputOptionChangedWhilePlayingIsHeardAtOnceAndTheSongPlaysOnFromItsPosition) {
    // Each back end's option that needs its output set up anew.
    const char* box = GetParam().id == tarnolux::MilkyPlayLib ? "milkyplayCheck44khz"
                      : GetParam().id == tarnolux::BASSMODLib ? "bassmodCheckStereo"
                                                               : "mikmodCheckStereo";
    ASSERT_NE(optionBox(box), nullptr);
    ASSERT_TRUE(optionBox(box)->isChecked());
    play({kMonday});
    QTest::mouseClick(slider, Qt::LeftButton, {}, sliderPoint(0.8));
    ASSERT_TRUE(follows(7)) << status();
    const auto sounds = [&](bool stereo) {
        return waitFor(
            [&] {
                const double difference = channelDifference(lastSound());
                // Monday.mod gives 0.2 to 0.6 in stereo, about 0.01 in mono.
                return stereo ? difference > 0.15 : difference >= 0 && difference < 0.05;
            },
            5000);
    };
    if (GetParam().id == tarnolux::BASSMODLib) {
        EXPECT_TRUE(sounds(true)) << channelDifference(lastSound());
    }

    optionBox(box)->click();
    EXPECT_TRUE(plays());
    EXPECT_TRUE(app->transport.currentPlayingObj == "Monday.mod");
    const int position = app->player.getSngPosition();
    EXPECT_TRUE(position == 7 || position == 8) << position;
    EXPECT_TRUE(follows(position)) << status();
    if (GetParam().id == tarnolux::BASSMODLib) {
        EXPECT_TRUE(sounds(false)) << channelDifference(lastSound());
    }

    optionBox(box)->click();
    EXPECT_TRUE(plays());
    if (GetParam().id == tarnolux::BASSMODLib) {
        EXPECT_TRUE(sounds(true)) << channelDifference(lastSound());
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The options of the back ends' panes that act on the song that plays, with the back ends that
// have them.
using BackEndOptionsTest = PlayerWindowTest;

TEST_P(BackEndOptionsTest, ActOnTheSongThatPlaysAsTheyDoInTheProgram) {
    play({kMonday});
    if (GetParam().id == tarnolux::BASSMODLib) {
        // No pan separation: the same sound on both sides.
        EXPECT_TRUE(waitFor([&] { return channelDifference(lastSound()) > 0.15; }, 5000));
        optionSlider("bassmodPanSep")->setValue(0);
        EXPECT_TRUE(waitFor([&] { return channelDifference(lastSound()) == 0; }, 5000))
            << channelDifference(lastSound());
        optionSlider("bassmodPanSep")->setValue(50);
        EXPECT_TRUE(waitFor([&] { return channelDifference(lastSound()) > 0.15; }, 5000));
    } else {
        // The tempo and the reverb, and their texts, stay as set while the song plays on.
        optionSlider("mikmodSpeedControl")->setValue(200);
        optionSlider("mikmodReverbcontrol")->setValue(5);
        waitForTicks();
        EXPECT_EQ(app->player.settings.mikmodSpeedControl, 200);
        EXPECT_EQ(app->player.mikmodCurrentTempo, "200");
        EXPECT_EQ(app->player.mikmodCurrentReverb, "5");
    }
    EXPECT_TRUE(plays());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_P(BackEndOptionsTest, TheSpectrumWindowShowsTheLevelsOfTheSongThatPlays) {
    play({kMonday});
    QAction* toggle = window->menuBar()->findChild<QAction*>("showFrequenz");
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    ASSERT_TRUE(app->frequenzWindow->isVisible());
    const tarnolux::TRNFrequenzView& view = *app->frequenzWindow->view();
    const auto anyBar = [&] {
        for (int i = 0; i <= view.stepAnz(); ++i)
            if (view.barHeight(i) > 0) return true;
        return false;
    };
    // Only libmikmod tells the levels of its voices.
    const bool bars = GetParam().id == tarnolux::MikModLib;
    EXPECT_EQ(waitFor(anyBar, bars ? 5000 : 1500), bars);
    toggle->trigger();
    EXPECT_TRUE(plays());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, BackEndOptionsTest,
                         ::testing::Values(BackEndCase{"BASSMOD", tarnolux::BASSMODLib, false},
                                           BackEndCase{"BASSMOD", tarnolux::BASSMODLib, true},
                                           BackEndCase{"Mikmod", tarnolux::MikModLib, false},
                                           BackEndCase{"Mikmod", tarnolux::MikModLib, true}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(BackEnds, PlayerWindowTest,
                         ::testing::Values(BackEndCase{"MilkyPlay", tarnolux::MilkyPlayLib, false},
                                           BackEndCase{"MilkyPlay", tarnolux::MilkyPlayLib, true},
                                           BackEndCase{"BASSMOD", tarnolux::BASSMODLib, false},
                                           BackEndCase{"BASSMOD", tarnolux::BASSMODLib, true},
                                           BackEndCase{"Mikmod", tarnolux::MikModLib, false},
                                           BackEndCase{"Mikmod", tarnolux::MikModLib, true}),
                         caseName);

// The sub-songs of a module that MilkyPlay finds, stepped through with the Next button.
using SubSongTest = PlayerWindowTest;

TEST_P(SubSongTest, TheNextButtonWalksTheSubSongsThenTheList) {
    const std::string three = folder.write("music/a-three.mod", playersupport::shortModule(3, 16, true));
    const std::string after = folder.write("music/b-after.mod", playersupport::shortModule(1, 64, true));
    // Each sub-song lasts a third of a second: looped, it waits for the button.
    optionBox("milkyplayCheckLooping")->click();
    play({three, after});
    ASSERT_EQ(app->player.modfileInfo.TotalSubSongs, 2);
    auto* next = window->findChild<QPushButton*>("buttonnext");
    for (int song : {1, 2}) {
        next->click();
        EXPECT_TRUE(plays());
        EXPECT_EQ(app->transport.currentPlayingObj, "a-three.mod");
        EXPECT_EQ(app->player.modfileInfo.CurrentSubSong, song);
        // Each sub-song is a position of its own, which the handle shows.
        EXPECT_TRUE(follows(song + 1)) << status();
    }
    next->click();
    EXPECT_TRUE(plays());
    EXPECT_EQ(app->transport.currentPlayingObj, "b-after.mod");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SubSongTest,
                         ::testing::Values(BackEndCase{"MilkyPlay", tarnolux::MilkyPlayLib, false},
                                           BackEndCase{"MilkyPlay", tarnolux::MilkyPlayLib, true}),
                         caseName);

// TFMX plays in the program: its Stereo box acts on the song that plays as the others do.
using TfmxWindowTest = PlayerWindowTest;

TEST_P(TfmxWindowTest, UntickingStereoMakesTheSongThatPlaysMono) {
    play({testsupport::testdata("tfmx/mdat.Turrican2_world_1")});
    const std::string playing = app->transport.currentPlayingObj;
    EXPECT_TRUE(waitFor([&] { return channelDifference(lastSound()) > 0.15; }, 5000));
    optionBox("tfmxCheckStereo")->click();
    EXPECT_TRUE(plays());
    EXPECT_EQ(app->transport.currentPlayingObj, playing);
    EXPECT_TRUE(waitFor([&] { return channelDifference(lastSound()) == 0; }, 5000))
        << channelDifference(lastSound());
    optionBox("tfmxCheckStereo")->click();
    EXPECT_TRUE(plays());
    EXPECT_TRUE(waitFor([&] { return channelDifference(lastSound()) > 0.15; }, 5000));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, TfmxWindowTest,
                         ::testing::Values(BackEndCase{"TFMX", tarnolux::TFMXLib, false}), caseName);
