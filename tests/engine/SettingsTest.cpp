// The settings file: defaults, the values taken outside the ranges, and saving back.
#include "EngineTestSupport.h"

#include "winplayer/engine/ProgramFolder.h"

namespace {

// Pairs the two outputs that LoadPlayerSettings fills. The `{}` on Host value-initializes it, so
// any host field the loader leaves alone reads as zero rather than as garbage.
struct Loaded {
    PlayerSettings Settings;
    PluginHostInfo Host{};
};

// Writes the text as tiv.ini and then loads it into a fresh Loaded. The write replaces whatever an
// earlier call left in the same folder, so tests that reuse one folder still give each load only
// its own text.
Loaded LoadText(const ScratchFolder& folder, const std::string& text) {
    WriteText(folder / "tiv.ini", text);
    Loaded loaded;
    LoadPlayerSettings((folder / "tiv.ini").string(), loaded.Settings, loaded.Host);
    return loaded;
}

// An empty file sets no key, so every field checked here must come out at its default.
TEST(PlayerSettings, AnEmptyFileGivesTheDefaults) {
    ScratchFolder folder;
    const Loaded l = LoadText(folder, "");
    const PlayerSettings& s = l.Settings;
    EXPECT_TRUE(s.ForceWaveOut);
    EXPECT_EQ(s.WaveOutNrOfSoundBuffers, 8);
    EXPECT_EQ(s.WaveOutBufferTime_ms, 400);
    EXPECT_EQ(s.DXReplayBufferlen, 35280);
    EXPECT_EQ(s.WaveOutDevice, "default");
    EXPECT_EQ(s.MasterVolumeValue, 100);
    EXPECT_EQ(s.ChannelSeparationValue, 50);
    // StereoMix 0.25 is the host-side form of the default channel separation of 50 checked just
    // above.
    EXPECT_FLOAT_EQ(l.Host.StereoMix, 0.25f);
    EXPECT_EQ(s.DefaultPlaytime, 180);
    EXPECT_EQ(s.FadeOutTime_ms, 2000);
    // The default step is one over 2000 ms times 44.1 samples per ms, so 1/88200 per sample.
    // EXPECT_EQ compares the floats exactly, so the loader must compute the step the same way in
    // single precision.
    EXPECT_EQ(s.TuneEndFadeStep, 1.0f / (2000.0f * 44.1f));
    EXPECT_EQ(s.PlaylistMode, 0);
    EXPECT_FALSE(s.ShuffleMode);
    EXPECT_TRUE(s.ResolveSubtunes);
    EXPECT_FALSE(s.WindowVisible);
    EXPECT_EQ(s.WindowTop, 99999);
    EXPECT_EQ(s.WindowLeft, 99999);
}

// Some values outside their range fall back to the default, and others are clamped to the nearest
// bound. Which of the two a field gets is fixed by the table below.
TEST(PlayerSettings, ValuesOutsideTheirRangesAreReplacedOrClamped) {
    struct Case {
        const char* Text;
        // A pointer to member lets one table check different int32_t fields; the loop reads each
        // one through `.*`.
        int32_t PlayerSettings::*Field;
        int32_t Expected;
    };
    // The table shows both rules. Values that are replaced: MasterVolumeValue 201 gives 100,
    // separation -1 gives 50, playtime 3600 gives 180 and fade 10001 gives 2000. Values that are
    // clamped: PlaylistMode 7 gives 2, buffers 51 give 50 and DXReplayBufferlen 1000000 gives
    // 352800. "abc" reads as 0, not as the default. DXReplayBufferlen 35283 comes down to 35280. A
    // WindowTop of -5 reads as 0 when WindowLeft is also given, and stays -5 when alone.
    const Case cases[] = {
        {"[Parameter]\nMasterVolumeValue=201", &PlayerSettings::MasterVolumeValue, 100},
        {"[Parameter]\nMasterVolumeValue=abc", &PlayerSettings::MasterVolumeValue, 0},
        {"[Parameter]\nChannelSeparationValue=-1", &PlayerSettings::ChannelSeparationValue, 50},
        {"[PlaylistParameter]\nDefaultPlaytime=3600", &PlayerSettings::DefaultPlaytime, 180},
        {"[PlaylistParameter]\nFadeOutTime_ms=10001", &PlayerSettings::FadeOutTime_ms, 2000},
        {"[PlaylistParameter]\nPlaylistMode=7", &PlayerSettings::PlaylistMode, 2},
        {"[PlaylistParameter]\nPlaylistMode=-3", &PlayerSettings::PlaylistMode, 0},
        {"[Parameter]\nWaveOutNrOfSoundBuffers=0", &PlayerSettings::WaveOutNrOfSoundBuffers, 2},
        {"[Parameter]\nWaveOutNrOfSoundBuffers=51", &PlayerSettings::WaveOutNrOfSoundBuffers, 50},
        {"[Parameter]\nWaveOutBufferTime_ms=0", &PlayerSettings::WaveOutBufferTime_ms, 200},
        {"[Parameter]\nWaveOutBufferTime_ms=99999", &PlayerSettings::WaveOutBufferTime_ms, 2000},
        {"[Parameter]\nDXReplayBufferlen=0", &PlayerSettings::DXReplayBufferlen, 7056},
        {"[Parameter]\nDXReplayBufferlen=1000000", &PlayerSettings::DXReplayBufferlen, 352800},
        {"[Parameter]\nDXReplayBufferlen=35283", &PlayerSettings::DXReplayBufferlen, 35280},
        {"[MainWindow]\nWindowTop=-5\nWindowLeft=10", &PlayerSettings::WindowTop, 0},
        {"[MainWindow]\nWindowTop=-5", &PlayerSettings::WindowTop, -5},
    };
    ScratchFolder folder;
    // The streamed text names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(LoadText(folder, c.Text).Settings.*c.Field, c.Expected) << c.Text;
    // Any nonzero number turns ShuffleMode on.
    EXPECT_TRUE(LoadText(folder, "[PlaylistParameter]\nShuffleMode=5").Settings.ShuffleMode);
    // "FALSE" in capitals turns ForceWaveOut off, but "no" on the next line leaves it at its
    // default of true.
    EXPECT_FALSE(LoadText(folder, "[Options]\nForceWaveOut=FALSE").Settings.ForceWaveOut);
    EXPECT_TRUE(LoadText(folder, "[Options]\nForceWaveOut=no").Settings.ForceWaveOut);
}

// A fade time of 0 gives a step of 1.0, and saving must write 0 again rather than a time derived
// back from that step.
TEST(PlayerSettings, NoFadeIsReadAndSavedAsZero) {
    ScratchFolder folder;
    Loaded l = LoadText(folder, "[PlaylistParameter]\nFadeOutTime_ms=0\n");
    EXPECT_EQ(l.Settings.TuneEndFadeStep, 1.0f);
    // ASSERT ends the test on a failed save, so the file is not searched for a line it may not
    // hold.
    ASSERT_TRUE(SavePlayerSettings((folder / "tiv.ini").string(), l.Settings, l.Host));
    EXPECT_NE(ReadText(folder / "tiv.ini").find("FadeOutTime_ms=0\n"), std::string::npos);
}

// The single-precision values that stand for the fade time and the separation save back as read.
TEST(PlayerSettings, DerivedValuesGiveBackTheIntegersRead) {
    // Round-trips every fade time from 0 to 10000 ms and every separation from 0 to 100. ASSERT
    // stops at the first mismatch instead of reporting thousands of failures.
    for (int32_t ms = 0; ms <= 10000; ++ms) ASSERT_EQ(FadeMsFromStep(FadeStepFromMs(ms)), ms);
    for (int32_t separation = 0; separation <= 100; ++separation)
        ASSERT_EQ(SeparationFromStereoMix(StereoMixFromSeparation(separation)), separation);
}

TEST(PlayerSettings, AnUnchangedFileSavesBackByteForByte) {
    // The file mixes CRLF endings, spaces around '=', a hex number, a comment line, an unknown key
    // and a Debug section. Saving without changes must reproduce every byte of it.
    const std::string text =
        "; settings\r\n[Path]\r\nLastSearchdir = /music/st/\r\n[Options]\r\n"
        "ForceWaveOut = TRUE\r\nWarnIllegalType=yes\r\nEnableToolTips=false\r\n"
        "AutoRegisterTypes=false\r\nSupportSwapFilenames=true\r\nResolveSubtunes=true\r\n"
        "Custom=kept\r\n[Parameter]\r\nDXReplayBufferlen=0x89D0\r\n"
        "WaveOutBufferTime_ms=400\r\nWaveOutNrOfSoundBuffers=8\r\nMasterVolumeValue=150\r\n"
        "ChannelSeparationValue=73\r\n[PlaylistParameter]\r\nPlaylistMode=1\r\nShuffleMode=1\r\n"
        "DefaultPlaytime=240\r\nFadeOutTime_ms=3333\r\n[MainWindow]\r\nWindowTop=12\r\n"
        "WindowLeft=34\r\n[PlaylistWindow]\r\nWindowVisible=true\r\n[Debug]\r\n"
        "ForceShellVersion=0\r\n";
    ScratchFolder folder;
    Loaded l = LoadText(folder, text);
    ASSERT_TRUE(SavePlayerSettings((folder / "tiv.ini").string(), l.Settings, l.Host));
    EXPECT_EQ(ReadText(folder / "tiv.ini"), text);

    // A file written from the defaults reads back to the same file.
    Loaded fresh = LoadText(folder, "");
    // A second check: a file written from the defaults is loaded and saved again, and the result
    // must equal the first write.
    ASSERT_TRUE(SavePlayerSettings((folder / "tiv.ini").string(), fresh.Settings, fresh.Host));
    const std::string written = ReadText(folder / "tiv.ini");
    Loaded again = LoadText(folder, written);
    ASSERT_TRUE(SavePlayerSettings((folder / "tiv.ini").string(), again.Settings, again.Host));
    EXPECT_EQ(ReadText(folder / "tiv.ini"), written);
}

TEST(PlayerSettings, SavingWritesChangesAndDropsKeysOfOlderVersions) {
    ScratchFolder folder;
    // The input uses \n endings and holds keys (WindowBottom, LastTunenr, WarnIllegalSNDH and
    // others) that the save must drop.
    Loaded l = LoadText(folder, "[MainWindow]\nWindowBottom=5\nWindowRight=6\nWindowTop=1\n[Tune]\n"
                                "LastPlayfile=x\nLastTunenr=2\n[Options]\nWarnIllegalSNDH=true\n"
                                "[Debug]\nForceShellVersion=0x7A41\n");
    // A file path stored as LastSearchdir is saved as its folder, "/music/st/".
    l.Settings.LastSearchdir = "/music/st/tune.sndh";
    l.Settings.ForceWaveOut = false;
    // StereoMix 0.5 saves as ChannelSeparationValue=0. The check on the last line shows that
    // saving also writes that separation back into l.Settings.
    l.Host.StereoMix = 0.5f;
    ASSERT_TRUE(SavePlayerSettings((folder / "tiv.ini").string(), l.Settings, l.Host));
    const std::string saved = ReadText(folder / "tiv.ini");
    // LastRecordfile and WaveOutDevice never appear in the input, yet are checked absent too. So
    // the default WaveOutDevice of "default" is not written either.
    for (const char* gone : {"WindowBottom", "WindowRight", "LastPlayfile", "LastTunenr", "WarnIllegalSNDH",
                             "LastRecordfile", "WaveOutDevice"})
        EXPECT_EQ(saved.find(gone), std::string::npos) << gone;
    // Lines the save writes end in CRLF, while the untouched ForceShellVersion line keeps its own
    // \n.
    for (const char* line : {"LastSearchdir=/music/st/\r\n", "ForceWaveOut=false\r\n",
                             "ChannelSeparationValue=0\r\n", "ForceShellVersion=0x7A41\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    EXPECT_EQ(l.Settings.ChannelSeparationValue, 0);
}

TEST(PlayerSettings, OnlyTheLowSixteenBitsOfTheForcedShellVersionCount) {
    ScratchFolder folder;
    const std::string path = (folder / "tiv.ini").string();
    // The empty file and 0x10000, whose low sixteen bits are zero, both read as 0x0100. 0x7A41 is
    // kept as it is.
    const std::pair<const char*, uint16_t> cases[] = {{"", 0x0100},
                                                      {"[Debug]\nForceShellVersion=0x10000", 0x0100},
                                                      {"[Debug]\nForceShellVersion=0x7A41", 0x7A41}};
    for (const auto& [text, version] : cases) {
        WriteText(path, text);
        EXPECT_EQ(ReadShellVersion(path), version) << text;
    }
}

TEST(ProgramFolder, FilesLiveBesideTheProgramOrInTheUsersConfigFolder) {
    ScratchFolder folder;
    // A program folder that exists and is given with its trailing slash yields the file beside it.
    EXPECT_EQ(ProgramDataFile("tiv.ini", folder.Path.string() + "/"), folder.Path.string() + "/tiv.ini");
    // The third argument 1 overwrites any inherited value. For a folder that does not exist, the
    // path moves to XDG_CONFIG_HOME/tiv and that folder is created.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    EXPECT_EQ(ProgramDataFile("tiv.ini", "/no/such/folder/"), (folder / "config/tiv/tiv.ini").string());
    EXPECT_TRUE(fs::is_directory(folder / "config/tiv"));
    // The variable is removed so that later tests do not see it. Since only EXPECTs come before
    // this line, it is always reached.
    unsetenv("XDG_CONFIG_HOME");
}

// A program folder that cannot be written: the files go to the configuration folder, and are
// read beside the program until a copy has been written there.
TEST(ProgramFolder, AFolderThatCannotBeWrittenIsReadUntilTheConfigFolderHasTheFile) {
    // In a writable folder both paths stay beside the program. In a read-only one, writes always
    // go to the config folder, and reads stay beside the program only while a file is there and
    // the config folder has none.
    const struct {
        bool Writable, Beside, Configured;
        const char* Read; // "beside" or "config"
        const char* Write;
    } cases[] = {
        {true, true, true, "beside", "beside"},    {true, false, false, "beside", "beside"},
        {false, false, false, "config", "config"}, {false, true, false, "beside", "config"},
        {false, true, true, "config", "config"},   {false, false, true, "config", "config"},
    };
    for (const auto& c : cases) {
        // Labels each case with its three flags as digits, so "010" is read-only with a file
        // beside the program.
        SCOPED_TRACE(std::to_string(c.Writable) + std::to_string(c.Beside) + std::to_string(c.Configured));
        // Each case gets a fresh folder, so files from one case cannot decide the next.
        ScratchFolder folder;
        fs::create_directories(folder / "program");
        fs::create_directories(folder / "config/tiv");
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        if (c.Beside) WriteText(folder / "program/tiv.ini", "beside");
        if (c.Configured) WriteText(folder / "config/tiv/tiv.ini", "config");
        const auto where = [&](const char* name) {
            return (std::string(name) == "beside" ? folder / "program/tiv.ini"
                                                  : folder / "config/tiv/tiv.ini")
                .string();
        };
        // Writability is passed in as c.Writable. The folders created above exist in every case,
        // so only this flag makes the program folder count as read-only.
        const ProgramDataPaths paths =
            ProgramDataFiles("tiv.ini", (folder / "program").string() + "/", c.Writable);
        EXPECT_EQ(paths.Read, where(c.Read));
        EXPECT_EQ(paths.Write, where(c.Write));
        unsetenv("XDG_CONFIG_HOME");
    }
}

// Settings saved elsewhere than they were read carry every line of the file they came from,
// also when no value changed; the file they came from stays as it was.
TEST(PlayerSettings, SavingElsewhereCarriesTheWholeFileOver) {
    ScratchFolder folder;
    const std::string source = (folder / "tiv.ini").string(), target = (folder / "copy.ini").string();
    const std::string text = "; the user's notes\n[Parameter]\nMasterVolumeValue=57\n[Custom]\nMine=1\n";
    // The first pass saves the value the file already holds; the second pass changes it.
    for (const int volume : {57, 41}) {
        SCOPED_TRACE(volume);
        // Removes the copy from the previous pass, so the checks below only see what this pass
        // wrote.
        fs::remove(target);
        const Loaded l = LoadText(folder, text);
        // Edits a copy, so l keeps the settings exactly as they were read.
        Loaded saved = l;
        saved.Settings.MasterVolumeValue = volume;
        // The fourth argument names the file to carry lines from; the first is where the result is
        // written.
        ASSERT_TRUE(SavePlayerSettings(target, saved.Settings, saved.Host, source));
        EXPECT_EQ(ReadText(source), text);
        const std::string copy = ReadText(target);
        EXPECT_NE(copy.find("; the user's notes\n"), std::string::npos) << copy;
        EXPECT_NE(copy.find("[Custom]\nMine=1\n"), std::string::npos) << copy;
        EXPECT_NE(copy.find("MasterVolumeValue=" + std::to_string(volume) + "\n"), std::string::npos) << copy;
        // Loading the copy back confirms that the new volume is what a later load sees.
        Loaded back;
        LoadPlayerSettings(target, back.Settings, back.Host);
        EXPECT_EQ(back.Settings.MasterVolumeValue, volume);
    }
}

} // namespace
