// The whole program, installed with its plug-ins in a scratch folder and run on SDL's disk
// driver: what it plays is what the plug-in test host renders for the same tune, whether the
// tune came on its command line or from a second start in another working folder.
#include "AppTestSupport.h"

namespace {

const fs::path PlainTunes = fs::canonical(fs::path(TIV_TESTDATA) / "sndh/plain");
const std::string TuneName = "Damo__DMA_Deep_Blue.sndh";
constexpr size_t Compared = 2 * 176400; // two seconds of 44100 Hz 16-bit stereo

struct Installed {
    Installed() {
        fs::create_directories(Program.parent_path());
        fs::copy_file(TIV_PROGRAM, Program);
        fs::create_directory_symlink(TIV_PLUGIN_DIR, Program.parent_path() / "plugins");
        // The streaming path with a two-second buffer, as the engine's own sound test uses it.
        WriteText(Program.parent_path() / "tiv.ini",
                  "[Options]\nForceWaveOut=false\n[Parameter]\nDXReplayBufferlen=352800\n");
    }
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = desktop.Environment();
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", QString::fromStdString(Output.string()));
        return env;
    }
    std::string Played() const { return FromFirstSound(ReadText(Output)); }
    bool HasPlayed(size_t bytes) const {
        return WaitUntil([&] { return Played().size() >= bytes; }, std::chrono::seconds(40));
    }
    // What the plug-in renders for the tune, in blocks of the streaming path's poll period.
    std::string Expected() const {
        const fs::path reference = desktop.Folder / "reference.wav";
        const std::string command = std::string(PLUGIN_HOST) + " -o " + reference.string() +
                                    " -t 4 -b 1764 --playtime 0 " + OSTREL_PLUGIN + " " +
                                    (PlainTunes / TuneName).string() + " > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return FromFirstSound(ReadText(reference).substr(44));
    }

    TestDesktop desktop;
    fs::path Program = desktop.Folder / "installed/tiv";
    fs::path Output = desktop.Folder / "out.raw";
};

void ExpectSamePcm(const std::string& played, const std::string& expected) {
    ASSERT_GE(expected.size(), Compared);
    ASSERT_GE(played.size(), Compared);
    EXPECT_TRUE(played.compare(0, Compared, expected, 0, Compared) == 0);
}

TEST(WholeProgram, PlaysTheTuneOnItsCommandLineAsThePluginRendersIt) {
    ASSERT_TRUE(fs::exists(PlainTunes / TuneName));
    Installed tiv;
    TivProcess player(tiv.Program.string(), tiv.Environment(),
                      {QString::fromStdString((PlainTunes / TuneName).string())});
    ASSERT_TRUE(tiv.HasPlayed(Compared));
    ASSERT_TRUE(player.Terminate());
    EXPECT_EQ(player.ExitCode(), 0);
    ExpectSamePcm(tiv.Played(), tiv.Expected());
    EXPECT_NE(ReadText(tiv.Program.parent_path() / "tiv.ini").find("MasterVolumeValue=100"),
              std::string::npos);
}

// The player was started where XDG_RUNTIME_DIR is not set (a file manager started from a plain
// shell); the second start comes from the desktop session, which has it.
TEST(WholeProgram, PlaysATuneHandedOverByASecondStartFromAnotherFolder) {
    Installed tiv;
    QProcessEnvironment bare = tiv.Environment();
    bare.remove("XDG_RUNTIME_DIR");
    TivProcess player(tiv.Program.string(), bare, {});
    SingleInstance probe(SingleInstance::DefaultFolder(), tiv.desktop.Display);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(probe.SocketPath()); }));
    TivProcess second(tiv.Program.string(), tiv.Environment(), {QString::fromStdString("plain/" + TuneName)},
                      PlainTunes.parent_path());
    ASSERT_TRUE(second.Finished());
    EXPECT_EQ(second.ExitCode(), 0);
    ASSERT_TRUE(tiv.HasPlayed(Compared));
    ASSERT_TRUE(player.Terminate());
    EXPECT_EQ(player.ExitCode(), 0);
    ExpectSamePcm(tiv.Played(), tiv.Expected());
}

// The session ends the program (SIGTERM) where its settings file cannot be written: it ends at
// once with 0, no box waits, and standard error says what could not be saved.
TEST(WholeProgram, AnEndBySigtermTellsWhatCouldNotBeSavedOnStandardError) {
    Installed tiv;
    QProcess player;
    player.setProcessEnvironment(tiv.Environment());
    player.start(QString::fromStdString(tiv.Program.string()), {});
    ASSERT_TRUE(player.waitForStarted(5000));
    SingleInstance probe(SingleInstance::DefaultFolder(), tiv.desktop.Display);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(probe.SocketPath()); }));
    // A later start is answered once the player is up.
    TivProcess later(tiv.Program.string(), tiv.Environment(), {});
    ASSERT_TRUE(later.Finished());
    ASSERT_EQ(later.ExitCode(), 0);
    const fs::path ini = tiv.Program.parent_path() / "tiv.ini";
    fs::remove(ini);
    fs::create_directory(ini);
    player.terminate();
    ASSERT_TRUE(PumpUntil([&] { return player.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
    const std::string said = player.readAllStandardError().toStdString();
    EXPECT_NE(
        said.find("TIV - Save error\nThe settings cannot be saved: \"" + ini.string() + "\" is not a file."),
        std::string::npos)
        << said;
    EXPECT_TRUE(fs::is_directory(ini));
}

} // namespace
