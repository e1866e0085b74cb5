// The David Whittaker plug-in as the player uses it: loaded from its file, driven through its
// entry points on one machine.
#include "DwFixtures.h"
#include "tests/support/SpecialFiles.h"

#include "tests/plugins/MachinePluginSession.h"
#include "tests/plugins/PluginTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace dw_fixture;

// The largest file size the plug-in accepts: 0x100000 − 0x1000 − 0x11000 − 1 = 0xEDFFF bytes.
// FilesUpToTheLargestSizeLoad checks that this size loads and that one more byte is refused.
constexpr uint32_t LargestFile = 0x100000 - 0x1000 - 0x11000 - 1;

// Each test gets a fresh session with the plug-in loaded and initialised. Tests then call Prepare
// or the entry points and read the emulated RAM through Word.
class DwPluginTest : public ::testing::Test, public MachinePluginSession {
  protected:
    // DwDevelopTest passes a different shell version here, and the plug-in reacts to it while it
    // loads.
    explicit DwPluginTest(uint16_t shellVersion = HostShellVersion) : MachinePluginSession(shellVersion) {}
    void SetUp() override {
        // Init runs only once Load has succeeded; a failed assertion ends the test.
        ASSERT_TRUE(Load(BELCOR_PLUGIN));
        Init();
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return Folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // Copies the two bytes at address from main RAM into a word. memcpy avoids an unaligned read.
    uint16_t Word(uint32_t address) const {
        uint16_t word;
        std::memcpy(&word, M->MainRam + address, 2);
        return word;
    }

    TempFolder Folder;
    const std::string Beast = SharedTune().string();
};

TEST_F(DwPluginTest, DescribesItself) {
    EXPECT_STREQ(Info.PluginName, "David Whittaker Replay");
    EXPECT_EQ(Info.UseDefaultSubtune, 0);
    EXPECT_EQ(Info.AutoLength, 0);
    EXPECT_EQ(Info.HasHeaderEditor, 0);
    EXPECT_EQ(Info.HasSubtuneTimes, 0);
    EXPECT_EQ(Info.ChannelCount, 4);
    EXPECT_STREQ(Info.Extensions[0], "dw");
    // Only the first extension slot is filled; the other seven must be empty strings.
    for (int slot = 1; slot < 8; ++slot) EXPECT_STREQ(Info.Extensions[slot], "");
    // A zero result matches HasHeaderEditor being zero.
    EXPECT_EQ(Entries.HeaderEdit(Beast.c_str(), 1), 0);
}

TEST_F(DwPluginTest, DescribesTheSharedTune) {
    // The info from GetTuneInfo without playing and the info filled in by Prepare must agree field
    // by field.
    for (bool playing : {false, true}) {
        TuneInfo info{};
        if (playing) {
            ASSERT_EQ(Prepare(Beast, 1), PluginSuccess);
            info = Tune;
        } else {
            ASSERT_EQ(Entries.GetTuneInfo(&info, Beast.c_str()), PluginSuccess);
        }
        EXPECT_STREQ(info.Title, "Beast1");
        EXPECT_STREQ(info.Composer, "David Whittaker");
        EXPECT_STREQ(info.Year, "");
        EXPECT_EQ(info.SubtuneCount, 1);
        EXPECT_EQ(info.DefaultSubtune, 1);
        EXPECT_EQ(info.ReplayRate, 50);
    }
    EXPECT_EQ(Host.TuneReady, 1);
}

// Each channel on its own, over a minute of every subtune.
TEST_F(DwPluginTest, SharedTunePlaysEverySubtuneWithAllFourChannels) {
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, Beast.c_str()), PluginSuccess);
    for (int32_t subtune = 1; subtune <= info.SubtuneCount; ++subtune) {
        for (int channel = 0; channel < 4; ++channel) {
            // Mutes every channel but one, so a silent channel fails on its own.
            for (int j = 0; j < 4; ++j) Host.ChannelMute[j] = j != channel;
            ASSERT_EQ(Prepare(Beast, subtune), PluginSuccess);
            int64_t energy = 0;
            // Sixty one-second blocks. The threshold works out to 44100 × 60 × 2 × 50 =
            // 264,600,000.
            for (int second = 0; second < 60; ++second)
                for (int16_t s : Render(44100)) energy += std::abs(int32_t(s));
            // An average level of 50 (of 32767) at the least.
            EXPECT_GT(energy, int64_t(44100) * 60 * 2 * 50)
                << "subtune " << subtune << " channel " << channel;
            EXPECT_EQ(Host.EmulationError, 0);
            EXPECT_EQ(Host.Playing, 1);
            EXPECT_EQ(Host.ElapsedTime, 60);
        }
    }
}

TEST_F(DwPluginTest, TicksAndTheEndOfTheTune) {
    // FilterLayout's play routine adds one to PlayCountWord on each call, which makes ticks
    // countable.
    const std::string tune = Write("dw.ticks", FilterLayout());
    Host.TuneLength = 100;
    ASSERT_EQ(Prepare(tune, 1), PluginSuccess);
    Render(44100);
    EXPECT_EQ(Word(PlayCountWord), 50) << "50 Hz";
    // Drops messages posted during the first second, so only those from the loop are counted.
    TakePostedMessages(Window);
    uint16_t postedAfter = 0;
    int posts = 0;
    // At 44100 frames per second, 882 frames make one 50 Hz tick. Rendering one frame at a time
    // over 60 ticks (110 in all) lets a post be tied to the play count of its exact tick.
    for (int frame = 0; frame < 60 * 882; ++frame) {
        Render(1);
        for (const auto& message : TakePostedMessages(Window)) {
            if (message.Message != WM_TUNE_FINISHED) continue;
            ++posts;
            postedAfter = Word(PlayCountWord);
        }
    }
    EXPECT_EQ(posts, 1);
    // The finish is posted once, at count 102. Afterwards the length is replaced by 0x7FFFFFFF,
    // which keeps a second post from happening.
    EXPECT_EQ(postedAfter, 102);
    EXPECT_EQ(Host.TuneLength, 0x7FFFFFFF);
}

TEST_F(DwPluginTest, StartsTheChosenSubtune) {
    const std::string tune = Write("my_tune.dw", FilterLayout());
    ASSERT_EQ(Prepare(tune, 2), PluginSuccess);
    // Subtune 2 reads the second song entry, whose speed byte is 4. The init stores it at
    // SpeedWord, and only its low byte is compared.
    EXPECT_EQ(Word(SpeedWord) & 0xFF, 4);
    EXPECT_EQ(Tune.SubtuneCount, 3);
    // The title comes from the file name: "my_tune.dw" gives "My tune", and "dw.other_tune" gives
    // "Other tune".
    EXPECT_STREQ(Tune.Title, "My tune");
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, Write("dw.other_tune", BaseLayout()).c_str()), PluginSuccess);
    EXPECT_EQ(info.SubtuneCount, 2);
    EXPECT_STREQ(info.Title, "Other tune");
}

// Looking at other files while a tune plays changes nothing of it: the sound stays the same.
TEST_F(DwPluginTest, TuneInfoDuringPlaybackLeavesTheTuneAlone) {
    ASSERT_EQ(Prepare(Beast, 1), PluginSuccess);
    std::vector<int16_t> reference;
    for (int i = 0; i < 20; ++i) {
        const std::vector<int16_t> block = Render(4410);
        reference.insert(reference.end(), block.begin(), block.end());
    }
    // Restarts the same subtune so that the second pass starts from where the reference did.
    ASSERT_EQ(Prepare(Beast, 1), PluginSuccess);
    const std::vector<std::string> others = {Beast, Write("a.dw", FilterLayout()),
                                             Write("b.dw", std::vector<uint8_t>(4096, 0x4E)),
                                             Folder.File("missing.dw")};
    std::vector<int16_t> played;
    for (int i = 0; i < 20; ++i) {
        TuneInfo info{};
        // The result is ignored. The list covers a playing tune, another layout, unrecognised
        // bytes and a missing file, and none of them may disturb the prepared tune.
        Entries.GetTuneInfo(&info, others[size_t(i) % others.size()].c_str());
        const std::vector<int16_t> block = Render(4410);
        played.insert(played.end(), block.begin(), block.end());
    }
    // Twenty blocks of 4410 frames must match the reference sample for sample.
    EXPECT_TRUE(played == reference);
    EXPECT_EQ(Host.EmulationError, 0);
    EXPECT_EQ(Host.Playing, 1);
}

TEST_F(DwPluginTest, OtherFilesAreRefusedWithoutAnEmulationError) {
    std::vector<uint8_t> sndh(8192, 0);
    std::memcpy(sndh.data(), "\x60\x0A\x60\x00\x00\x10\x60\x00\x00\x20SNDHTITLsong", 22);
    for (const auto& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(100, 0x20), sndh, std::vector<uint8_t>(4096, 0x4E)}) {
        const std::string path = Write("x.dw", bytes);
        TuneInfo info{};
        Host.Playing = 1;
        // GetTuneInfo reports unrecognised content as PluginFileTooLarge and leaves the Playing
        // flag as the host set it. Prepare reports the same files as PluginInitFailed.
        EXPECT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginFileTooLarge) << bytes.size();
        EXPECT_EQ(Host.Playing, 1);
        EXPECT_EQ(Prepare(path, 1), PluginInitFailed) << bytes.size();
        EXPECT_EQ(Host.EmulationError, 0);
        EXPECT_EQ(Host.TuneReady, 0);
    }
    TuneInfo info{};
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.File("missing.dw").c_str()), PluginFileNotFound);
    EXPECT_EQ(Prepare(Folder.File("missing.dw"), 1), PluginFileNotFound);
    const SpecialFiles special(".dw");
    for (const SpecialFile& file : special.All) {
        if (file.Empty) continue; // an empty file is unrecognised code, as above
        // Special paths that are not empty files are reported as not found, just like a missing
        // file.
        EXPECT_EQ(Entries.GetTuneInfo(&info, file.Path.c_str()), PluginFileNotFound) << file.Kind;
        EXPECT_EQ(Prepare(file.Path, 1), PluginFileNotFound) << file.Kind;
    }
}

TEST_F(DwPluginTest, FilesUpToTheLargestSizeLoad) {
    std::vector<uint8_t> bytes = ReadFile(SharedTune());
    // Pads the shared tune with zero bytes up to the limit.
    bytes.resize(LargestFile);
    const std::string largest = Write("largest.dw", bytes);
    TuneInfo info{};
    EXPECT_EQ(Entries.GetTuneInfo(&info, largest.c_str()), PluginSuccess);
    EXPECT_EQ(Prepare(largest, 1), PluginSuccess);
    Render(44100);
    EXPECT_EQ(Host.EmulationError, 0) << "the stack stays clear of the tune";
    // One byte past the limit is refused by both entry points.
    bytes.push_back(0);
    const std::string tooLarge = Write("too_large.dw", bytes);
    EXPECT_EQ(Entries.GetTuneInfo(&info, tooLarge.c_str()), PluginFileTooLarge);
    EXPECT_EQ(Prepare(tooLarge, 1), PluginFileTooLarge);
}

class DwDevelopTest : public DwPluginTest {
  protected:
    // The develop magic passed as the shell version makes the plug-in open its develop window at
    // load.
    DwDevelopTest() : DwPluginTest(DevelopMagic::DavidWhittaker) {}
};

TEST_F(DwDevelopTest, MagicOpensTheDevelopWindow) {
    QWidget* window = nullptr;
    // The window is found by its object name and must be visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "8000" && widget->isVisible()) window = widget;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "DW Replay - Develop Infos");
    EXPECT_EQ(window->findChild<QCheckBox*>("9000"), nullptr) << "no seven voices here";
    ASSERT_EQ(Prepare(Beast, 1), PluginSuccess);
    // Ticks a box while a tune is prepared, then closes the window and unloads within the test, so
    // that this order of teardown is exercised too.
    window->findChild<QCheckBox*>("8020")->setChecked(true);
    QMetaObject::invokeMethod(window, "close");
    Unload();
}

TEST_F(DwPluginTest, NoDevelopWindowWithoutTheMagic) {
    // Without the magic, no top-level widget with the develop window's name may be visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->objectName() == "8000" && widget->isVisible());
}

} // namespace
