// The TSD plug-in as the player uses it, built around the stand-in routine: its description,
// the tune information, the init's results and register contract, and playing through the
// entry points.
#include "TsdFixture.h"

#include "plugins/common/ReplayToolkit.h"
#include "tests/plugins/MachinePluginSession.h"
#include "tests/plugins/PluginTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace tsd_fixture;

std::string ReadShared(const std::string& relative) {
    std::ifstream in(std::string(TIV_TESTDATA) + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class TsdPluginTest : public ::testing::Test, public MachinePluginSession {
  protected:
    explicit TsdPluginTest(uint16_t shellVersion = HostShellVersion) : MachinePluginSession(shellVersion) {}
    void SetUp() override {
        ASSERT_TRUE(Load(NISTRA_PROBE));
        Init();
    }
    uint16_t Word(uint32_t address) const { return LoadMailboxWord(M->MainRam, address); }

    TempFolder Folder;
};

TEST_F(TsdPluginTest, DescribesItself) {
    EXPECT_STREQ(Info.PluginName, "TSD Replay");
    EXPECT_EQ(Info.UseDefaultSubtune, 0);
    EXPECT_EQ(Info.AutoLength, 1);
    EXPECT_EQ(Info.HasHeaderEditor, 0);
    EXPECT_EQ(Info.HasSubtuneTimes, 0);
    EXPECT_EQ(Info.ChannelCount, 3);
    EXPECT_STREQ(Info.Extensions[0], "tsd");
    for (int slot = 1; slot < 8; ++slot) EXPECT_STREQ(Info.Extensions[slot], "");
}

// Both calls read title and composer from the header of the shared tune.
TEST_F(TsdPluginTest, SharedTuneTexts) {
    const std::string shared = ReadShared("tsd/The_Entrance_slice.tsd");
    ASSERT_GT(shared.size(), 68u);
    const std::string path = Folder.Write("entrance.tsd", shared);
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginSuccess);
    ASSERT_EQ(Prepare(path, 1), PluginSuccess);
    for (const TuneInfo* t : {&info, &Tune}) {
        EXPECT_STREQ(t->Title, "The Entrance");
        EXPECT_STREQ(t->Composer, "Tao / Cream");
        EXPECT_STREQ(t->Ripper, "");
        EXPECT_EQ(t->SubtuneCount, 1);
        EXPECT_EQ(t->DefaultSubtune, 1);
        EXPECT_EQ(t->ReplayRate, 50);
    }
}

// Header texts pass through the umlaut conversion; fields without a NUL end at the header.
TEST_F(TsdPluginTest, HeaderTextsStayInsideTheHeader) {
    struct Case {
        std::string Header, Title, Composer;
    };
    const std::string a32(32, 'A'), b32(32, 'B');
    for (const Case& c :
         {Case{std::string("K\x84se") + std::string(28, '\0') + "M\x9Aller", "K\xE4se", "M\xDCller"},
          Case{a32 + b32, a32 + b32, b32}, Case{a32 + "Bo", a32 + "Bo", "Bo"}}) {
        SCOPED_TRACE(c.Title);
        std::string file = File(SoundSetup{});
        std::fill(file.begin(), file.begin() + 64, '\0');
        std::copy(c.Header.begin(), c.Header.end(), file.begin());
        const std::string path = Folder.Write("texts.tsd", file);
        TuneInfo info{};
        ASSERT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginSuccess);
        EXPECT_EQ(std::string(info.Title), c.Title);
        EXPECT_EQ(std::string(info.Composer), c.Composer);
        ASSERT_EQ(Prepare(path, 1), PluginSuccess);
        EXPECT_EQ(std::string(Tune.Title), c.Title);
        EXPECT_EQ(std::string(Tune.Composer), c.Composer);
    }
}

TEST_F(TsdPluginTest, FilesThatCannotBeLoaded) {
    const std::string missing = Folder.File("missing.tsd");
    const std::string large = Folder.Write("large.tsd", std::string(0xC0000, '\0'));
    const std::string largest =
        Folder.Write("largest.tsd", File(SoundSetup{}) + std::string(0xC0000 - 1 - 384, '\0'));
    TuneInfo info{};
    EXPECT_EQ(Entries.GetTuneInfo(&info, missing.c_str()), PluginFileNotFound);
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.File("").c_str()), PluginFileNotFound);
    EXPECT_EQ(Entries.GetTuneInfo(&info, large.c_str()), PluginFileTooLarge);
    EXPECT_EQ(Entries.GetTuneInfo(&info, largest.c_str()), PluginSuccess);
    // Shorter than the title and composer fields: no tune to describe.
    for (const size_t length : {0, 1, 2, 63}) {
        const std::string tiny = Folder.Write("tiny.tsd", std::string(length, 'T'));
        EXPECT_EQ(Entries.GetTuneInfo(&info, tiny.c_str()), PluginFileTooLarge) << length;
    }
    EXPECT_EQ(Entries.GetTuneInfo(&info, Folder.Write("texts.tsd", std::string(64, 'T')).c_str()),
              PluginSuccess);
    EXPECT_EQ(Prepare(missing, 1), PluginFileNotFound);
    EXPECT_EQ(Host.TuneReady, 0);
    EXPECT_EQ(Prepare(large, 1), PluginFileTooLarge);
    EXPECT_EQ(Host.TuneReady, 0);
    EXPECT_EQ(Prepare(largest, 1), PluginSuccess);
    EXPECT_EQ(Host.TuneReady, 1);
}

// The init gets the file in A0 and the subtune in D0 on a cleared machine, and the mixer calls
// the Timer A routine the init installed.
TEST_F(TsdPluginTest, InitContractAndPlay) {
    M->DmaRegisters[dma::Mode] = 0x55; // left over from an earlier tune
    M->MfpRegisters[mfp::Iera] = 0xFF;
    SoundSetup setup;
    setup.FrameEnd = setup.FrameStart + 250;
    const std::string path = Folder.Write("tune.tsd", File(setup));
    ASSERT_EQ(Prepare(path, 3), PluginSuccess);
    EXPECT_EQ(Host.TuneReady, 1);
    EXPECT_EQ(M->LoadEmuLong(M->MainRam + SubtuneLong), 3u);
    EXPECT_EQ(M->MfpRegisters[mfp::Gpip], 0x80);
    EXPECT_EQ(M->SyncMode[0], 2);
    EXPECT_EQ(M->DmaRegisters[dma::Mode], 0x81);
    EXPECT_EQ(M->MfpRegisters[mfp::Iera], 0x20);
    EXPECT_EQ(Host.ElapsedTime, 0);
    Render(44100 * 3);
    const uint64_t ends = uint64_t(44100 * 3) * 12517 / 44100 / 250;
    EXPECT_EQ(Word(CallCountWord), ends);
    EXPECT_EQ(Host.ElapsedTime, int32_t(ends / 50));
}

// Without its tag a file is still loaded and plays; the result says so.
TEST_F(TsdPluginTest, MissingTagPlaysAnyway) {
    const std::string path = Folder.Write("untagged.tsd", File(SoundSetup{}, Ramp(256), "T", "C", false));
    ASSERT_EQ(Prepare(path, 1), PluginTagMissing);
    EXPECT_EQ(Host.TuneReady, 1);
    EXPECT_STREQ(Tune.Title, "T");
    const std::vector<int16_t> out = Render(4410);
    EXPECT_NE(out[2 * 1000], 0);
    EXPECT_GT(Word(CallCountWord), 0);
    for (const std::string& tiny : {std::string(), std::string("MS3")}) {
        const std::string short_path = Folder.Write("short.tsd", tiny);
        EXPECT_EQ(Prepare(short_path, 1), PluginTagMissing);
        Render(4410);
    }
}

// With the end flag the tune ends by itself; the end is posted once.
TEST_F(TsdPluginTest, EndFlagPostsTheEnd) {
    SoundSetup setup;
    setup.FrameEnd = setup.FrameStart + 250;
    setup.EndAfter = 25;
    Host.TuneLength = 0;
    ASSERT_EQ(Prepare(Folder.Write("ends.tsd", File(setup)), 1), PluginSuccess);
    Render(44100);
    Render(4410);
    int posts = 0;
    for (const auto& message : TakePostedMessages(Window)) posts += message.Message == WM_TUNE_FINISHED;
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(Host.TuneLength, 0x7FFFFFFF);
}

TEST_F(TsdPluginTest, NoDevelopWindowByDefault) {
    for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_NE(widget->objectName(), "7000");
}

class TsdDevelopPluginTest : public TsdPluginTest {
  protected:
    TsdDevelopPluginTest() : TsdPluginTest(DevelopMagic::Tsd) {}
};

// The develop magic opens dialog 7000, which shows the registers of the playing tune.
TEST_F(TsdDevelopPluginTest, DevelopWindowShowsTheTune) {
    QWidget* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "7000") dialog = widget;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(Prepare(Folder.Write("tune.tsd", File(SoundSetup{})), 1), PluginSuccess);
    auto* mode = dialog->findChild<QLineEdit*>("5004");
    // The window refreshes on its own timer: wait for it, at most two seconds.
    QElapsedTimer waited;
    waited.start();
    while (mode->text() != " $81" && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    EXPECT_EQ(mode->text(), " $81");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("5000")->text(), " $040080");
}

} // namespace
