// The SNDH plug-in library as the player uses it: loaded from its file, driven through its six
// entry points on one machine.
#include "TestFiles.h"

#include "tests/plugins/MachinePluginSession.h"
#include "tests/support/SpecialFiles.h"

#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

// Bytes of an SNDH tune linked into the test binary; SoundCommandPlayerComesWithThePlugin writes
// them to a file before playing them.
extern const unsigned char sndh_dosound_call_data[];
extern const unsigned sndh_dosound_call_size;

namespace {

// A private copy of the plug-in (with its dialog library) in a folder of its own, so that its
// settings file goes there.
class SndhPluginTest : public ::testing::Test, public MachinePluginSession {
  protected:
    // The settings path is the copied plug-in's name with its extension replaced by .ini. Nothing
    // is created there, so a test starts without a settings file unless it writes one itself.
    void SetUp() override {
        PluginPath = Dir.filePath("ostrel.tiv").toStdString();
        std::filesystem::copy_file(OSTREL_PLUGIN, PluginPath);
        std::filesystem::copy_file(OSTREL_DIALOGS, Dir.filePath("ostrel-dialogs.so").toStdString());
        SettingsPath = Dir.filePath("ostrel.ini").toStdString();
    }
    // The library writes its settings into the folder as it goes.
    void TearDown() override { Unload(); }

    // ASSERT_TRUE in a void helper returns only from Load, so when loading fails Init is skipped
    // but the calling test carries on and its later checks fail.
    void Load() {
        ASSERT_TRUE(MachinePluginSession::Load(PluginPath));
        Init();
    }
    // Renders seconds of sound; true when any sample was not silent.
    bool Play(int seconds) {
        // 44100 / 10 * 2 = 8820 samples, which is 17640 bytes once FillSoundBuffer gets the size
        // in bytes. Play counts each call as a tenth of a second, so it makes seconds * 10 calls.
        std::vector<int16_t> buffer(44100 / 10 * 2);
        bool sound = false;
        for (int i = 0; i < seconds * 10; ++i) {
            Entries.FillSoundBuffer(buffer.data(), uint32_t(buffer.size() * 2));
            // After the first non-silent buffer the short-circuit stops the scanning, but every
            // later buffer is still rendered.
            sound = sound || std::any_of(buffer.begin(), buffer.end(), [](int16_t s) { return s != 0; });
        }
        return sound;
    }

    // Destroyed after TearDown has unloaded the library, so the folder and the copies in it
    // outlive the plug-in's last write.
    QTemporaryDir Dir;
    std::string PluginPath;
    std::string SettingsPath;
};

} // namespace

TEST_F(SndhPluginTest, DescribesItself) {
    Load();
    EXPECT_STREQ(Info.PluginName, "SNDH Replay");
    EXPECT_EQ(Info.PluginVersion, 0x0100);
    EXPECT_EQ(Info.UseDefaultSubtune, 1);
    EXPECT_EQ(Info.AutoLength, 0);
    EXPECT_EQ(Info.HasHeaderEditor, 1);
    EXPECT_EQ(Info.HasSubtuneTimes, 1);
    EXPECT_EQ(Info.ChannelCount, 4);
    EXPECT_STREQ(Info.Extensions[0], "snd");
    EXPECT_STREQ(Info.Extensions[1], "sndh");
    // Only the first two extension slots name formats; the test reads slots 2 to 7 and expects
    // each to be an empty string.
    for (int slot = 2; slot < 8; ++slot) EXPECT_STREQ(Info.Extensions[slot], "");
}

TEST_F(SndhPluginTest, EverySharedTuneLoadsInitialisesAndPlays) {
    Load();
    std::vector<std::string> files = TestFilesIn("sndh/plain", ".sndh");
    for (const std::string& file : TestFilesIn("sndh/ice", ".sndh")) files.push_back(file);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TuneInfo info{};
        const int32_t infoResult = Entries.GetTuneInfo(&info, TestData(file).c_str());
        // A tune whose information is refused as too large must still start. The subtune then
        // falls back to 1, because info holds no default.
        EXPECT_TRUE(infoResult == PluginSuccess || infoResult == PluginFileTooLarge);
        // Preset to values that Start must overwrite, so the two checks after it prove Start reset
        // them rather than left them alone.
        Host.TuneReady = 0;
        Host.ElapsedTime = 7;
        ASSERT_EQ(Start(TestData(file), infoResult == PluginSuccess ? info.DefaultSubtune : 1),
                  PluginSuccess);
        EXPECT_EQ(Host.TuneReady, 1);
        EXPECT_EQ(Host.ElapsedTime, 0);
        if (infoResult == PluginSuccess) {
            EXPECT_STREQ(Tune.Title, info.Title);
        }
        // The result is ignored: a tune may be silent in its first second, and only the error flag
        // and the playing state are checked.
        Play(1);
        EXPECT_EQ(Host.EmulationError, 0);
        EXPECT_EQ(Host.Playing, 1);
    }
}

TEST_F(SndhPluginTest, SoundCommandPlayerComesWithThePlugin) {
    Load();
    const std::string path = Dir.filePath("dosound.sndh").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sndh_dosound_call_data), sndh_dosound_call_size);
    ASSERT_EQ(Start(path, 1), PluginSuccess);
    EXPECT_STREQ(Tune.Title, "Dosound");
    Play(1); // the list takes 27 Timer C calls, 135 ms
    EXPECT_EQ(M->YmRegisters[0], 0x34);
    EXPECT_EQ(M->YmRegisters[2], 0x70);
    EXPECT_EQ(M->YmRegisters[11], 0x55);
    EXPECT_EQ(Host.EmulationError, 0);
}

TEST_F(SndhPluginTest, SettingsFileIsReadAtInitAndWrittenAtUnload) {
    // Uppercase FALSE and a partial key set show how the library rewrites the file: booleans come
    // out lowercase, and missing keys are added with their defaults.
    std::ofstream(SettingsPath, std::ios::binary) << "[Filter]\r\nFilterOn=FALSE\r\nCutoff_freq=33\r\n";
    Load();
    Unload();
    EXPECT_EQ(ReadText(SettingsPath),
              "[Filter]\r\nFilterOn=false\r\nCutoff_freq=33\r\nInterpolationOn=true\r\n"
              "Resonance_freq=72\r\n[HeaderEdit]\r\nUpdatePlaylistEntrys=true\r\n"
              "SaveUnpacked=false\r\n");
}

TEST_F(SndhPluginTest, ConfigDialogChangesReachTheFileOnlyWhenConfirmed) {
    Load();
    const auto configure = [&](const char* button) {
        // The zero-delay timer fires only inside the modal loop that Config runs, so the dialog is
        // already open. The reference captures stay valid because configure has not returned yet.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QSlider*>("7002")->setValue(20);
            dialog->findChild<QPushButton*>("5042")->click();
            dialog->findChild<QSlider*>("7004")->setValue(10);
            QTimer::singleShot(50, [dialog, button] { dialog->findChild<QPushButton*>(button)->click(); });
        });
        // Slider 7002 was set to 20 before the click on 5042, yet the confirmed file holds
        // Cutoff_freq=60. Only the 7004 value arrives, as Resonance_freq=10.
        EXPECT_EQ(Entries.Config(&Info), 0);
    };
    // Button "2" closes the dialog without keeping the changes. Button "1" below keeps them, but
    // they reach the file only at Unload.
    configure("2");
    EXPECT_FALSE(std::filesystem::exists(SettingsPath)); // nothing is written by the dialog
    configure("1");
    Unload();
    const std::string text = ReadText(SettingsPath);
    EXPECT_NE(text.find("Cutoff_freq=60\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Resonance_freq=10\r\n"), std::string::npos) << text;
}

TEST_F(SndhPluginTest, DevelopWindowOpensOnlyForItsMagic) {
    Load();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
    Unload();
    // Set before Load, because the window appears during loading. The first Load with the default
    // version opened no top-level widget at all.
    Host.ShellVersion = DevelopMagic::Sndh;
    Load();
    const auto windows = QApplication::topLevelWidgets();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->objectName(), "5000");
    EXPECT_TRUE(windows[0]->isVisible());
    Unload();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
}

TEST_F(SndhPluginTest, RefusesWhatIsNoTuneFileAtOnce) {
    Load();
    const SpecialFiles files(".sndh");
    for (const SpecialFile& file : files.All) {
        SCOPED_TRACE(file.Kind);
        // Among the special files, only an empty one counts as too large; every other kind is
        // reported as not found. Either way, both GetTuneInfo and Start give the same answer.
        const int32_t expected = file.Empty ? PluginFileTooLarge : PluginFileNotFound;
        TuneInfo info{};
        EXPECT_EQ(Entries.GetTuneInfo(&info, file.Path.c_str()), expected);
        EXPECT_EQ(Start(file.Path, 1), expected);
        EXPECT_EQ(Host.EmulationError, 0);
    }
}

// A reader that opens a pipe blocks until a writer appears. The test returns only if Load and
// Unload skip it, and the path must still be a FIFO afterwards.
TEST_F(SndhPluginTest, SettingsFileThatIsAPipeIsNeitherWaitedForNorReplaced) {
    SpecialFiles files(".ini");
    files.MovePipe(SettingsPath);
    Load();
    Unload();
    EXPECT_TRUE(std::filesystem::is_fifo(SettingsPath));
}
