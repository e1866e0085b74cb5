// The spectrum window and the status line in the running program: bars from a module playing
// through MikMod, the Window menu toggle, the summary's time style and the settings kept.

#include "AppSupport.h"
#include "FrequenzWindow.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "Transport.h"
#include "TRNFrequenzView.h"
#include "TRNSlider.h"
#include "TRNStatusLine.h"

#include <QAction>
#include <QMenuBar>
#include <QSpinBox>
#include <QTest>

#include <mikmod.h>

using appsupport::StartedApp;
using tarnolux::TRNFrequenzView;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

// Looks the action up by its object name among all children of the main window's menu bar, so it
// is found whichever menu holds it; findChild gives nullptr when no child has that name.
QAction* menuAction(tarnolux::TarnoluxApp& app, const char* name) {
    return app.window->menuBar()->findChild<QAction*>(name);
}

} // namespace

TEST(AppLook, AModulePlayingThroughMikModRaisesBarsInItsChannelsBands) {
    TempFolder folder;
    StartedApp started(folder);
    tarnolux::TarnoluxApp& app = *started.app;
    // Checked before the window's view is dereferenced on the next line.
    ASSERT_NE(app.frequenzWindow, nullptr);
    TRNFrequenzView& view = *app.frequenzWindow->view();
    EXPECT_GE(app.getfrequenzWindowWidth(), TRNFrequenzView::kWidth);

    // Automatic back-end choice is switched off before the menu choice, and the assertion after
    // loading confirms MikMod is the active back end.
    app.player.checkautolib = false;
    app.player.selectLibFromMenu("Mikmod");
    app.player.setActiveLib();
    app.openFiles({testdata("modules/mod/ponylips.mod")});
    ASSERT_TRUE(app.player.isactivemodFile());
    ASSERT_EQ(app.player.activeLIB, tarnolux::MikModLib);
    // Room for 4096 frames of two int16 samples each, 8192 values in all, matching the 4096 passed
    // to decode.
    std::vector<int16_t> block(2 * 4096);
    app.player.mikmodOutput.decode(block.data(), 4096);

    // Hidden: the controller gathers nothing and the bars stay down.
    view.setFreqenz();
    view.drawFreqenz();
    // The loop runs from 0 through stepAnz inclusive, so every index the view reports is checked,
    // not just stepAnz of them.
    for (int i = 0; i <= view.stepAnz(); ++i) EXPECT_LE(view.barHeight(i), 0);

    QAction* toggle = menuAction(app, "showFrequenz");
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    ASSERT_TRUE(app.frequenzWindow->isVisible());
    app.frequenzWindow->freqSteps->setValue(8);
    // What each sounding channel should light: its band of 8 over 0 to the mixing rate, at its
    // volume / 216.
    std::map<int, int> expected;
    // Decoded again after the window is shown, so the voice state read below and the levels the
    // view fetches come from the same block.
    app.player.mikmodOutput.decode(block.data(), 4096);
    app.player.mikmodOutput.locked([&] {
        for (int channel = 0; channel < app.player.modfileInfo.NumberOfChannels; ++channel) {
            // Integer division truncates: a real volume of 500 gives 2, and any volume below 216
            // gives 0, so that channel is left out.
            const int v = int(Voice_RealVolume(SBYTE(channel)) / 216);
            // Channels landing in the same band overwrite each other in the map, so each band
            // keeps the level of the highest-numbered sounding channel in it.
            if (v > 0)
                expected[int(tarnolux::frequencyBand(Voice_GetFrequency(SBYTE(channel)), md_mixfreq, 8))] = v;
        }
    });
    // Without at least one sounding channel, the loop below would check nothing and pass.
    ASSERT_FALSE(expected.empty()) << "the module sounds";
    view.setFreqenz();
    view.drawFreqenz();
    EXPECT_EQ(view.stepAnz(), 8);
    for (const auto& [band, level] : expected) {
        SCOPED_TRACE(band);
        EXPECT_EQ(view.barHeight(band), level);
        EXPECT_GT(view.barRect(band).height(), 0);
    }
    toggle->trigger();
    EXPECT_FALSE(app.frequenzWindow->isVisible());
    // Closing from the menu also clears the player's spectrumVisible flag.
    EXPECT_FALSE(app.player.spectrumVisible);
}

// The spectrum window opened from the Window menu while a module plays: its own timers fetch and
// draw, bars rise only for the back end that gives levels, fall once the song is paused, and the
// window closes again from the menu.
TEST(AppLook, TheSpectrumWindowOpenedWhileAModulePlaysFollowsIt) {
    // Only MikMod is expected to give levels, and with MilkyPlay no bar may rise at all.
    const struct {
        const char* backEnd;
        tarnolux::MusicLibId lib;
        bool bars;
    } cases[] = {{"Mikmod", tarnolux::MikModLib, true}, {"MilkyPlay", tarnolux::MilkyPlayLib, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backEnd);
        TempFolder folder;
        StartedApp started(folder);
        tarnolux::TarnoluxApp& app = *started.app;
        TRNFrequenzView& view = *app.frequenzWindow->view();
        // Same inclusive range as the first test, from 0 through stepAnz.
        const auto anyBar = [&] {
            for (int i = 0; i <= view.stepAnz(); ++i)
                if (view.barHeight(i) > 0) return true;
            return false;
        };
        app.player.checkautolib = false;
        app.player.selectLibFromMenu(c.backEnd);
        app.player.setActiveLib();
        app.openFiles({testdata("modules/mod/ponylips.mod")});
        ASSERT_TRUE(app.player.isactivemodFile());
        ASSERT_EQ(app.player.activeLIB, c.lib);
        // Only MikMod's output is decoded by hand here; MilkyPlay gets no such call.
        if (c.lib == tarnolux::MikModLib) {
            std::vector<int16_t> block(2 * 4096);
            app.player.mikmodOutput.decode(block.data(), 4096);
        }
        // Polls for up to 300 ms and expects the condition never to hold while the window is
        // hidden.
        EXPECT_FALSE(appsupport::waitFor(anyBar, 300)) << "nothing is drawn while the window is hidden";

        QAction* toggle = menuAction(app, "showFrequenz");
        toggle->trigger();
        ASSERT_TRUE(app.frequenzWindow->isVisible());
        // MikMod gets up to 2000 ms for a bar to appear; for MilkyPlay the 500 ms must pass with
        // every bar still at zero.
        EXPECT_EQ(appsupport::waitFor(anyBar, c.bars ? 2000 : 500), c.bars);
        if (c.bars) {
            // Paused, the levels stay as they were and the bars fall to nothing.
            app.transport.pause();
            // The song must really be paused, or the falling bars would prove nothing.
            ASSERT_TRUE(app.player.ispausedmodFile());
            EXPECT_TRUE(appsupport::waitFor([&] { return !anyBar(); }, 3000));
            app.transport.pause();
        }
        toggle->trigger();
        EXPECT_FALSE(app.frequenzWindow->isVisible());
        // Playback is stopped before the app and folder of this case go out of scope.
        app.transport.stop();
    }
}

TEST(AppLook, ClickingTheStatusLineSwitchesTheSummarysTimeStyleAndIsKept) {
    TempFolder folder;
    const std::string module = testdata("modules/mod/ponylips.mod");
    {
        StartedApp started(folder);
        tarnolux::TarnoluxApp& app = *started.app;
        app.player.addeintragtotable(module, -1, "");
        app.player.addeintragtotable(testdata("modules/xm/stereo.xm"), -1, "");
        app.player.setPlaylistwindowTitle();
        tarnolux::TRNStatusLine* line = app.window->statusLine();
        ASSERT_NE(line, nullptr);
        // Tag 1 is the clock style, whose text starts with the entry count, here "2 " for the two
        // added files.
        EXPECT_EQ(line->tag(), 1);
        const QString clock = line->text();
        EXPECT_TRUE(clock.startsWith("2 ")) << clock.toStdString();
        EXPECT_TRUE(clock.contains(QString::fromStdString(tarnolux::localizedString("RunningTime"))));
        QTest::mouseClick(line, Qt::LeftButton);
        EXPECT_EQ(line->tag(), 2);
        const QString words = line->text();
        EXPECT_TRUE(words.contains(QString::fromStdString(tarnolux::localizedString("Minutes"))))
            << words.toStdString();
        QTest::mouseClick(line, Qt::LeftButton);
        EXPECT_EQ(line->text(), clock);
        // Three clicks in all: 1 to 2, back to 1, then to 2 again, which is the style the
        // restarted app is expected to show.
        QTest::mouseClick(line, Qt::LeftButton);
        // The spectrum's colours go with the settings too.
        app.frequenzWindow->colorBars->setColor(QColor(200, 100, 50, 128));
        app.window->setStatusLineVisible(false);
        EXPECT_NE(qobject_cast<tarnolux::TRNSlider*>(app.window->volumecontrol), nullptr);
        EXPECT_NE(qobject_cast<tarnolux::TRNSlider*>(app.window->positioncontrol), nullptr);
        EXPECT_TRUE(line->isHidden());
    }
    StartedApp again(folder);
    EXPECT_EQ(again.app->window->statusLine()->tag(), 2);
    EXPECT_TRUE(again.app->window->statusLine()->text().contains(
        QString::fromStdString(tarnolux::localizedString("Minutes"))));
    // The stored colour must come back with its alpha of 128 as well as its red, green and blue.
    EXPECT_EQ(again.app->frequenzWindow->colorBars->color(), QColor(200, 100, 50, 128));
}
