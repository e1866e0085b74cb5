// The Hippel plug-in as the player uses it: loaded from its file, driven through its entry
// points on one machine, with the shared tunes copied under the plug-in's extensions.
#include "HippelFixtures.h"

#include "plugins/common/ReplayToolkit.h"
#include "tests/plugins/MachinePluginSession.h"
#include "tests/plugins/PluginTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include <gtest/gtest.h>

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
