// The play fuzz targets' time account (fuzz/PlayHarness.h), and the SNDH play target, whose
// source is built in, over seed inputs: real tunes, packed and plain, a tune whose init never
// returns, and files that are no tune; and what its player does with the plug-in.
#include "fuzz/FuzzInput.h"
#include "fuzz/PlayHarness.h"
#include "tests/support/PlaySeeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
PluginPlayer& FuzzPlayer();

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SharedFile(const std::string& relative) {
    std::ifstream file(std::string(TIV_TESTDATA) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Writes 68000 words into prepared RAM (the machine's word layout).
void PokeWords(EmuMachine& machine, uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t word : words) {
        std::memcpy(machine.MainRam + address, &word, 2);
        address += 2;
    }
}

class PlayAccountTest : public ::testing::Test {
  protected:
    static constexpr uint32_t Returns = 0x10000, Loops = 0x10100;

    void SetUp() override {
        std::memset(M.MainRam, 0, EmuMachine::RamSize);
        M.PrepareMemory(M.MainRam, EmuMachine::RamSize);
        PokeWords(M, Returns, {0x4E71, 0x4E75}); // nop; rts
        PokeWords(M, Loops, {0x60FE});           // bra.s *
    }
    // Runs the routine at pc with a budget of its own; the cycles it took.
    uint32_t Run(uint32_t pc, uint32_t milliseconds, bool& returned) {
        M.MainContext.Pc = pc;
        M.MainContext.A[7] = M.RamTop;
        M.MainContext.Sr = 0x2700;
        const uint32_t before = M.CycleCounter;
        returned = M.RunMain(milliseconds);
        return M.CycleCounter - before;
    }

    PlayHarness H;
    BoundedMachine& M = *H.Machine;
};

// A routine that never returns costs what is left of the input's time, not its own budget; one
// that returns costs its own cycles; once the account is spent, nothing runs.
TEST_F(PlayAccountTest, RunsTakeAtMostWhatIsLeftOfTheInputsTime) {
    constexpr uint32_t Ms = EmuMachine::CyclesPerMillisecond, Slack = 20; // one BRA past the budget
    bool returned = false;
    H.Begin(100, 0);
    const uint32_t returning = Run(Returns, 10000, returned);
    EXPECT_TRUE(returned);
    EXPECT_GT(returning, 0u);
    EXPECT_LT(returning, 100u);

    EXPECT_NEAR(Run(Loops, 30, returned), 30 * Ms, Slack); // its own budget is the lesser
    EXPECT_FALSE(returned);
    EXPECT_TRUE(H.Ended()); // as after any overrun, the error is set

    // With the error cleared, as the player does between tunes, but the account as it was left:
    // 70 ms less the returning routine's cycles, of which the machine grants whole milliseconds.
    H.Host.EmulationError = 0;
    EXPECT_FALSE(H.Ended());
    EXPECT_NEAR(Run(Loops, 10000, returned), 69 * Ms, Slack);
    EXPECT_FALSE(returned);
    H.Host.EmulationError = 0;
    EXPECT_TRUE(H.Ended());
    EXPECT_LT(Run(Returns, 10000, returned), Slack);
    EXPECT_FALSE(returned);

    // The next input has its own account.
    H.Begin(100, 0);
    EXPECT_FALSE(H.Ended());
    Run(Returns, 10000, returned);
    EXPECT_TRUE(returned);
}

// A share kept back from the account is not spent by a routine that never returns; released
// (for the restart after the emulation error), it is there for the next runs.
TEST_F(PlayAccountTest, ASharesKeptBackUntilReleased) {
    constexpr uint32_t Ms = EmuMachine::CyclesPerMillisecond, Slack = 20;
    bool returned = true;
    H.Begin(100, 0, 30);
    EXPECT_NEAR(Run(Loops, 10000, returned), 70 * Ms, Slack);
    EXPECT_FALSE(returned);
    H.Host.EmulationError = 0;
    EXPECT_TRUE(H.Ended());
    M.Release();
    EXPECT_FALSE(H.Ended());
    EXPECT_NEAR(Run(Loops, 10000, returned), 30 * Ms, Slack);
    H.Host.EmulationError = 0;
    M.Release(); // released once only
    EXPECT_TRUE(H.Ended());

    // A share as large as the account leaves nothing before the release.
    H.Begin(100, 0, 200);
    EXPECT_TRUE(H.Ended());
    M.Release();
    EXPECT_NEAR(Run(Loops, 10000, returned), 100 * Ms, Slack);
}

// The second machine, on which the plug-ins read tune information, draws on the same account.
TEST_F(PlayAccountTest, SecondMachineRunsTakeFromTheSameAccount) {
    std::memset(M.SecondRam, 0, EmuMachine::RamSize);
    M.PrepareMemory(M.SecondRam, EmuMachine::RamSize);
    std::memcpy(M.SecondRam + Loops, M.MainRam + Loops, 2);
    H.Begin(100, 0);
    M.ResetContext(1);
    M.SecondContext.Pc = Loops;
    M.SecondContext.A[7] = M.RamTop - 4;
    EXPECT_FALSE(M.RunSecond(10000));
    // The second machine runs in slices: its budget ends with the slice that reaches it.
    EXPECT_LT(M.SecondContext.CycleTotal, 200 * EmuMachine::CyclesPerMillisecond);
    EXPECT_TRUE(M.Spent());
    H.Host.EmulationError = 0;
    bool returned = true;
    EXPECT_LT(Run(Returns, 10000, returned), 20u);
    EXPECT_FALSE(returned);
}

TEST(SndhPlayFuzzTarget, AcceptsSeedInputs) {
    Bytes looping(64, 0);
    const uint8_t head[] = {0x60, 0xFE, 0, 0, 0x4E, 0x75, 0, 0, 0x4E, 0x75, 0, 0, 'S', 'N', 'D', 'H'};
    std::memcpy(looping.data(), head, sizeof head);
    std::memcpy(looping.data() + 16, "HDNS", 4);
    std::vector<Bytes> seeds = {looping, Bytes{}, Bytes{'I', 'C', 'E', '!'}, Bytes(600, 0x4E)};
    for (const char* tune : {"sndh/plain/gwEm__4gEtful.sndh", "sndh/plain/EiA__DMA_Steps.sndh",
                             "sndh/plain/Dunn__Operation_Thunderbolt.sndh",
                             "sndh/ice/Mad_Max__Hexer.ice.sndh", "sndh/ice/Tao__TSD_The_Entrance.ice.sndh"}) {
        seeds.push_back(SharedFile(tune));
        ASSERT_FALSE(seeds.back().empty()) << tune;
    }
    for (const Bytes& seed : seeds) {
        PlaySeedAsTheTargetsSeedsHoldIt(seed);
    }
}

// A tune whose play routine never returns: its init and exit return at once.
Bytes HangingPlayRoutine() {
    Bytes tune(64, 0);
    const uint8_t head[] = {0x4E, 0x75, 0,   0,   0x4E, 0x75, 0,   0, 0x60, 0xFE, 0,   0,   'S',
                            'N',  'D',  'H', 'T', 'C',  '5',  '0', 0, 0,    'H',  'D', 'N', 'S'};
    std::memcpy(tune.data(), head, sizeof head);
    return tune;
}

// The target's own time: the play routine that never returns spends what it is given, and the
// restart after the emulation error still has its share, so that the tune is prepared again and
// played (until it fails once more), as the player does after "SOUND EMULATION STOPPED!!".
TEST(SndhPlayFuzzTarget, RestartsAfterAPlayRoutineThatNeverReturns) {
    const Bytes tune = HangingPlayRoutine();
    for (const Bytes& head : {Bytes(PlayControls::Size, 0), Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}}) {
        Bytes input = head;
        input.insert(input.end(), tune.begin(), tune.end());
        const PluginPlayer::Tally before = FuzzPlayer().Counts;
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        const PluginPlayer::Tally& after = FuzzPlayer().Counts;
        EXPECT_EQ(after.Plays - before.Plays, 1u);
        EXPECT_EQ(after.Failed - before.Failed, 1u);
        EXPECT_EQ(after.Restarted - before.Restarted, 1u);
        EXPECT_EQ(after.PlayedAgain - before.PlayedAgain, 1u);
    }
}

struct PlayCase {
    const char* Name;
    Bytes Head;
    const char* Tune; // shared, or null for HangingPlayRoutine
    int32_t Rate;     // the host's replay rate the tune started with
    int32_t Subtune;
    int32_t Starts;
    bool Finished, Failed;
    uint64_t MinBytes, MaxBytes; // what was rendered
};

class SndhPlayerTest : public ::testing::TestWithParam<PlayCase> {};

// The target plays through the plug-in library with the entry's settings: the tune's own rate
// and default subtune as the playlist takes them from the tune information, or the entry's;
// the end of the entry's length with its fade-out, a stop by the listener; and after an emulation
// error the tune is prepared and played once more, as the player does.
TEST_P(SndhPlayerTest, PlaysAsThePlayerDoes) {
    const PlayCase& c = GetParam();
    FuzzInputFile file;
    const Bytes hanging = HangingPlayRoutine();
    const std::string path = c.Tune != nullptr ? std::string(TIV_TESTDATA) + "/" + c.Tune
                                               : file.Hold(hanging.data(), hanging.size());
    PluginPlayer& player = FuzzPlayer();
    // The target's three seconds: a play routine that never returns spends what it is given, and
    // the second start has the share the player keeps for it.
    const PluginPlayer::Report report =
        player.Play(PlayControls::From(c.Head), path.c_str(), 3000, 2, [](const EmuMachine&) {});
    EXPECT_EQ(report.Result, PluginSuccess);
    EXPECT_EQ(player.Harness.Host.ReplayRate, c.Rate);
    EXPECT_EQ(report.Subtune, c.Subtune);
    EXPECT_EQ(report.Starts, c.Starts);
    EXPECT_EQ(report.Finished, c.Finished);
    EXPECT_EQ(report.Failed, c.Failed);
    EXPECT_GE(report.Rendered, c.MinBytes);
    EXPECT_LE(report.Rendered, c.MaxBytes);
}

constexpr uint64_t Second = 44100 * 4, Block = 8820, Seconds2 = 2 * Second;
constexpr const char* Puff = "sndh/plain/Kelly_Dave__Little_Puff_in_Dragonland.sndh"; // 100 Hz, 2 subtunes

INSTANTIATE_TEST_SUITE_P(
    Entries, SndhPlayerTest,
    ::testing::Values(
        // Half a second at the tune's 100 Hz, then two seconds of fade: rendered to the end.
        PlayCase{"TunesOwnRate", Bytes(PlayControls::Size, 0), Puff, 100, 1, 1, true, false, Seconds2,
                 Seconds2 + Block},
        // The entry's 17 Hz and subtune 2: 50 ticks take three seconds.
        PlayCase{"EntrysRateAndSubtune", Bytes{2, 5}, Puff, 17, 2, 1, false, false, Seconds2,
                 Seconds2 + Block},
        // 40 ms of fade after half a second.
        PlayCase{"EndAndShortFade", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 202}, Puff, 100, 1, 1, true, false,
                 Second / 2, Second / 2 + 2 * Block},
        // Stopped after three blocks; the fourth fades out at once.
        PlayCase{"Stop", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3 << 3}, Puff, 100, 1, 1, false, false,
                 4 * Block, 4 * Block},
        PlayCase{"AfterAnEmulationError", Bytes{}, nullptr, 50, 1, 2, false, true, 2 * Block, 2 * Block}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.Name); });

} // namespace
