// The TSD plug-in's develop window, offscreen: the DMA sound registers it shows, and what its
// filter controls set in the mixer.
#include "machine/EmuMachine.h"
#include "plugins/tsd/DmaDevelopDialog.h"
#include "plugins/tsd/DmaMixer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DmaDevelopTest : public ::testing::Test {
  protected:
    // Each helper finds a child widget by its object name, which is the id written in decimal: for
    // example, 7002 is looked up as "7002".
    QString Text(int id) { return Dialog.findChild<QLineEdit*>(QString::number(id))->text(); }
    QCheckBox* Box(int id) { return Dialog.findChild<QCheckBox*>(QString::number(id)); }
    QSlider* Slider(int id) { return Dialog.findChild<QSlider*>(QString::number(id)); }

    std::unique_ptr<EmuMachine> M = std::make_unique<EmuMachine>();
    DmaMixer Mixer;
    // Members are built in declaration order, so M and Mixer exist before the dialog is
    // constructed from them, and the dialog is destroyed first.
    DmaDevelopDialog Dialog{*M, Mixer};
};

TEST_F(DmaDevelopTest, StartsFromTheMixerSettings) {
    EXPECT_EQ(Dialog.objectName(), "7000");
    EXPECT_EQ(Dialog.windowTitle(), "TSD Replay - Develop Infos");
    EXPECT_TRUE(Box(7001)->isChecked());
    // Sliders 7002 and 7004 start at 60 and 70 on their 0-100 scale, which the next test shows as
    // 0.600 and 0.700.
    EXPECT_EQ(Slider(7002)->value(), 60);
    EXPECT_EQ(Slider(7004)->value(), 70);
    for (int id : {7002, 7004}) {
        EXPECT_EQ(Slider(id)->minimum(), 0);
        EXPECT_EQ(Slider(id)->maximum(), 100);
        EXPECT_EQ(Slider(id)->tickInterval(), 10);
        EXPECT_EQ(Slider(id)->singleStep(), 1);
    }
    for (int id : {5000, 5001, 5003, 5004, 7003, 7005})
        EXPECT_TRUE(Dialog.findChild<QLineEdit*>(QString::number(id))->isReadOnly());
}

// The fields show the registers, not the running position.
TEST_F(DmaDevelopTest, ShowsTheRegisters) {
    uint8_t* r = M->DmaRegisters;
    // The frame start is built from its high, middle and low bytes, so 0x04, 0x1A and 0xBC read as
    // $041ABC.
    r[dma::Control] = 0x03;
    r[dma::FrameStartHigh] = 0x04;
    r[dma::FrameStartMiddle] = 0x1A;
    r[dma::FrameStartLow] = 0xBC;
    r[dma::FrameEndHigh] = 0x0F;
    r[dma::FrameEndMiddle] = 0xFF;
    r[dma::FrameEndLow] = 0x0E;
    r[dma::Mode] = 0x81;
    // The running position is set to a different value so the test can show that no field displays
    // it.
    M->DmaPosition = 0x123;
    Dialog.Refresh();
    EXPECT_EQ(Text(5000), " $041ABC");
    EXPECT_EQ(Text(5001), " $0FFF0E");
    EXPECT_EQ(Text(5003), " $03");
    EXPECT_EQ(Text(5004), " $81");
    EXPECT_EQ(Text(7003), "0.600");
    EXPECT_EQ(Text(7005), "0.700");
}

TEST_F(DmaDevelopTest, FilterControlsSetTheMixer) {
    // Both the mixer and the text are checked only after Refresh: a slider value of 75 becomes a
    // cutoff of 0.75, and the resonance stays at 0.70.
    Slider(7002)->setValue(75);
    Dialog.Refresh();
    EXPECT_FLOAT_EQ(Mixer.FilterCutoff, 0.75f);
    EXPECT_FLOAT_EQ(Mixer.FilterResonance, 0.70f);
    EXPECT_EQ(Text(7003), "0.750");
    EXPECT_EQ(Text(7005), "0.700");
    // Unchecking the box switches the filter off in the mixer, and a resonance of 20 becomes 0.20.
    Box(7001)->setChecked(false);
    Slider(7004)->setValue(20);
    Dialog.Refresh();
    EXPECT_EQ(Mixer.FilterEnabled, 0);
    EXPECT_FLOAT_EQ(Mixer.FilterResonance, 0.20f);
    EXPECT_EQ(Text(7005), "0.200");
}

// Shown, it refreshes every 15 ms; closed, it stops and hides but stays.
TEST_F(DmaDevelopTest, TimerRunsWhileShown) {
    // The refresh timer is the dialog's child object named "1".
    auto* timer = Dialog.findChild<QTimer*>("1");
    ASSERT_NE(timer, nullptr);
    Dialog.show();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 15);
    M->DmaRegisters[dma::Mode] = 0x02;
    // The loop runs up to 50 rounds of at most 10 ms of event processing plus a 2 ms sleep, which
    // gives the 15 ms timer time to fire and show the new mode byte.
    for (int i = 0; i < 50 && Text(5004) != " $02"; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_EQ(Text(5004), " $02");
    Dialog.close();
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(Dialog.isVisible());
}

} // namespace
