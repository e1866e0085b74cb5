// A system whose sound output cannot be opened: no PulseAudio server, no ALSA playback device, no
// sound device for SDL. A song then cannot play, and says why; it is not run through silently and
// counted as played.

#include "PlayerSupport.h"
#include "Transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using namespace playersupport;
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
};

const BackEnd kBackEnds[] = {
    {"Mikmod", false, "Could not initialize sound"},
    {"MilkyPlay", true, "(MilkyPlay) Error : can't open the sound output"},
    {"BASSMOD", true, "(BASSMOD) Error : can't open the sound output"},
    {"TFMX", true, "(TFMX) Error : can't open the sound output"},
};

void PrintTo(const BackEnd& backEnd, std::ostream* out) {
    *out << backEnd.name;
}

// The back ends as the program sets them up (the system's sound output, not the tests' silent
// one), in this process or in a playback process (TFMX plays in this process in both).
class NoSoundDeviceTest : public ::testing::TestWithParam<std::tuple<BackEnd, bool>> {
  protected:
    NoSoundDeviceTest() {
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        ::setenv("PULSE_SERVER", ("unix:" + folder.file("no-server")).c_str(), 1);
        player.reader.program = std::get<1>(GetParam()) ? READER_PROGRAM : "";
        player.showError = [this](const std::string& text) { errors.push_back(text); };
        player.checkautolib = false;
        player.initLibs();
        player.registerAvailableLibs(std::nullopt, 0);
        player.selectLibFromMenu(backEnd().name);
        for (const std::string& path : songs()) {
            host.main_record.push_back(recordFor(path));
            host.record.push_back(recordFor(path));
        }
    }
    ~NoSoundDeviceTest() override {
        transport.stop();
        ::unsetenv("PULSE_SERVER");
        useDummySound();
    }

    const BackEnd& backEnd() const { return std::get<0>(GetParam()); }
    // Two songs the back end loads: a 7.7 s tone module twice, or two TFMX pairs.
    std::vector<std::string> songs() {
        if (backEnd().name == std::string("TFMX"))
            return {testsupport::testdata("tfmx/mdat.QuikSilva_ingame"), testsupport::testdata("tfmx/mdat.GemX_ingame")};
        return {folder.write("tone.mod", protrackerToneFixture()), folder.write("tone2.mod", protrackerToneFixture())};
    }
    void skipWhereMikmodFindsADevice() {
        // libmikmod offers its ALSA driver where the kernel lists a playback device.
        if (!backEnd().pcmFromSdl && alsaHasPlayback()) GTEST_SKIP() << "this system has an ALSA playback device";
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
    for (const std::string& error : errors) EXPECT_NE(error.find(backEnd().reason), std::string::npos) << error;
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
                         ::testing::Combine(::testing::ValuesIn(kBackEnds), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "InAPlaybackProcess" : "InThisProcess");
                         });
