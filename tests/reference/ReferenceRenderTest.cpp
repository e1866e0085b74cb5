// The Amiga plug-ins play the shared tunes as other players do: 20 s of the default subtune,
// voices hard left and right (channels 0 and 3 left, 1 and 2 right, as in the other renders),
// held against the other players' renders of the same tunes for pitch, tempo and the balance of
// the voices. Set TIV_REFERENCE_OUT to a folder to keep our renders there for listening.
#include "RenderComparison.h"

#include "tests/plugins/MachinePluginSession.h"
#include "tests/plugins/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

namespace fs = std::filesystem;
using namespace render_comparison;

constexpr int Seconds = 20;

struct ReferenceTune {
    const char* Plugin;
    const char* Folder; // under the test data
    const char* File;
    // The name the plug-in is given, when the file's own extension is not one of the plug-in's.
    const char* PlayAs;
    const char* Name; // of the test case
    // The mend of its routine the tune waits for: the case is skipped until then (unless
    // TIV_REFERENCE_WAITING is set).
    const char* WaitsFor = nullptr;
    // Clear partials the pitch comparison needs at least: a tune under heavy vibrato has few
    // seconds with one partial that stands alone.
    int MinPartials = 10;
};

void PrintTo(const ReferenceTune& tune, std::ostream* out) {
    *out << tune.Folder << '/' << tune.File;
}

std::string Testdata(const std::string& path) {
    return (fs::path(TIV_TESTDATA) / path).string();
}

class ReferenceRenderTest : public ::testing::TestWithParam<ReferenceTune>, public MachinePluginSession {
  protected:
    // Our render of the tune's default subtune, left then right.
    std::vector<int16_t> RenderTune(const ReferenceTune& tune) {
        std::string path = Testdata(std::string(tune.Folder) + "/" + tune.File);
        if (tune.PlayAs) {
            std::ifstream in(path, std::ios::binary);
            path = Folder.Write(tune.PlayAs, std::string(std::istreambuf_iterator<char>(in), {}));
        }
        EXPECT_TRUE(Load(tune.Plugin));
        Init();
        TuneInfo info{};
        EXPECT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginSuccess);
        EXPECT_EQ(Prepare(path, info.DefaultSubtune), PluginSuccess);
        std::vector<int16_t> all;
        for (int tenth = 0; tenth < 10 * Seconds; ++tenth) {
            const std::vector<int16_t> part = Render(SampleRate / 10);
            all.insert(all.end(), part.begin(), part.end());
        }
        EXPECT_EQ(Host.EmulationError, 0);
        if (const char* out = std::getenv("TIV_REFERENCE_OUT"))
            WriteWav((fs::path(out) / (std::string(tune.Folder) + "__" + tune.File + ".wav")).string(), all);
        return all;
    }

    TempFolder Folder;
};

TEST_P(ReferenceRenderTest, SoundsAsTheOtherPlayers) {
    const ReferenceTune& tune = GetParam();
    if (tune.WaitsFor && !std::getenv("TIV_REFERENCE_WAITING")) GTEST_SKIP() << "waits for " << tune.WaitsFor;
    const std::vector<int16_t> theirs =
        ReadWav(Testdata(std::string("reference/renders/") + tune.Folder + "__" + tune.File + ".wav"));
    ASSERT_EQ(theirs.size(), size_t(2 * SampleRate * Seconds));
    const std::vector<int16_t> ours = RenderTune(tune);

    // Pitch: the strongest clear partial of each second on each side, in either render, sounds
    // in the other within 5 cents. Where the players' vibrato or portamento run a tick apart,
    // a second's peak moves by a few cents; a wrong clock or period table moves them all.
    const PitchResult pitch = ComparePitch(theirs, ours, Seconds);
    EXPECT_GE(pitch.Compared, tune.MinPartials) << Describe(pitch);
    EXPECT_LE(10 * pitch.Unmatched, pitch.Compared) << Describe(pitch);
    EXPECT_GE(pitch.WithinShare(5), 0.85) << Describe(pitch);
    EXPECT_LE(std::abs(pitch.MedianCents()), 1.0) << Describe(pitch);

    // Tempo: notes start within a tick (20 ms at 50 Hz) of theirs all through the 20 s, plus
    // 2 ms for the measurement. Where the first tick falls is left open: the original Hippel
    // replay plays a note read at one tick from the next, which the other decoder does not (ours
    // is a tick later), and the whole-machine render of the Whittaker tune starts it a frame after
    // the mixer's first play call (ours is a tick earlier).
    const TempoResult tempo = CompareTempo(theirs, ours, Seconds);
    EXPECT_GE(tempo.OffsetMs.size(), 5u) << Describe(tempo);
    EXPECT_LE(std::abs(tempo.LargestOffsetMs()), 22.0) << Describe(tempo);

    // Balance: the left side against the right within 1.5 dB each second, half of what a side
    // loses when one of its two voices, at the same level, falls silent. The players' gains
    // differ; their ratio cancels out.
    const BalanceResult balance = CompareBalance(theirs, ours, Seconds);
    EXPECT_GE(balance.Second.size(), 10u) << Describe(balance);
    EXPECT_LE(balance.LargestDifferenceDb(), 1.5) << Describe(balance);
}

// The checks catch what they are for: another player's render against itself passes them all,
// and against itself 15.9 cents sharp (the NTSC clock), 30 ms late, or with its right side 3 dB
// down, fails the one check each is for.
TEST(ReferenceChecks, CatchWhatTheyAreFor) {
    const std::vector<int16_t> theirs = ReadWav(Testdata("reference/renders/fc__dug.fc14.wav"));
    ASSERT_EQ(theirs.size(), size_t(2 * SampleRate * Seconds));
    const auto sharp = [&] {
        const double step = 3579545.0 / 3546895.0;
        std::vector<int16_t> out(theirs.size());
        for (size_t frame = 0; frame < out.size() / 2; ++frame) {
            const double at = double(frame) * step;
            const size_t i = size_t(at);
            const double f = at - double(i);
            for (size_t side = 0; side < 2; ++side) {
                const auto sample = [&](size_t n) {
                    return n < theirs.size() / 2 ? theirs[2 * n + side] : 0;
                };
                out[2 * frame + side] = int16_t(std::lround((1 - f) * sample(i) + f * sample(i + 1)));
            }
        }
        return out;
    }();
    std::vector<int16_t> late(theirs.size()), quieterRight = theirs;
    const size_t delay = 2 * size_t(SampleRate * 30 / 1000);
    std::copy(theirs.begin(), theirs.end() - std::ptrdiff_t(delay), late.begin() + std::ptrdiff_t(delay));
    for (size_t i = 1; i < quieterRight.size(); i += 2) quieterRight[i] = int16_t(quieterRight[i] * 0.708);

    const PitchResult same = ComparePitch(theirs, theirs, Seconds);
    EXPECT_EQ(same.WithinShare(0.01), 1.0);
    EXPECT_NEAR(CompareTempo(theirs, theirs, Seconds).LargestOffsetMs(), 0.0, 0.1);
    EXPECT_LT(CompareBalance(theirs, theirs, Seconds).LargestDifferenceDb(), 1e-9);

    const PitchResult detuned = ComparePitch(theirs, sharp, Seconds);
    EXPECT_NEAR(detuned.MedianCents(), 15.9, 1.0) << Describe(detuned);
    EXPECT_LT(detuned.WithinShare(5), 0.1) << Describe(detuned);
    EXPECT_NEAR(std::abs(CompareTempo(theirs, late, Seconds).LargestOffsetMs()), 30.0, 2.0);
    const PitchResult delayed = ComparePitch(theirs, late, Seconds);
    EXPECT_GE(delayed.WithinShare(5), 0.85) << Describe(delayed);
    EXPECT_NEAR(CompareBalance(theirs, quieterRight, Seconds).MedianDifferenceDb(), 3.0, 0.1);
}

std::string CaseName(const ::testing::TestParamInfo<ReferenceTune>& info) {
    return info.param.Name;
}

const ReferenceTune TfmxTunes[] = {
    {TFMX_PLUGIN, "tfmx", "mdat.GemX_ingame", nullptr, "GemX_ingame"},
    {TFMX_PLUGIN, "tfmx", "mdat.Turrican2_intro_and_title", nullptr, "Turrican2_intro_and_title"},
    {TFMX_PLUGIN, "tfmx", "mdat.Turrican2_world_1", nullptr, "Turrican2_world_1"},
};
const ReferenceTune FcTunes[] = {
    // Its vibrato leaves seven seconds with a clear partial in 20 s.
    {FC_PLUGIN, "fc", "Cinfex.fc14", nullptr, "Cinfex", nullptr, 6},
    {FC_PLUGIN, "fc", "delta_remix.smod", nullptr, "delta_remix"},
    {FC_PLUGIN, "fc", "dug.fc14", nullptr, "dug"},
};
const ReferenceTune HippelTunes[] = {
    {HIPPEL_PLUGIN, "hippel", "WingsOfDeath_title.hip", nullptr, "WingsOfDeath_title"},
    {HIPPEL_PLUGIN, "hippel", "wassermu-repaired.hipc", "wassermu.hip", "wassermu"},
};
const ReferenceTune DwTunes[] = {
    {DW_PLUGIN, "whittaker", "beast1.title.dw", nullptr, "beast1_title"},
};

INSTANTIATE_TEST_SUITE_P(Tfmx, ReferenceRenderTest, ::testing::ValuesIn(TfmxTunes), CaseName);
INSTANTIATE_TEST_SUITE_P(FutureComposer, ReferenceRenderTest, ::testing::ValuesIn(FcTunes), CaseName);
INSTANTIATE_TEST_SUITE_P(Hippel, ReferenceRenderTest, ::testing::ValuesIn(HippelTunes), CaseName);
INSTANTIATE_TEST_SUITE_P(DavidWhittaker, ReferenceRenderTest, ::testing::ValuesIn(DwTunes), CaseName);

} // namespace
