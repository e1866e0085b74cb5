// A system whose sound output cannot be opened: no PulseAudio server, no ALSA playback device, no
// sound device for SDL. A song then cannot play, and says why; it is not run through silently and
// counted as played.

#include "PlayerSupport.h"
#include "Transport.h"

#include <gtest/gtest.h>

#include <chrono>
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

// The back ends as the program sets them up (the system's sound output, not the tests' silent
// one), in this process or in a playback process.
class NoSoundDeviceTest : public ::testing::TestWithParam<bool> {
  protected:
    NoSoundDeviceTest() {
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        ::setenv("PULSE_SERVER", ("unix:" + folder.file("no-server")).c_str(), 1);
        player.reader.program = GetParam() ? READER_PROGRAM : "";
        player.showError = [this](const std::string& text) { errors.push_back(text); };
        player.checkautolib = false;
        player.initLibs();
        player.registerAvailableLibs(std::nullopt, 0);
        const std::string path = folder.write("tone.mod", protrackerToneFixture()); // 7.7 s
        host.main_record.push_back(recordFor(path));
        host.record.push_back(recordFor(path));
    }
    ~NoSoundDeviceTest() override {
        transport.stop();
        ::unsetenv("PULSE_SERVER");
        useDummySound();
    }

    TempFolder folder;
    ListHost host;
    modplayer player{{tarnolux::MikModDriver::System}};
    Transport transport{player, host};
    std::vector<std::string> errors;
};

} // namespace

// libmikmod falls back to no driver of its own: the song is refused with the reason.
TEST_P(NoSoundDeviceTest, MikmodSaysSoAndCountsNothing) {
    if (alsaHasPlayback()) GTEST_SKIP() << "this system has an ALSA playback device";
    player.selectLibFromMenu("Mikmod");
    host.selected = 0;
    transport.play();
    // Its no-sound driver ran through the whole song in a few ticks.
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        transport.checkplayer();
    }
    EXPECT_FALSE(player.isactivemodFile());
    EXPECT_EQ(host.main_record[0].tbcol4, "0");
    EXPECT_FALSE(host.main_record[0].tbcol6);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Could not initialize sound"), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(BackEnds, NoSoundDeviceTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "InAPlaybackProcess" : "InThisProcess");
});
