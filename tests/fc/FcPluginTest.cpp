// The Future Composer plug-in as the player uses it: loaded from its file, driven through its
// entry points on one machine.
#include "FcFixtures.h"

#include "tests/plugins/MachinePluginSession.h"
#include "tests/plugins/PluginTestSupport.h"
#include "tests/support/SpecialFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace fc_fixture;

// Below the stack reserve at the top of RAM.
constexpr uint32_t LargestFile = 0x100000 - 0x1000 - 0x13000 - 1;

// Each test gets a new session: SetUp loads the plug-in and calls Init, and Folder holds the
// temporary files that Write creates for that test.
class FcPluginTest : public ::testing::Test, public MachinePluginSession {
  protected:
    // HostShellVersion is the default; FcDevelopTest passes DevelopMagic::FutureComposer here
    // instead.
    explicit FcPluginTest(uint16_t shellVersion = HostShellVersion) : MachinePluginSession(shellVersion) {}
    void SetUp() override {
        // If this assertion fails, SetUp stops and gtest skips the test body, so Init never runs
        // on a plug-in that did not load.
        ASSERT_TRUE(Load(ZATHO_PLUGIN));
        Init();
    }
    // Copies the bytes one for one into a std::string and returns the path that Folder.Write gives
    // back, which the tests then use as the tune path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return Folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // Always asks for subtune 1, the only one, since GetTuneInfo reports SubtuneCount 1 and
    // DefaultSubtune 1.
    int32_t Prepare(const std::string& path) { return MachinePluginSession::Prepare(path, 1); }

    TempFolder Folder;
    const std::string Dug = SharedFile("dug.fc14").string();
};

TEST_F(FcPluginTest, DescribesItself) {
    EXPECT_STREQ(Info.PluginName, "Future Composer Replay");
    EXPECT_EQ(Info.UseDefaultSubtune, 0);
    EXPECT_EQ(Info.AutoLength, 1);
    EXPECT_EQ(Info.HasHeaderEditor, 0);
    EXPECT_EQ(Info.HasSubtuneTimes, 0);
    EXPECT_EQ(Info.ChannelCount, 4);
    // Only the first four of the eight extension slots are filled; the rest must be empty strings.
    const char* extensions[] = {"fc13", "fc14", "fc3", "fc4", "", "", "", ""};
    for (int slot = 0; slot < 8; ++slot) EXPECT_STREQ(Info.Extensions[slot], extensions[slot]);
    // HeaderEdit answers 0, which matches HasHeaderEditor being 0.
    EXPECT_EQ(Entries.HeaderEdit(Dug.c_str(), 1), 0);
}

TEST_F(FcPluginTest, DescribesTheSharedTunesAndTheirTitles) {
    struct Case {
        std::string Path;
        const char* Title;
    };
    // The expected titles come from the file name: a tag such as fc14 or FC3 is dropped whether it
    // comes first or last, underscores become spaces and the first letter is capitalised.
    const std::vector<uint8_t> small = Build(SmallTune{});
    for (const Case& c :
         {Case{Dug, "Dug"}, Case{SharedFile("delta_remix.smod").string(), "Delta remix"},
          Case{Write("fc14.my_tune", small), "My tune"}, Case{Write("my_tune.fc14", small), "My tune"},
          Case{Write("FC3.other", small), "Other"}}) {
        SCOPED_TRACE(c.Path);
        TuneInfo info{};
        ASSERT_EQ(Entries.GetTuneInfo(&info, c.Path.c_str()), PluginSuccess);
        EXPECT_STREQ(info.Title, c.Title);
        EXPECT_STREQ(info.Composer, "Various");
        EXPECT_STREQ(info.Ripper, "");
        EXPECT_EQ(info.SubtuneCount, 1);
        EXPECT_EQ(info.DefaultSubtune, 1);
        EXPECT_EQ(info.ReplayRate, 50);
        // After Prepare, the title in Tune must match the one GetTuneInfo gave.
        ASSERT_EQ(Prepare(c.Path), PluginSuccess);
        EXPECT_STREQ(Tune.Title, c.Title);
        EXPECT_EQ(Host.TuneReady, 1);
    }
}

// A minute of every shared tune through the mixer: sound, no emulation error.
TEST_F(FcPluginTest, SharedTunesPlay) {
    for (const char* name : {"dug.fc14", "cytax_ice02_keygen.fc14", "delta_remix.smod",
                             "chambers_of_shaolin-trapped_in_china-repaired.smod"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Prepare(SharedFile(name).string()), PluginSuccess);
        int64_t energy = 0;
        for (int second = 0; second < 60; ++second)
            for (int16_t s : Render(44100)) energy += std::abs(int32_t(s));
        // The bound is 44100 x 60 x 2 x 50 = 264,600,000, summed over sixty one-second renders.
        EXPECT_GT(energy, int64_t(44100) * 60 * 2 * 50);
        EXPECT_EQ(Host.EmulationError, 0);
        EXPECT_EQ(Host.Playing, 1);
    }
}

// With the automatic length the end flag ends the tune: the small tune wraps at play call 97.
TEST_F(FcPluginTest, TheEndFlagEndsTheTune) {
    // A TuneLength of 0 selects the automatic length, so the tune's own end flag decides when it
    // finishes.
    Host.TuneLength = 0;
    ASSERT_EQ(Prepare(Write("end.fc14", Build(SmallTune{}))), PluginSuccess);
    // Throws away the messages posted during Prepare, so only the ones posted while rendering are
    // counted.
    TakePostedMessages(Window);
    int posts = 0;
    for (int i = 0; i < 4 * 50; ++i) {
        // 882 = 44100 / 50, so each pass is one play call at the 50 Hz replay rate, and 200 passes
        // cover four seconds.
        Render(882);
        for (const auto& message : TakePostedMessages(Window)) posts += message.Message == WM_TUNE_FINISHED;
        // After 91 play calls the end must not yet be reported, because the wrap comes at call 97
        // = 1 + 32 rows x speed 3.
        if (i == 90) {
            EXPECT_EQ(posts, 0);
        }
    }
    // Exactly one finish message arrives, not one for every play call after the wrap.
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(Host.EmulationError, 0);
}

TEST_F(FcPluginTest, TagsDecideBetweenTuneAndOtherFile) {
    std::vector<uint8_t> lower = Build(SmallTune{});
    std::memcpy(lower.data(), "fc14", 4);
    std::vector<uint8_t> fc14 = Build(SmallTune{});
    std::memcpy(fc14.data(), "FC14", 4); // the header's blocks then start at 180: plays what it finds
    struct Case {
        std::vector<uint8_t> Bytes;
        int32_t Info, Init;
    };
    // A lower-case tag, an empty file and 3000 bytes of 0x4E are each refused in the same way:
    // GetTuneInfo reports PluginFileTooLarge and Prepare reports PluginTagMissing.
    for (const Case& c :
         {Case{fc14, PluginSuccess, PluginSuccess}, Case{lower, PluginFileTooLarge, PluginTagMissing},
          Case{{}, PluginFileTooLarge, PluginTagMissing},
          Case{std::vector<uint8_t>(3000, 0x4E), PluginFileTooLarge, PluginTagMissing}}) {
        const std::string path = Write("x.fc4", c.Bytes);
        TuneInfo info{};
        EXPECT_EQ(Entries.GetTuneInfo(&info, path.c_str()), c.Info) << c.Bytes.size();
        EXPECT_EQ(Prepare(path), c.Init) << c.Bytes.size();
        // Rendering after a refused Prepare must still raise no emulation error.
        Render(44100);
        EXPECT_EQ(Host.EmulationError, 0);
    }
    TuneInfo info{};
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.File("missing.fc14").c_str()), PluginFileNotFound);
    EXPECT_EQ(Prepare(Folder.File("missing.fc14")), PluginFileNotFound);
}

// A named pipe, a folder or a device given as a tune is refused at once, never waited for.
TEST_F(FcPluginTest, RefusesWhatIsNoTuneFileAtOnce) {
    const SpecialFiles files(".fc14");
    for (const SpecialFile& file : files.All) {
        SCOPED_TRACE(file.Kind);
        TuneInfo info{};
        // Empty special files get the same PluginFileTooLarge answer as other refused files, and
        // only non-empty ones are also passed to Prepare.
        EXPECT_EQ(Entries.GetTuneInfo(&info, file.Path.c_str()),
                  file.Empty ? PluginFileTooLarge : PluginFileNotFound);
        if (!file.Empty) {
            EXPECT_EQ(Prepare(file.Path), PluginFileNotFound);
        }
        EXPECT_EQ(Host.EmulationError, 0);
    }
}

TEST_F(FcPluginTest, FilesUpToTheLargestSizeLoad) {
    std::vector<uint8_t> bytes = ReadFile(Dug);
    // Resizing pads dug with zero bytes up to 966,655 (0xEBFFF) bytes.
    bytes.resize(LargestFile);
    const std::string largest = Write("largest.fc14", bytes);
    TuneInfo info{};
    EXPECT_EQ(Entries.GetTuneInfo(&info, largest.c_str()), PluginSuccess);
    EXPECT_EQ(Prepare(largest), PluginSuccess);
    Render(44100);
    EXPECT_EQ(Host.EmulationError, 0);
    // One byte past the limit makes both entry points refuse the file.
    bytes.push_back(0);
    const std::string tooLarge = Write("too_large.fc14", bytes);
    EXPECT_EQ(Entries.GetTuneInfo(&info, tooLarge.c_str()), PluginFileTooLarge);
    EXPECT_EQ(Prepare(tooLarge), PluginFileTooLarge);
}

class FcDevelopTest : public FcPluginTest {
  protected:
    // Passing the develop magic as the shell version makes Load open the develop window.
    FcDevelopTest() : FcPluginTest(DevelopMagic::FutureComposer) {}
};

TEST_F(FcDevelopTest, MagicOpensTheDevelopWindowWithoutSevenVoices) {
    QWidget* window = nullptr;
    // Finds the visible top-level widget named "8000".
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "8000" && widget->isVisible()) window = widget;
    ASSERT_NE(window, nullptr);
    // The check box named "9000" is expected to be absent from this window.
    EXPECT_EQ(window->findChild<QCheckBox*>("9000"), nullptr);
    // Closes the window before the plug-in is unloaded.
    QMetaObject::invokeMethod(window, "close");
    Unload();
}

} // namespace
