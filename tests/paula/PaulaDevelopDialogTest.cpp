// The Amiga plug-ins' develop window, offscreen: what it shows, and what its controls set in
// the host record and the mixer.
#include "ReplayHarness.h"
#include "plugins/common/PaulaDevelopDialog.h"
#include "plugins/common/PaulaMixer.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds, for one member, a harness with a routine whose entries return at once, a mixer attached
// to its machine and host record, and the develop dialog over all three; controls are found by
// object name, their numeric id as text.
class DevelopTest : public ::testing::Test {
  protected:
    void Make(const PaulaMixerMember& member) {
        // Every entry returns at once.
        const uint8_t routine[16] = {0x4E, 0x75, 0, 0, 0x4E, 0x75, 0, 0, 0x4E, 0x75};
        H.Load(routine, {});
        Mixer = std::make_unique<PaulaMixer>(member);
        Mixer->Attach(&H.Host, H.M.get());
        Dialog = std::make_unique<PaulaDevelopDialog>(*H.M, H.Host, *Mixer);
    }
    QString Text(int id) { return Dialog->findChild<QLineEdit*>(QString::number(id))->text(); }
    QCheckBox* Box(int id) { return Dialog->findChild<QCheckBox*>(QString::number(id)); }
    QSlider* Slider(int id) { return Dialog->findChild<QSlider*>(QString::number(id)); }
    // Counts every label, line edit, check box, slider and group box below the dialog, at any
    // depth.
    int Controls() {
        return int(Dialog->findChildren<QLabel*>().size() + Dialog->findChildren<QLineEdit*>().size() +
                   Dialog->findChildren<QCheckBox*>().size() + Dialog->findChildren<QSlider*>().size() +
                   Dialog->findChildren<QGroupBox*>().size());
    }

    ReplayHarness H{0x10000, 0x11000};
    std::unique_ptr<PaulaMixer> Mixer;
    std::unique_ptr<PaulaDevelopDialog> Dialog;
};

TEST_F(DevelopTest, CaptionAndControlsFollowTheMember) {
    struct Case {
        const PaulaMixerMember* Member;
        const char* Caption;
        int Controls;
    };
    // The TFMX and Hippel dialogs have 42 controls and the others 41; the extra control is the
    // seven-voice box 9000, as the last check shows.
    for (const Case& c : {Case{&paula_family::Tfmx, "TFMX Replay - Develop Infos", 42},
                          Case{&paula_family::FutureComposer, "FC Replay - Develop Infos", 41},
                          Case{&paula_family::Hippel, "Hippel Replay - Develop Infos", 42},
                          Case{&paula_family::DavidWhittaker, "DW Replay - Develop Infos", 41}}) {
        Make(*c.Member);
        EXPECT_EQ(Dialog->windowTitle(), c.Caption);
        EXPECT_EQ(Dialog->objectName(), "8000");
        EXPECT_EQ(Controls(), c.Controls) << c.Caption;
        EXPECT_EQ(Box(9000) != nullptr, c.Controls == 42) << c.Caption;
    }
}

TEST_F(DevelopTest, StartsFromTheMixersFilterSettings) {
    Make(paula_family::DavidWhittaker);
    // A new dialog shows the mixer's own filter settings: filter on, cutoff at 50 and resonance at
    // 60 on a 0 to 100 scale, read as hundredths (0.5 and 0.6).
    EXPECT_TRUE(Box(7001)->isChecked());
    EXPECT_EQ(Slider(7002)->value(), 50);
    EXPECT_EQ(Slider(7004)->value(), 60);
    for (int id : {7002, 7004}) {
        EXPECT_EQ(Slider(id)->minimum(), 0);
        EXPECT_EQ(Slider(id)->maximum(), 100);
        EXPECT_EQ(Slider(id)->tickInterval(), 10);
        EXPECT_EQ(Slider(id)->singleStep(), 1);
    }
    // The refresh timer, named "1", runs every 50 ms only while the dialog is shown, and closing
    // stops it.
    auto* timer = Dialog->findChild<QTimer*>("1");
    ASSERT_NE(timer, nullptr);
    Dialog->show();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    Dialog->close();
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(Dialog->isVisible());
}

TEST_F(DevelopTest, ShowsChannelsAndDmaRegistersInHex) {
    Make(paula_family::Tfmx);
    PaulaChannel& c = H.M->PaulaChannels[2];
    // Registers appear in hex after " $": channel fields in six digits, so the address 0x1234567
    // shows only its low 24 bits, period 428 shows as $0001AC and volume 64 as $40; Dmacon and
    // Adkcon in four.
    c.Address = 0x1234567;
    c.CurrentLength = 0x10;
    c.Period = 428;
    c.Volume = 64;
    H.M->Dmacon = 0x820F;
    H.M->Adkcon = 0x0010;
    Dialog->Refresh();
    EXPECT_EQ(Text(8008), " $234567");
    EXPECT_EQ(Text(8009), " $000010");
    EXPECT_EQ(Text(8010), " $0001AC");
    EXPECT_EQ(Text(8011), " $000040");
    EXPECT_EQ(Text(8000), " $000000");
    EXPECT_EQ(Text(8016), " $820F");
    EXPECT_EQ(Text(8017), " $0010");
}

TEST_F(DevelopTest, MuteBoxSilencesItsChannel) {
    Make(paula_family::DavidWhittaker);
    PaulaChannel& c = H.M->PaulaChannels[2];
    c.Address = c.Latch = 0x40000;
    c.CurrentLength = c.Length = 8;
    c.Period = 428;
    c.Volume = 64;
    // Sample bytes go at index address ^ 1, the layout in which the mixer reads RAM.
    for (uint32_t i = 0; i < 16; ++i) H.M->MainRam[(0x40000 + i) ^ 1] = 100;
    // Dmacon bit 2 enables channel 2 alone; with the filter off and fade at 1 the right output is
    // exactly 100 × 64 = 6400.
    H.M->Dmacon = 0x4;
    Mixer->FilterEnabled = 0;
    H.Host.FadeLevel = 1.0f;
    int16_t out[2];
    Mixer->Render(out, 4);
    EXPECT_EQ(out[1], 6400);
    // The box takes effect at Refresh, which writes ChannelMute[2] in the host record; the mixer
    // then renders silence on that side.
    Box(8020)->setChecked(true);
    Dialog->Refresh();
    EXPECT_EQ(H.Host.ChannelMute[2], 1);
    EXPECT_EQ(H.Host.ChannelMute[1], 0);
    Mixer->Render(out, 4);
    EXPECT_EQ(out[1], 0);
    Box(8020)->setChecked(false);
    Dialog->Refresh();
    EXPECT_EQ(H.Host.ChannelMute[2], 0);
}

TEST_F(DevelopTest, FilterControlsSetTheMixer) {
    Make(paula_family::FutureComposer);
    // Moving the slider changes nothing until Refresh: then the text box shows 75/100 as 0.750 and
    // the mixer's cutoff becomes 0.75, while resonance keeps 0.6.
    Slider(7002)->setValue(75);
    Dialog->Refresh();
    EXPECT_EQ(Text(7003), "0.750");
    EXPECT_EQ(Text(7005), "0.600");
    EXPECT_FLOAT_EQ(Mixer->FilterCutoff, 0.75f);
    EXPECT_FLOAT_EQ(Mixer->FilterResonance, 0.6f);
    Box(7001)->setChecked(false);
    Dialog->Refresh();
    EXPECT_EQ(Mixer->FilterEnabled, 0);
    // The next buffer takes the settings over.
    Box(7001)->setChecked(true);
    Dialog->Refresh();
    // The filters take the new cutoff only when the next buffer is rendered; 16 bytes are four
    // frames.
    int16_t out[8];
    Mixer->Render(out, sizeof out);
    EXPECT_FLOAT_EQ(Mixer->FilterLeft.Cutoff(), 0.75f);
}

TEST_F(DevelopTest, SevenVoiceBoxFollowsTheVoiceModeWord) {
    Make(paula_family::Hippel);
    // On each Refresh the box mirrors the voice mode byte in RAM: nonzero checks it, zero unchecks
    // it even after a user click.
    H.M->MainRam[VoiceModeWord] = 0xFF;
    Dialog->Refresh();
    EXPECT_TRUE(Box(9000)->isChecked());
    H.M->MainRam[VoiceModeWord] = 0;
    Box(9000)->setChecked(true); // a click is overwritten
    Dialog->Refresh();
    EXPECT_FALSE(Box(9000)->isChecked());
}

} // namespace
