// The play fuzz targets' time account (fuzz/PlayHarness.h), and the SNDH play target, whose
// source is built in, over seed inputs: real tunes, packed and plain, a tune whose init never
// returns, and files that are no tune.
#include "fuzz/PlayHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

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
    for (const Bytes& seed : seeds) EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}

} // namespace
