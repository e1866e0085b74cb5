// A system whose sound output cannot be opened: no PulseAudio server, no ALSA playback device, no
// sound device for SDL. A song then cannot play, and says why; it is not run through silently and
// counted as played. And a real sound server that goes away while a song plays and comes back
// later: each back end plays through a PulseAudio server of the test's own (a null sink, no sound
// hardware needed), libmikmod through its PulseAudio driver and the others through SDL's.

#include "PlayerSupport.h"
#include "SoundServer.h"
#include "TfmxFixtures.h"
#include "Transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace playersupport;
using soundserver::pulseaudioProgram;
using soundserver::sinkPlays;
using soundserver::sounds;
using soundserver::SoundServer;
using tarnolux::modplayer;
using tarnolux::TrackRecord;
using tarnolux::Transport;
using testsupport::TempFolder;

namespace {

// libmikmod offers its ALSA driver only where the kernel lists a playback device, which no
// setting here can hide.
bool alsaHasPlayback() {
    std::ifstream pcm("/proc/asound/pcm");
    for (std::string line; std::getline(pcm, line);)
        if (line.find("playback") != std::string::npos) return true;
    return false;
}

class ListHost : public tarnolux::TransportHost {
  public:
    std::vector<TrackRecord>& shownList() override { return record; }
    std::vector<std::vector<TrackRecord>*> recordLists() override { return {&main_record, &record}; }
    std::string activePlaylist() const override { return "Main Library"; }
    std::optional<int> selectedRow() const override { return selected; }
    void selectRow(int row) override { selected = row; }

    std::vector<TrackRecord> main_record, record;
    std::optional<int> selected;
};

struct BackEnd {
    const char* name;
    bool pcmFromSdl; // MilkyPlay, BASSMOD and TFMX hand PCM to an SDL device; MikMod has drivers of its own
    const char* reason; // what the refusal says
    const char* prefix; // of its error texts
};

const BackEnd kBackEnds[] = {
    {"Mikmod", false, "Could not initialize sound", "(MIKMOD) Error : "},
    {"MilkyPlay", true, "(MilkyPlay) Error : can't open the sound output", "(MilkyPlay) Error : "},
    {"BASSMOD", true, "(BASSMOD) Error : can't open the sound output", "(BASSMOD) Error : "},
    {"TFMX", true, "(TFMX) Error : can't open the sound output", "(TFMX) Error : "},
};

void PrintTo(const BackEnd& backEnd, std::ostream* out) {
    *out << backEnd.name;
}

// A transport over a list of two songs the back end loads (a 7.7 s tone module twice, or two
// TFMX pairs), and the alerts it showed.
struct ListPlayer {
    ListPlayer() {
        player.showError = [this](const std::string& text) { errors.push_back(text); };
    }
    void addSongs(bool tfmx) {
        const std::vector<std::string> songs =
            tfmx ? std::vector{testsupport::testdata("tfmx/mdat.QuikSilva_ingame"),
                               testsupport::testdata("tfmx/mdat.GemX_ingame")}
                 : std::vector{folder.write("tone.mod", protrackerToneFixture()),
                               folder.write("tone2.mod", protrackerToneFixture())};
        for (const std::string& path : songs) {
            host.main_record.push_back(recordFor(path));
            host.record.push_back(recordFor(path));
        }
    }
    void tick(int times) {
        for (int i = 0; i < times; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            transport.checkplayer();
        }
    }

    TempFolder folder;
    ListHost host;
    modplayer player{{tarnolux::MikModDriver::System}};
    Transport transport{player, host};
    std::vector<std::string> errors;
};

// The back ends as the program sets them up (the system's sound output, not the tests' silent
// one), in this process or in a playback process (TFMX plays in this process in both).
class NoSoundDeviceTest : public ::testing::TestWithParam<std::tuple<BackEnd, bool>>, protected ListPlayer {
  protected:
    NoSoundDeviceTest() {
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        ::setenv("PULSE_SERVER", ("unix:" + folder.file("no-server")).c_str(), 1);
        player.reader.program = std::get<1>(GetParam()) ? READER_PROGRAM : "";
        player.checkautolib = false;
        player.initLibs();
        player.registerAvailableLibs(std::nullopt, 0);
        player.selectLibFromMenu(backEnd().name);
        addSongs(backEnd().name == std::string("TFMX"));
    }
    ~NoSoundDeviceTest() override {
        transport.stop();
        ::unsetenv("PULSE_SERVER");
        useDummySound();
    }

    const BackEnd& backEnd() const { return std::get<0>(GetParam()); }
    void skipWhereMikmodFindsADevice() {
        // libmikmod offers its ALSA driver where the kernel lists a playback device.
        if (!backEnd().pcmFromSdl && alsaHasPlayback())
            GTEST_SKIP() << "this system has an ALSA playback device";
    }
};

} // namespace

// The song is refused with the reason the output gave, and is not counted: not run through
// silently (MikMod's no-sound driver, MilkyPlay, TFMX), nor left playing into nothing (BASSMOD).
TEST_P(NoSoundDeviceTest, TheSongIsRefusedWithTheReasonAndCountsNothing) {
    skipWhereMikmodFindsADevice();
    host.selected = 0;
    transport.play();
    EXPECT_FALSE(player.isactivemodFile());
    tick(40);
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_EQ(host.main_record[0].tbcol4, "0");
    EXPECT_FALSE(host.main_record[0].tbcol6);
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(backEnd().reason), std::string::npos) << errors[0];
    if (backEnd().pcmFromSdl) { // SDL's own words follow
        EXPECT_GT(errors[0].size(), std::string(backEnd().reason).size() + 2) << errors[0];
    }
}

// A list that plays goes on past a song that cannot play, as past one that does not load.
TEST_P(NoSoundDeviceTest, AListGoesOnPastTheRefusedSongs) {
    skipWhereMikmodFindsADevice();
    host.selected = 0;
    transport.play();
    transport.stopplay = false; // as when the song before it ended by itself
    tick(40);
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_TRUE(transport.stopplay);
    // The second was tried too, with its reason; neither counted.
    EXPECT_EQ(host.selected, 1);
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    for (const std::string& error : errors)
        EXPECT_NE(error.find(backEnd().reason), std::string::npos) << error;
    for (const TrackRecord& record : host.main_record) EXPECT_EQ(record.tbcol4, "0") << record.tbcol1;
}

// A playback process that answers Play late (stopped meanwhile) refuses the song all the same: the
// command returned before it knew, and the song fails with the reason on a later tick.
TEST_P(NoSoundDeviceTest, ARefusalThatComesLateFailsTheSongWithItsReason) {
    const std::string name = backEnd().name;
    if (!std::get<1>(GetParam()) || name == "TFMX" || name == "Mikmod")
        GTEST_SKIP() << "starts in this process, or is refused as it loads";
    const TrackRecord& record = host.record[0];
    ASSERT_TRUE(player.loadmodFile(record.tbcol3 + "/" + record.tbcol1, record)) << player.lastErrorString;
    const pid_t process = player.playbackProcessId();
    ASSERT_GT(process, 0);
    ::kill(process, SIGSTOP);
    EXPECT_TRUE(player.playmodFile()); // not known yet
    ::kill(process, SIGCONT);
    for (int i = 0; i < 400 && errors.empty(); ++i) tick(1);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find(backEnd().reason), std::string::npos) << errors[0];
    EXPECT_EQ(host.main_record[0].tbcol4, "0");
}

INSTANTIATE_TEST_SUITE_P(BackEnds, NoSoundDeviceTest,
                         ::testing::Combine(::testing::ValuesIn(kBackEnds), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "InAPlaybackProcess" : "InThisProcess");
                         });

namespace {

// The back end first in the library table with automatic choice on, as the program runs it (in
// a playback process; TFMX in this one), through the test's server.
class SoundServerTest : public ::testing::TestWithParam<BackEnd>, protected ListPlayer {
  protected:
    SoundServerTest() {
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        ::setenv("PULSE_SERVER", server.address().c_str(), 1);
        player.reader.program = READER_PROGRAM;
        setUpLibs();
        player.checkautolib = true;
        addSongs(GetParam().name == std::string("TFMX"));
    }
    ~SoundServerTest() override {
        transport.stop();
        ::unsetenv("PULSE_SERVER");
        useDummySound();
    }
    void SetUp() override {
        if (pulseaudioProgram().empty()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(server.start()) << "the test's PulseAudio server did not start";
    }

    // As the program starts them (and again after their release at its end).
    void setUpLibs() {
        player.initLibs();
        std::vector<std::string> table{GetParam().name};
        for (const char* name : {"MilkyPlay", "BASSMOD", "Mikmod", "TFMX"})
            if (name != table[0]) table.push_back(name);
        player.registerAvailableLibs(table, 0);
    }

    // Each song of the list plays on, in turn.
    void eachSongPlays() {
        for (const int row : {0, 1}) {
            host.selected = row;
            EXPECT_TRUE(playsOn()) << testing::PrintToString(errors);
            transport.stop();
        }
    }

    // Plays the selected row; whether it plays on for half a second without an error.
    bool playsOn() {
        transport.play();
        tick(20);
        return player.isactivemodFile() && errors.empty();
    }

    SoundServer server{folder.path() / "server"};
};

} // namespace

// The song ends at once with the reason, uncounted, and the list goes on as past a file that does
// not load; the song is not run through in silence (nor at 2.3 times its speed) and counted.
TEST_P(SoundServerTest, ASongWhoseServerGoesAwayEndsWithTheReasonAndCountsNothing) {
    host.selected = 0;
    ASSERT_TRUE(playsOn()) << testing::PrintToString(errors);
    server.stop();
    for (int i = 0; i < 120 && errors.empty(); ++i) tick(1);
    ASSERT_FALSE(errors.empty()) << "the song played on without its sound output";
    // With the output's own words: "(MIKMOD) Error : the sound output was lost (Connection terminated)".
    EXPECT_EQ(errors[0].rfind(std::string(GetParam().prefix) + "the sound output was lost (", 0), 0u)
        << errors[0];
    tick(10);
    EXPECT_FALSE(player.isactivemodFile());
    // No other back end took the song over: the next song was tried, without a server, and
    // refused with its reason (by whichever back end loaded it).
    EXPECT_EQ(host.selected, 1);
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    EXPECT_NE(errors[1].find("Error : "), std::string::npos) << errors[1];
    for (const TrackRecord& record : host.main_record) {
        EXPECT_EQ(record.tbcol4, "0") << record.tbcol1;
        EXPECT_FALSE(record.tbcol6) << record.tbcol1;
    }
}

// What was heard decides whether a song counts: one its back end mixed as silence until its end is
// not counted, and the list goes on to the same song with its note, which is. libmikmod's mix is
// seen in the program's own PulseAudio driver. For TFMX, a damaged song file that plays to its
// end without a sound, then a short song.
TEST_P(SoundServerTest, ASongMixedAsSilenceIsNotCountedAndTheListGoesOn) {
    const std::vector<std::string> songs =
        GetParam().name == std::string("TFMX")
            ? std::vector{tfmxfixtures::cutSong(folder, "silent"),
                          tfmxfixtures::shortSong(folder, "sounding")}
            : std::vector{folder.write("silent.mod", playersupport::shortModule(1, 16, false, false)),
                          folder.write("sounding.mod", playersupport::shortModule(1, 16, false, true))};
    host.main_record.clear();
    host.record.clear();
    for (const std::string& path : songs) {
        host.main_record.push_back(recordFor(path));
        host.record.push_back(recordFor(path));
    }
    host.selected = 0;
    transport.play();
    ASSERT_EQ(transport.currentPlayingObj, std::filesystem::path(songs[0]).filename())
        << testing::PrintToString(errors);
    // A sink's stream may take a second or two before it asks for sound: the songs end later.
    for (int i = 0; i < 600 && !(transport.stopplay && !player.isactivemodFile()); ++i) tick(1);
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(host.main_record[0].tbcol4, "0");
    EXPECT_EQ(host.main_record[1].tbcol4, "1");
}

// Refused while the server is away, with a text; once it is back, the next play plays (the
// playback process that refused is the one that plays it).
TEST_P(SoundServerTest, TheNextPlayAfterTheServerCameBackPlays) {
    player.checkautolib = false; // the same back end tries again
    server.stop();
    host.selected = 0;
    transport.play();
    tick(10);
    EXPECT_FALSE(player.isactivemodFile());
    ASSERT_FALSE(errors.empty());
    for (const std::string& error : errors)
        EXPECT_NE(error.find(GetParam().prefix), std::string::npos) << error;
    transport.stop();
    errors.clear();
    ASSERT_TRUE(server.start());
    host.selected = 0;
    EXPECT_TRUE(playsOn()) << testing::PrintToString(errors);
    // And losing it again ends that song too.
    server.stop();
    for (int i = 0; i < 120 && errors.empty(); ++i) tick(1);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("the sound output was lost"), std::string::npos) << errors[0];
}

// A server that stalls (stopped, as one that hangs) longer than a playback process may stay silent
// before it is taken as hung: the process that waits on it is not hung, the song waits and goes
// on when the server does, to its end, nothing is said, no back end is blamed for it and it counts
// once.
TEST_P(SoundServerTest, ASongWhoseServerStallsWaitsAndGoesOnWhenItDoes) {
    player.playbackHangLimit = std::chrono::milliseconds(1500);
    host.selected = 0;
    ASSERT_TRUE(playsOn()) << testing::PrintToString(errors);
    server.pause();
    tick(40);
    const int64_t stalledAt = player.elapsedSngTime();
    tick(120); // 4 s in all
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    EXPECT_TRUE(player.isactivemodFile());
    // The time shown is the time heard: it stood still with the server, as far as what the output
    // had taken before reaches, not the 3 s that passed.
    EXPECT_LT(player.elapsedSngTime() - stalledAt, 1536);
    server.resume();
    tick(20);
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    EXPECT_TRUE(player.isactivemodFile());
    // And it goes on with the sound.
    for (int i = 0; i < 200 && player.elapsedSngTime() < stalledAt + 1024; ++i) tick(1);
    EXPECT_GE(player.elapsedSngTime(), stalledAt + 1024);
    if (GetParam().name == std::string("TFMX")) return; // its songs here are long ones
    for (int i = 0; i < 600 && host.selected == 0; ++i) tick(1);
    EXPECT_EQ(host.selected, 1) << "the song did not end";
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    EXPECT_EQ(host.main_record[0].tbcol4, "1");
}

// A server that stalls and does not come back ends the song after the stall limit with a reason
// that names the sound output, uncounted; the list goes on, and the next song waits for the
// server or is refused for it, never for a library. No file is refused for it: once the server is
// back, the song plays.
TEST_P(SoundServerTest, ASongWhoseServerNeverComesBackEndsNamingTheOutputAndPlaysLater) {
    if (GetParam().name == std::string("TFMX"))
        GTEST_SKIP() << "plays in this process, where the song stands still with its server";
    player.setSoundStallLimit(std::chrono::seconds(3));
    host.selected = 0;
    ASSERT_TRUE(playsOn()) << testing::PrintToString(errors);
    server.pause();
    for (int i = 0; i < 400 && errors.empty(); ++i) tick(1);
    ASSERT_FALSE(errors.empty()) << "the song waited on for its server";
    EXPECT_EQ(errors[0],
              std::string(GetParam().prefix) + "the sound output was lost (it took no sound for 3 s)");
    EXPECT_EQ(host.selected, 1);
    // The next song: with libmikmod it waits for the server as the first did, an SDL device
    // does not open.
    tick(320);
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    EXPECT_TRUE(errors[1] ==
                    std::string(GetParam().prefix) + "the sound output was lost (it took no sound for 3 s)" ||
                errors[1] == std::string(GetParam().reason) + ": the sound server did not answer within 5 s")
        << errors[1];
    for (const TrackRecord& record : host.main_record) EXPECT_EQ(record.tbcol4, "0") << record.tbcol1;
    server.resume();
    transport.stop();
    errors.clear();
    eachSongPlays();
    player.setSoundStallLimit(tarnolux::kDefaultStallLimit);
}

// A song ended because its server stalled past the limit stays ended when the server comes back:
// it does not play on by itself, nothing of it reaches the sink after, and its alert says it once.
TEST_P(SoundServerTest, ASongEndedForAStalledServerStaysEndedWhenTheServerComesBack) {
    if (GetParam().name == std::string("TFMX"))
        GTEST_SKIP() << "plays in this process, where the song stands still with its server";
    player.setSoundStallLimit(std::chrono::seconds(3));
    // One song: nothing plays after it.
    host.record.resize(1);
    host.main_record.resize(1);
    host.selected = 0;
    ASSERT_TRUE(playsOn()) << testing::PrintToString(errors);
    const std::optional<std::vector<int16_t>> before =
        sinkPlays(server.address(), std::chrono::milliseconds(500));
    ASSERT_TRUE(before) << "the sink could not be recorded";
    ASSERT_TRUE(sounds(*before)) << "the song was not heard before the stall";
    server.pause();
    for (int i = 0; i < 400 && errors.empty(); ++i) tick(1);
    const std::vector<std::string> alert{std::string(GetParam().prefix) +
                                         "the sound output was lost (it took no sound for 3 s)"};
    ASSERT_EQ(errors, alert);
    server.resume();
    for (int i = 0; i < 40; ++i) {
        tick(1);
        ASSERT_FALSE(player.isactivemodFile()) << "the song plays on after it ended";
    }
    const std::optional<std::vector<int16_t>> after =
        sinkPlays(server.address(), std::chrono::milliseconds(1500));
    ASSERT_TRUE(after) << "the sink could not be recorded";
    EXPECT_FALSE(sounds(*after)) << "the sink plays the song after it ended";
    tick(20);
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_EQ(errors, alert);
    EXPECT_EQ(host.main_record[0].tbcol4, "0");
    player.setSoundStallLimit(tarnolux::kDefaultStallLimit);
}

// A song started while the server stalls: libmikmod's waits for the server and plays when it comes
// back, an SDL device that does not open within its time refuses the song naming the sound server;
// neither is a library's hang, and the file plays once the server is back (TFMX's, in this
// process, too: the open given up does not refuse later ones).
TEST_P(SoundServerTest, ASongStartedWhileTheServerStallsWaitsForItOrIsRefusedForIt) {
    player.playbackHangLimit = std::chrono::milliseconds(1500);
    player.checkautolib = false;
    server.pause();
    host.selected = 0;
    const auto began = std::chrono::steady_clock::now();
    transport.play();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3))
        << "the song holds the window";
    for (int i = 0; i < 320 && errors.empty(); ++i) tick(1);
    if (GetParam().pcmFromSdl) {
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        EXPECT_EQ(errors[0], std::string(GetParam().reason) + ": the sound server did not answer within 5 s");
        server.resume();
        transport.stop();
        errors.clear();
        host.selected = 0;
    } else {
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
        EXPECT_TRUE(player.isactivemodFile());
        EXPECT_EQ(host.selected, 0);
        server.resume();
        tick(20);
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
        EXPECT_TRUE(player.isactivemodFile());
        transport.stop();
    }
    EXPECT_TRUE(playsOn()) << testing::PrintToString(errors);
}

// Stop, the next song and the end of the program while the server stalls go on at once: the
// output of a song in this process (TFMX) is left to end when its server does, and the next song
// waits for its own output as a song in a playback process does. Once the server is back, the
// songs play.
TEST_P(SoundServerTest, StopNextAndQuitGoOnAtOnceWhileTheServerStalls) {
    const struct {
        const char* name;
        std::function<void()> command;
    } commands[] = {
        {"Stop", [this] { transport.stop(); }},
        {"Next", [this] { transport.next(); }},
        {"Quit",
         [this] {
             transport.quit();
             player.releaseLibs();
         }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        host.selected = 0;
        ASSERT_TRUE(playsOn()) << testing::PrintToString(errors);
        server.pause();
        tick(40); // the output waits for the server by now
        const auto began = std::chrono::steady_clock::now();
        c.command();
        tick(4);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
        if (c.name == std::string("Next")) {
            EXPECT_EQ(host.selected, 1);
            EXPECT_TRUE(player.isactivemodFile()) << "the next song waits for its output";
        } else {
            EXPECT_FALSE(player.isactivemodFile());
        }
        server.resume();
        if (c.name == std::string("Next")) {
            tick(40);
            EXPECT_TRUE(player.isactivemodFile());
            EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
        }
        if (c.name == std::string("Quit")) setUpLibs();
        transport.stop();
        errors.clear();
    }
    eachSongPlays();
}

INSTANTIATE_TEST_SUITE_P(BackEnds, SoundServerTest, ::testing::ValuesIn(kBackEnds),
                         [](const auto& info) { return std::string(info.param.name); });
