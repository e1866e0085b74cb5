// A TFMX song plays through a PulseAudio server of the test's own (a null sink) while other 68000
// work runs beside it: its own lengths being found, another song's information being found, a
// conversion. What the server's sink plays holds no silence that the song itself does not hold.

#include "KVTFMX.h"
#include "PlayerSupport.h"
#include "SoundServer.h"
#include "TrackConversion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using soundserver::pulseaudioProgram;
using soundserver::sinkPlays;
using soundserver::SoundServer;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

constexpr size_t kRate = 44100;

// The first frame with a sample other than 0.
std::optional<size_t> firstSound(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) return i / 2;
    return std::nullopt;
}

// Runs of digital silence (both sides 0) of at least 5 ms within frames [from, from + frames).
struct Silence {
    size_t runs = 0;
    size_t longest = 0; // frames
    size_t total = 0;   // frames
};
Silence silenceIn(const std::vector<int16_t>& samples, size_t from, size_t frames) {
    constexpr size_t kShortest = kRate / 200;
    Silence silence;
    size_t run = 0;
    const auto endRun = [&] {
        if (run >= kShortest) {
            ++silence.runs;
            silence.total += run;
            silence.longest = std::max(silence.longest, run);
        }
        run = 0;
    };
    for (size_t frame = from; frame < from + frames && 2 * frame + 1 < samples.size(); ++frame) {
        if (samples[2 * frame] == 0 && samples[2 * frame + 1] == 0)
            ++run;
        else
            endRun();
    }
    endRun();
    return silence;
}

// The song's first seconds as the replay renders them alone, as the player's output takes them.
std::vector<int16_t> renderedAlone(const std::string& song, int seconds) {
    const std::unique_ptr<mac::TfmxReplay> replay = mac::makeTfmxReplay();
    std::string error;
    EXPECT_TRUE(replay->load(song, error)) << error;
    replay->setOutput(true, true, false);
    replay->startSong(1);
    std::vector<int16_t> samples(2 * kRate * size_t(seconds));
    samples.resize(2 * replay->render(samples.data(), samples.size() / 2));
    return samples;
}

struct BesideWork {
    const char* what;
    const char* played;
    const char* informationOf; // a file whose information is asked while it plays, or none
    const char* converted;     // a file converted while it plays, or none
};

void PrintTo(const BesideWork& work, std::ostream* out) {
    *out << work.what;
}

class TfmxBesideWorkTest : public ::testing::TestWithParam<BesideWork> {
  protected:
    TfmxBesideWorkTest() {
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    }
    ~TfmxBesideWorkTest() override {
        ::unsetenv("PULSE_SERVER");
        playersupport::useDummySound();
    }
    void SetUp() override {
        if (pulseaudioProgram().empty()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(server.start()) << "the test's PulseAudio server did not start";
    }

    TempFolder folder;
    SoundServer server{folder.path() / "server"};
};

const BesideWork kBesideWork[] = {
    {"a seven-voice song started while its lengths are found", "tfmx/mdat.Turrican2_intro_and_title", nullptr,
     nullptr},
    {"a seven-voice song beside another's information and a conversion", "tfmx/mdat.Turrican2_world_1",
     "tfmx/mdat.Turrican2_intro_and_title", "tfmx/mdat.Turrican2_world_1"},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Work, TfmxBesideWorkTest, ::testing::ValuesIn(kBesideWork));

TEST_P(TfmxBesideWorkTest, TheSongPlaysWithoutABreak) {
    const BesideWork& work = GetParam();
    const std::string played = testdata(work.played);
    constexpr int kRecorded = 7;
    std::optional<std::vector<int16_t>> recording;
    std::thread recorder([&] { recording = sinkPlays(server.address(), std::chrono::seconds(kRecorded)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::unique_ptr<mac::KVTFMX> tfmx = mac::KVTFMX::init();
    ASSERT_TRUE(tfmx);
    ASSERT_TRUE(tfmx->loadFileAtPath(played)) << tfmx->getLastError();
    ASSERT_TRUE(tfmx->play()) << tfmx->getLastError();
    if (work.informationOf) {
        const mac::KVTFMX::TrackInformation info = tfmx->loadInformationAtPath(testdata(work.informationOf));
        EXPECT_GT(info.SongsCount, 0);
    }
    // As the program converts: its songs one by one on the converter's thread.
    tarnolux::TrackConverter converter;
    tarnolux::ConversionReport converted;
    converter.finished = [&](const tarnolux::ConversionReport& report) { converted = report; };
    if (work.converted) {
        tarnolux::ConvertSettings settings;
        settings.convertOutput = (folder.path() / "converted").string();
        std::filesystem::create_directories(settings.convertOutput);
        ASSERT_TRUE(converter.start({playersupport::recordFor(testdata(work.converted))}, settings));
    }
    recorder.join();
    converter.stop();
    tfmx->stop();

    ASSERT_TRUE(recording) << "the sink could not be recorded";
    const std::optional<size_t> heard = firstSound(*recording);
    ASSERT_TRUE(heard) << "the song was not heard";
    const size_t span = std::min<size_t>(5 * kRate, recording->size() / 2 - *heard - kRate / 10);
    ASSERT_GT(span, 3 * kRate) << "the song was heard too late to judge";

    const std::vector<int16_t> alone = renderedAlone(played, kRecorded);
    const std::optional<size_t> sounds = firstSound(alone);
    ASSERT_TRUE(sounds);
    const Silence own = silenceIn(alone, *sounds, span);
    const Silence got = silenceIn(*recording, *heard, span);
    std::printf("heard %zu ms into the recording: %zu runs of silence, %zu ms in all, the longest %zu ms; "
                "the song alone: %zu, %zu ms, "
                "%zu ms\n",
                *heard * 1000 / kRate, got.runs, got.total * 1000 / kRate, got.longest * 1000 / kRate,
                own.runs, own.total * 1000 / kRate, own.longest * 1000 / kRate);
    EXPECT_LE(got.longest, own.longest + kRate / 1000)
        << got.runs << " runs of silence, " << got.total * 1000 / kRate << " ms in all; the song alone has "
        << own.runs << ", " << own.total * 1000 / kRate << " ms";
    EXPECT_LE(got.total, own.total + kRate / 100) << got.runs << " runs against " << own.runs;
    if (work.converted) {
        EXPECT_FALSE(converted.written.empty()) << "the conversion beside it wrote nothing";
    }
}
