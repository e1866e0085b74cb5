// The Hippel plug-in as the player uses it: loaded from its file, driven through its entry
// points on one machine, with the shared tunes copied under the plug-in's extensions.
#include "HippelBuild.h"
#include "HippelFixtures.h"
#include "HippelStBuild.h"

#include "plugins/common/ReplayToolkit.h"
#include "tests/plugins/MachinePluginSession.h"
#include "tests/plugins/PluginTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace hippel_fixture;

class HippelPluginTest : public ::testing::Test, public MachinePluginSession {
  protected:
    explicit HippelPluginTest(uint16_t shellVersion = HostShellVersion)
        : MachinePluginSession(shellVersion) {}
    void SetUp() override {
        ASSERT_TRUE(Load(MORVIK_PLUGIN));
        Init();
    }
    std::string Copy(const SharedTune& tune, const std::string& name) {
        return Folder.Write(name, ReadShared(tune.File));
    }

    TempFolder Folder;
};

TEST_F(HippelPluginTest, DescribesItself) {
    EXPECT_STREQ(Info.PluginName, "Hippel TFMX/COSO Replay");
    EXPECT_EQ(Info.UseDefaultSubtune, 0);
    EXPECT_EQ(Info.AutoLength, 1);
    EXPECT_EQ(Info.HasHeaderEditor, 0);
    EXPECT_EQ(Info.HasSubtuneTimes, 0);
    EXPECT_EQ(Info.ChannelCount, 4);
    const char* extensions[] = {"hip", "soc", "sco", "scw", "hiw", "h7v", "", ""};
    for (int slot = 0; slot < 8; ++slot) EXPECT_STREQ(Info.Extensions[slot], extensions[slot]);
}

// Both calls report the same count for each shared tune, and every subtune starts.
TEST_F(HippelPluginTest, SharedTunesAreDescribedAndStart) {
    for (const SharedTune& tune : SharedTunes()) {
        SCOPED_TRACE(tune.File);
        const std::string path = Copy(tune, std::string("shared_tune.") + tune.Extension);
        TuneInfo info{};
        ASSERT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginSuccess);
        EXPECT_EQ(info.SubtuneCount, tune.Subtunes);
        EXPECT_STREQ(info.Title, "Shared tune");
        EXPECT_EQ(info.DefaultSubtune, 1);
        EXPECT_EQ(info.ReplayRate, 50);
        EXPECT_STREQ(info.Ripper, "");
        for (int32_t subtune = 1; subtune <= tune.Subtunes; ++subtune) {
            ASSERT_EQ(Prepare(path, subtune), PluginSuccess);
            EXPECT_EQ(Tune.SubtuneCount, tune.Subtunes);
            EXPECT_STREQ(Tune.Title, "Shared tune");
            EXPECT_EQ(Host.TuneReady, 1);
            EXPECT_EQ(Host.EmulationError, 0);
        }
    }
}

// Every extension of the list starts a tune, in any case; "h7v" asks for seven voices.
TEST_F(HippelPluginTest, ExtensionsAndSevenVoices) {
    const SharedTune& amiga = SharedTunes()[0];
    for (const char* extension : {"hip", "SOC", "sco", "scw", "hiw", "H7V", ""}) {
        SCOPED_TRACE(extension);
        ASSERT_EQ(Prepare(Copy(amiga, std::string("x.") + extension), 1), PluginSuccess);
        const bool seven = std::string(extension) == "H7V";
        EXPECT_EQ(LoadMailboxWord(M->MainRam, VoiceModeWord), seven ? 0xFFFF : 0);
    }
}

TEST_F(HippelPluginTest, Failures) {
    TuneInfo info{};
    const SharedTune& amiga = SharedTunes()[0];
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.File("missing.hip").c_str()), PluginFileNotFound);
    EXPECT_EQ(Prepare(Folder.File("missing.hip"), 1), PluginFileNotFound);
    // An extension outside the list: described, but not started.
    const std::string mod = Copy(amiga, "tune.mod");
    EXPECT_EQ(Entries.GetTuneInfo(&info, mod.c_str()), PluginSuccess);
    EXPECT_EQ(Prepare(mod, 1), PluginInitFailed);
    // No dot in the name.
    const std::string bare = Copy(amiga, "tune");
    EXPECT_EQ(Entries.GetTuneInfo(&info, bare.c_str()), PluginFileTooLarge);
    EXPECT_EQ(Prepare(bare, 1), PluginInitFailed);
    // No "TFM" in the data, and an empty file.
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.Write("other.hip", "COSO and more").c_str()),
              PluginFileTooLarge);
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.Write("empty.hip", "").c_str()), PluginFileTooLarge);
    EXPECT_EQ(Host.TuneReady, 0);
    EXPECT_EQ(Host.EmulationError, 0);
}

// Describing a file leaves the tune that plays alone.
TEST_F(HippelPluginTest, DescribingDoesNotDisturbPlayback) {
    ASSERT_EQ(Prepare(Copy(SharedTunes()[0], "a.hip"), 2), PluginSuccess);
    Render(4410);
    std::vector<uint8_t> ram(M->MainRam, M->MainRam + EmuMachine::RamSize);
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, Copy(SharedTunes()[1], "b.soc").c_str()), PluginSuccess);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), M->MainRam));
}

// Upward zero crossings of the left channel per second.
double LeftFrequency(const std::vector<int16_t>& frames) {
    int crossings = 0;
    for (size_t i = 2; i < frames.size(); i += 2) crossings += frames[i - 2] < 0 && frames[i] >= 0;
    return crossings * 44100.0 / double(frames.size() / 2);
}

// Note 0x19 (period 404) of a square wave one cycle in 32 bytes: 3546895 / 404 / 32 Hz on the
// left (channel 0), nothing on the right.
TEST_F(HippelPluginTest, ANoteSoundsAtItsPitch) {
    const hippel_build::Bytes tune = hippel_build::Coso(hippel_build::OneNote());
    ASSERT_EQ(Prepare(Folder.Write("note.hip", std::string(tune.begin(), tune.end())), 1), PluginSuccess);
    Render(4410);
    const std::vector<int16_t> second = Render(44100);
    EXPECT_NEAR(LeftFrequency(second), 3546895.0 / 404 / 32, 1.5);
    int16_t right = 0;
    for (size_t i = 1; i < second.size(); i += 2)
        right = std::max<int16_t>(right, int16_t(std::abs(second[i])));
    EXPECT_EQ(right, 0);
    EXPECT_EQ(Host.EmulationError, 0);
}

// With the automatic length the end flag ends the tune, once: the third shared song and the
// small seven-voice tune end at play call 97 (the seven-voice ticks come every 221.7 words of
// channel 3 at period 160 on average: 882 frames).
TEST_F(HippelPluginTest, TheEndFlagEndsTheTune) {
    hippel_build::Tune seven = hippel_build::OneNote();
    seven.SevenVoices = true;
    seven.Patterns = {hippel_build::TfmxPattern(0x19), hippel_build::Bytes(64, 0)};
    hippel_build::Bytes step(28, 0);
    for (int v = 0; v < 7; ++v) step[4 * v] = v == 4 ? 0 : 1; // the note on voice 4, mixed
    step[1] = 160;
    seven.Steps = {step};
    const hippel_build::Bytes sevenFile = hippel_build::Tfmx(seven);
    struct Case {
        std::string Path;
        int32_t Subtune;
    };
    for (const Case& c :
         {Case{Copy(SharedTunes()[0], "end.hip"), 3},
          Case{Folder.Write("seven.h7v", std::string(sevenFile.begin(), sevenFile.end())), 1}}) {
        SCOPED_TRACE(c.Path);
        Host.TuneLength = 0;
        ASSERT_EQ(Prepare(c.Path, c.Subtune), PluginSuccess);
        TakePostedMessages(Window);
        int posts = 0;
        double heard = 0;
        for (int i = 0; i < 3 * 50; ++i) {
            for (int16_t s : Render(882)) heard += std::abs(s);
            for (const auto& message : TakePostedMessages(Window))
                posts += message.Message == WM_TUNE_FINISHED;
            if (i == 93) {
                EXPECT_EQ(posts, 0);
            } else if (i == 99) {
                EXPECT_EQ(posts, 1);
            }
        }
        EXPECT_EQ(posts, 1);
        EXPECT_GT(heard, 0);
        EXPECT_EQ(Host.EmulationError, 0);
    }
}

// An Atari ST tune renders the YM's square on the left: note 45 (YM period 284) at 440 Hz; its
// end (Jinks' second song: 64 rows at speed 3) is posted once, after play call 193.
TEST_F(HippelPluginTest, AnStTuneSoundsAtItsPitchAndEnds) {
    const std::vector<uint8_t> tune = hippel_st::Build(hippel_st::SmallTune{});
    ASSERT_EQ(Prepare(Folder.Write("st.soc", std::string(tune.begin(), tune.end())), 1), PluginSuccess);
    Render(4410);
    EXPECT_NEAR(LeftFrequency(Render(44100)), 125000.0 / 284, 4.4);

    Host.TuneLength = 0;
    ASSERT_EQ(Prepare(Copy(SharedTunes()[1], "jinks.soc"), 2), PluginSuccess);
    TakePostedMessages(Window);
    int posts = 0;
    for (int tick = 1; tick <= 300; ++tick) {
        Render(882);
        for (const auto& message : TakePostedMessages(Window)) posts += message.Message == WM_TUNE_FINISHED;
        if (tick == 191) {
            EXPECT_EQ(posts, 0);
        } else if (tick == 196) {
            EXPECT_EQ(posts, 1);
        }
    }
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(Host.EmulationError, 0);
}

class HippelDevelopTest : public HippelPluginTest {
  protected:
    HippelDevelopTest() : HippelPluginTest(DevelopMagic::Hippel) {}
};

TEST_F(HippelDevelopTest, MagicOpensTheDevelopWindowWithSevenVoices) {
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "8000" && widget->isVisible()) window = widget;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Hippel Replay - Develop Infos");
    EXPECT_NE(window->findChild<QCheckBox*>("9000"), nullptr);
    QMetaObject::invokeMethod(window, "close");
    Unload();
}

} // namespace
