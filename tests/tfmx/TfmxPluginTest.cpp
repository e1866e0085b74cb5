// The TFMX plug-in as the player uses it: loaded from its file, driven through its entry
// points on one machine, with pairs copied into folders of the test's own.
#include "TfmxPluginFixtures.h"

#include "tests/plugins/MachinePluginSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace tfmx_fixture;

class TfmxPluginTest : public ::testing::Test, public MachinePluginSession {
  protected:
    explicit TfmxPluginTest(uint16_t shellVersion = HostShellVersion) : MachinePluginSession(shellVersion) {}
    void SetUp() override {
        ASSERT_TRUE(Load(QUOREL_PLUGIN));
        Init();
    }
    // A shared pair under names of the test's choice.
    std::string CopyPair(const std::string& pair, const std::string& song, const std::string& samples) {
        Folder.Write(samples, ReadText(SharedFile("smpl." + pair)));
        return Folder.Write(song, ReadText(SharedFile("mdat." + pair)));
    }
    int32_t Prepare(const std::string& path, int32_t subtune = 1) {
        return MachinePluginSession::Prepare(path, subtune);
    }

    TempFolder Folder;
};

TEST_F(TfmxPluginTest, DescribesItself) {
    EXPECT_STREQ(Info.PluginName, "TFMX Replay");
    EXPECT_EQ(Info.UseDefaultSubtune, 0);
    EXPECT_EQ(Info.AutoLength, 0);
    EXPECT_EQ(Info.HasHeaderEditor, 0);
    EXPECT_EQ(Info.HasSubtuneTimes, 0);
    EXPECT_EQ(Info.ChannelCount, 4);
    const char* extensions[] = {"tfx", "tfmx", "mdat", "", "", "", "", ""};
    for (int slot = 0; slot < 8; ++slot) EXPECT_STREQ(Info.Extensions[slot], extensions[slot]);
}

TEST_F(TfmxPluginTest, SharedPairsAreDescribedAndStart) {
    for (const auto& [name, count] : SharedPairs()) {
        SCOPED_TRACE(name);
        const std::string song = SharedFile("mdat." + name).string();
        TuneInfo info{};
        ASSERT_EQ(Entries.GetTuneInfo(&info, song.c_str()), PluginSuccess);
        EXPECT_EQ(info.SubtuneCount, count);
        EXPECT_EQ(info.DefaultSubtune, 1);
        EXPECT_EQ(info.ReplayRate, 50);
        EXPECT_STREQ(info.Composer, "Various");
        EXPECT_STREQ(info.Ripper, "");
        EXPECT_STREQ(info.Year, "");
        for (int32_t subtune = 1; subtune <= count; ++subtune) {
            ASSERT_EQ(Prepare(song, subtune), PluginSuccess);
            EXPECT_EQ(Tune.SubtuneCount, count);
            EXPECT_STREQ(Tune.Title, info.Title);
            EXPECT_EQ(Host.TuneReady, 1);
        }
    }
}

// Titles split at the first dot when a file is described and at the last when it starts.
TEST_F(TfmxPluginTest, Titles) {
    struct Case {
        const char* Song;
        const char* Samples;
        const char* Described;
        const char* Started;
    };
    for (const Case& c : {Case{"mdat.first_level", "smpl.first_level", "First level", "First level"},
                          Case{"first_level.tfx", "first_level.sam", "First level", "First level"},
                          Case{"TFMX.Boss_Theme", "smpl.Boss_Theme", "Boss theme", "Boss theme"},
                          Case{"mdat.world.2", "smpl.2", "World.2", "Mdat.world"},
                          Case{"ending.final.tfmx", "ending.final.smpl", "Ending", "Ending.final"},
                          Case{"_intro.tfx", "_intro.smp", " intro", " intro"}}) {
        SCOPED_TRACE(c.Song);
        const std::string song = CopyPair("Turrican2_loader", c.Song, c.Samples);
        TuneInfo info{};
        ASSERT_EQ(Entries.GetTuneInfo(&info, song.c_str()), PluginSuccess);
        EXPECT_STREQ(info.Title, c.Described);
        ASSERT_EQ(Prepare(song), PluginSuccess);
        EXPECT_STREQ(Tune.Title, c.Started);
    }
    // Without a dot the whole name is the title, but the tune cannot start.
    const std::string bare = CopyPair("Turrican2_loader", "Loader_Tune", "smpl.Loader_Tune");
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, bare.c_str()), PluginSuccess);
    EXPECT_STREQ(info.Title, "Loader tune");
    EXPECT_EQ(Prepare(bare), PluginInitFailed);
    EXPECT_EQ(Host.TuneReady, 0);
}

TEST_F(TfmxPluginTest, Failures) {
    const std::string other = Folder.Write("mdat.other", SongFile({{0, 1, 2}}, "TFMY-SONG "));
    Folder.Write("smpl.other", "x");
    const std::string lonely = Folder.Write("mdat.lonely", SongFile({{0, 1, 2}}));
    Folder.Write("lonely.smp", "x");
    TuneInfo info{};
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.File("mdat.missing").c_str()), PluginFileNotFound);
    EXPECT_EQ(Prepare(Folder.File("mdat.missing")), PluginFileNotFound);
    EXPECT_EQ(Entries.GetTuneInfo(&info, other.c_str()), PluginFileTooLarge);
    EXPECT_EQ(Prepare(other), PluginInitFailed);
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.Write("mdat.short", "TFM").c_str()), PluginFileTooLarge);
    // The tag alone, and a sample file without a byte: nothing there can play.
    const std::string bare = Folder.Write("mdat.bare", "TFMX");
    Folder.Write("smpl.bare", "");
    EXPECT_EQ(Entries.GetTuneInfo(&info, bare.c_str()), PluginFileTooLarge);
    EXPECT_EQ(Prepare(bare), PluginInitFailed);
    Folder.Write("mdat.bare", SongFile({{0, 1, 2}}));
    EXPECT_EQ(Entries.GetTuneInfo(&info, bare.c_str()), PluginSuccess);
    EXPECT_EQ(Prepare(bare), PluginInitFailed);
    // Described, but the samples are not where an "mdat" name looks for them.
    EXPECT_EQ(Entries.GetTuneInfo(&info, lonely.c_str()), PluginSuccess);
    EXPECT_EQ(Prepare(lonely), PluginInitFailed);
    EXPECT_EQ(Host.TuneReady, 0);
    EXPECT_EQ(Host.EmulationError, 0);
}

// Describing a file leaves the tune that plays alone.
TEST_F(TfmxPluginTest, DescribingDoesNotDisturbPlayback) {
    const std::string song = SharedFile("mdat.GemX_ingame").string();
    ASSERT_EQ(Prepare(song, 2), PluginSuccess);
    Render(4410);
    std::vector<uint8_t> ram(M->MainRam, M->MainRam + EmuMachine::RamSize);
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, SharedFile("mdat.Turrican2_world_1").string().c_str()),
              PluginSuccess);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), M->MainRam));
}

// Every song of every shared pair sounds through the mixer without an emulation error.
TEST_F(TfmxPluginTest, SharedSongsSound) {
    for (const auto& [name, count] : SharedPairs()) {
        const std::string song = SharedFile("mdat." + name).string();
        for (int32_t subtune = 1; subtune <= count; ++subtune) {
            SCOPED_TRACE(name + " " + std::to_string(subtune));
            ASSERT_EQ(Prepare(song, subtune), PluginSuccess);
            int64_t energy = 0;
            for (int16_t s : Render(44100)) energy += std::abs(int32_t(s));
            EXPECT_GT(energy, int64_t(44100) * 2 * 50);
            EXPECT_EQ(Host.EmulationError, 0);
        }
    }
}

// With the automatic length the routine's end flag ends the tune, once, after the play call
// its steps give (GemX song 5: call 71; world 1 song 6: call 128); a subtune outside the list
// ends at its first play call.
TEST_F(TfmxPluginTest, TheEndFlagEndsTheTune) {
    struct Case {
        const char* Pair;
        int32_t Subtune;
        int EndCall;
    };
    for (const Case& c : {Case{"GemX_ingame", 5, 71}, Case{"GemX_ingame", 6, 1},
                          Case{"Turrican2_world_1", 6, 128}, Case{"Turrican2_world_1", 0, 1}}) {
        SCOPED_TRACE(std::string(c.Pair) + " " + std::to_string(c.Subtune));
        ASSERT_EQ(Prepare(SharedFile(std::string("mdat.") + c.Pair).string(), c.Subtune), PluginSuccess);
        Host.TuneLength = 0;
        TakePostedMessages(Window);
        int posts = 0, endCall = -1;
        // One play call per 882 frames, the first at the first frame.
        for (int call = 1; call <= 200; ++call) {
            Render(882);
            for (const auto& message : TakePostedMessages(Window))
                if (message.Message == WM_TUNE_FINISHED && posts++ == 0) endCall = call;
        }
        EXPECT_EQ(posts, 1);
        EXPECT_EQ(endCall, c.EndCall);
        EXPECT_EQ(Host.EmulationError, 0);
    }
}

class TfmxDevelopTest : public TfmxPluginTest {
  protected:
    TfmxDevelopTest() : TfmxPluginTest(DevelopMagic::Tfmx) {}
};

TEST_F(TfmxDevelopTest, MagicOpensTheDevelopWindowWithSevenVoices) {
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "8000" && widget->isVisible()) window = widget;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "TFMX Replay - Develop Infos");
    EXPECT_NE(window->findChild<QCheckBox*>("9000"), nullptr);
    QMetaObject::invokeMethod(window, "close");
    Unload();
}

} // namespace
