// OK on the audio page: which changes restart the sound output, the restart itself with playback
// going on, and the question when the chosen output cannot be opened.
#include "SetupFixture.h"

#include "winplayer/skin/CheckGroupBox.h"

#include "platform/win/SharedField.h"

namespace {

// Only the second test plays this file, and it asserts the file exists first, so a missing
// test-data tree fails there and not inside PrepareTune.
const std::string Tune = std::string(TIV_TESTDATA) + "/sndh/plain/Damo__DMA_Deep_Blue.sndh";

// Both output groups get known stored values, 400 ms and 8 buffers, so the first test can see that
// edits to them are dropped; the device name decides whether that output can be opened.
std::string Ini(const char* device) {
    return StreamingIni("dummy") +
           "WaveOutBufferTime_ms=400\nWaveOutNrOfSoundBuffers=8\nWaveOutDevice=" + device + "\n";
}

struct OpenOutput : SetupFixture {
    // The output is opened before any dialog, so every test starts with one path already open; the
    // default name opens, while the last test passes a device that does not exist.
    explicit OpenOutput(const char* device = "null") : SetupFixture(Ini(device)) {
        EXPECT_TRUE(Engine().OpenAudio());
    }
    // Clicking this group's own check box makes it the chosen output; after OK the tests see
    // ForceWaveOut set.
    void ChooseWaveOut(SetupDialog& dialog) { Find<CheckGroupBox>(dialog, 1086)->CheckBox()->click(); }
};

TEST(AudioRestart, EditsOfTheOutputNotInUseAreDropped) {
    OpenOutput f;
    auto dialog = f.Open(1);
    // These sliders belong to the group that is not chosen, so they start disabled and are enabled
    // here only so they can be moved; OK must still keep the stored 8 and 400.
    SetupFixture::Find<QSlider>(*dialog, 1083)->setEnabled(true);
    SetupFixture::Find<QSlider>(*dialog, 1083)->setValue(20);
    SetupFixture::Find<QSlider>(*dialog, 1079)->setEnabled(true);
    SetupFixture::Find<QSlider>(*dialog, 1079)->setValue(1000);
    dialog->accept();
    EXPECT_EQ(f.Engine().Settings.WaveOutNrOfSoundBuffers, 8);
    EXPECT_EQ(f.Engine().Settings.WaveOutBufferTime_ms, 400);
    EXPECT_FALSE(f.Engine().Settings.ForceWaveOut);
    EXPECT_TRUE(f.Engine().Audio().StreamingPath().IsOpen());
}

TEST(AudioRestart, ANewBufferLengthReopensTheOutputAndPlaybackGoesOn) {
    OpenOutput f;
    ASSERT_TRUE(fs::exists(Tune)) << Tune;
    ASSERT_EQ(f.Engine().PrepareTune(Tune, 1), PluginSuccess);
    f.Engine().Play();
    auto dialog = f.Open(1);
    // Buffer length runs at 176.4 per millisecond, so 400 ms gives the 70560 checked below, just
    // as the 35280 in the pages tests shows as 200.
    SetupFixture::Find<QSlider>(*dialog, 1078)->setValue(400);
    dialog->accept();
    EXPECT_FALSE(dialog->OutputLost());
    EXPECT_EQ(f.Engine().Settings.DXReplayBufferlen, 70560);
    EXPECT_TRUE(f.Engine().Audio().StreamingPath().IsOpen());
    EXPECT_EQ(LoadShared(f.Engine().Host.Playing), 1);
    // The tune goes on sounding through the new output.
    StoreShared(f.Engine().State.OutputIdle, uint8_t(1));
    EXPECT_TRUE(WaitUntil([&] { return LoadShared(f.Engine().State.OutputIdle) == 0; }));
    f.Engine().Stop();
}

TEST(AudioRestart, ChoosingTheOtherOutputOpensIt) {
    OpenOutput f;
    MessageBoxRecorder boxes;
    auto dialog = f.Open(1);
    f.ChooseWaveOut(*dialog);
    dialog->accept();
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(f.Engine().Settings.ForceWaveOut);
    EXPECT_TRUE(f.Engine().Audio().RingPath().IsOpen());
    EXPECT_FALSE(f.Engine().Audio().StreamingPath().IsOpen());
}

TEST(AudioRestart, AnOutputThatCannotOpenOffersTheOtherOne) {
    // Each answer gets a fresh fixture and recorder, so the first answer's output and settings
    // cannot carry into the second.
    for (const int answer : {IDYES, IDNO}) {
        OpenOutput f("tiv-no-such-device");
        MessageBoxRecorder boxes({answer});
        auto dialog = f.Open(1);
        f.ChooseWaveOut(*dialog);
        dialog->accept();
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, "WaveOutAPI not avilable\nTry open DXSound?");
        // Only the low byte is compared, where the button set and the icon sit, so other flags on
        // the box do not matter.
        EXPECT_EQ(boxes.Boxes[0].Type & 0xFF, MB_YESNO | MB_ICONQUESTION);
        // Yes falls back to the other output and leaves ForceWaveOut off; No keeps the choice, and
        // the dialog then reports the output as lost.
        EXPECT_EQ(dialog->OutputLost(), answer == IDNO);
        EXPECT_EQ(f.Engine().Settings.ForceWaveOut, answer == IDNO);
        EXPECT_EQ(f.Engine().Audio().StreamingPath().IsOpen(), answer == IDYES);
    }
}

} // namespace
