#include "MapBus.h"
#include "UnitFixture.h"

#include <array>
#include <vector>

namespace {

using fakecpu::Active;
using fakecpu::Charge;

constexpr uint32_t Stack = 0x7FF00;
constexpr uint32_t SavedD0 = 0xDEADBEEF;

class OsCallPortTest : public FakeMachineTest {
  protected:
    // Lays out what TRAP #trap and its stub leave on the stack (the call's words after the
    // exception frame, D0 pushed on top), then runs the stub's MOVE.L A7,(port).L.
    // Returns the pushed D0 as the stub would load it.
    uint32_t Trap(int trap, std::vector<uint16_t> call, uint32_t stack = Stack) {
        // 24-bit addresses; whatever falls outside the RAM is not laid out.
        auto put = [&](uint32_t offset, uint16_t word) {
            const uint32_t address = (stack + offset) & 0xFFFFFF;
            if (address < EmuMachine::RamSize) PokeWord(M->MainRam, address, word);
        };
        put(0, uint16_t(SavedD0 >> 16));
        put(2, uint16_t(SavedD0));
        put(4, 0x2300);
        put(6, 0x0001);
        put(8, 0x0234);
        for (size_t i = 0; i < call.size(); ++i) put(uint32_t(10 + 2 * i), call[i]);
        const uint32_t port = trap == 1 ? 0xFFFC0000 : trap == 13 ? 0xFFFC0010 : 0xFFFC0020;
        SliceEnded = false;
        fakecpu::SetRunScript([=, this](int32_t) {
            BusWriteLong(Active().CurrentMaps, port, stack);
            Charge(60);
            SliceEnded = fakecpu::SliceEnded();
            return CpuRunNormal;
        });
        EXPECT_TRUE(M->RunMain(10));
        return stack + 4 <= EmuMachine::RamSize ? PeekLong(M->MainRam, stack) : 0;
    }

    static std::vector<uint16_t> WithLong(uint16_t function, uint32_t value) {
        return {function, uint16_t(value >> 16), uint16_t(value)};
    }

    void ExpectRejected(const std::string& text) {
        EXPECT_TRUE(SliceEnded);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, text);
        EXPECT_EQ(Boxes[0].Caption, "Trap Exception");
        EXPECT_EQ(Boxes[0].Owner, Window);
        EXPECT_EQ(Boxes[0].Type, MB_OK);
        EXPECT_TRUE(Boxes[0].LockFree);
        ExpectFailureReported();
    }

    bool SliceEnded = false;
};

TEST_F(OsCallPortTest, GemdosQueriesAndFrees) {
    const std::pair<uint16_t, uint32_t> calls[] = {{0x30, 0x00001500}, {0x49, 0}, {0x50, 0}};
    for (const auto& [function, result] : calls) {
        EXPECT_EQ(Trap(1, WithLong(function, 0x00012000)), result) << function;
        EXPECT_FALSE(SliceEnded);
    }
    EXPECT_EQ(M->MallocTop, 0xFF000u);
    ExpectNothingReported();
}

struct MallocCase {
    uint32_t Top;
    uint32_t Amount;
    uint32_t Result;
    uint32_t TopAfter;
};

TEST_F(OsCallPortTest, MallocHandsOutBlocksDownwardsInsideTheRam) {
    const MallocCase cases[] = {
        {0xFF000, 0xFFFFFFFF, 0x7EF00, 0xFF000},    // -1: the free size
        {0xFF000, 3, 0x7EF00, 0xFF000},             // any odd amount asks the same
        {0xFF000, 0x1000, 0xFDF00, 0xFDF00},        // size plus 0x100 below the top
        {0xFF000, 0x7EF00, 0x80000, 0x80000},       // down to the bottom of the pool
        {0xFF000, 0x7EF02, 0xFFFFFFFF, 0xFF000},    // one word too many: refused, top kept
        {0xFF000, 0xFFFFFF00, 0xFFFFFFFF, 0xFF000}, // would wrap around: refused
        {0xFF000, 0x0FF00000, 0xFFFFFFFF, 0xFF000},
        {0x80000, 0xFFFFFFFF, 0, 0x80000}, // an exhausted pool has nothing free
        {0x80000, 0, 0xFFFFFFFF, 0x80000},
        {0x300000, 0x1000, 0xFEF00, 0xFEF00}, // a top above the RAM is taken as its end
        {0xFF001, 0x10, 0xFEEF0, 0xFEEF0},    // blocks stay word aligned
    };
    for (const MallocCase& c : cases) {
        for (uint16_t function : {uint16_t(0x48), uint16_t(0x44)}) {
            SCOPED_TRACE(testing::Message() << std::hex << function << " " << c.Top << " " << c.Amount);
            M->MallocTop = c.Top;
            std::vector<uint16_t> call = WithLong(function, c.Amount);
            if (function == 0x44) call.push_back(3); // Mxalloc's mode word
            EXPECT_EQ(Trap(1, call), c.Result);
            EXPECT_EQ(M->MallocTop, c.TopAfter);
        }
    }
    // After a refusal the pool goes on working.
    M->MallocTop = 0xFF000;
    EXPECT_EQ(Trap(1, WithLong(0x48, 0x7EF02)), 0xFFFFFFFFu);
    EXPECT_EQ(Trap(1, WithLong(0x48, 0x1000)), 0xFDF00u);
    EXPECT_EQ(Trap(1, WithLong(0x48, 0x1000)), 0xFCE00u);
    ExpectNothingReported();
}

TEST_F(OsCallPortTest, BiosFunction255ChangesNothing) {
    EXPECT_EQ(Trap(13, {0xFF, 1, 2}), SavedD0);
    EXPECT_FALSE(SliceEnded);
    ExpectNothingReported();
}

TEST_F(OsCallPortTest, GiaccessReadsAndWritesTheYmRegisters) {
    M->YmRegisters[7] = 0xAB;
    EXPECT_EQ(Trap(14, {0x1C, 0x1234, 0x88}), SavedD0);
    EXPECT_EQ(M->YmRegisters[8], 0x34);
    EXPECT_EQ(Trap(14, {0x1C, 0, 0x07}), 0xABu);
    EXPECT_EQ(Trap(14, {0x1C, 0x55, 0x8D}), SavedD0);
    EXPECT_EQ(M->YmRegisters[13], 0x55);
    EXPECT_EQ(M->YmEnvelopeRestart, 0);
    ExpectNothingReported();
}

TEST_F(OsCallPortTest, XbtimerProgramsTheMfpTimers) {
    auto xbtimer = [&](uint16_t timer, uint16_t control, uint16_t data, uint32_t vector) {
        return Trap(14, {0x1F, timer, control, data, uint16_t(vector >> 16), uint16_t(vector)});
    };
    uint8_t* mfp = M->MfpRegisters;
    mfp[0x19] = 0x10; // TACR: the control value is ORed in
    EXPECT_EQ(xbtimer(0, 7, 246, 0x12344), SavedD0);
    EXPECT_EQ(mfp[0x07], 0x20); // IERA
    EXPECT_EQ(mfp[0x13], 0x20); // IMRA
    EXPECT_EQ(mfp[0x19], 0x17);
    EXPECT_EQ(mfp[0x1F], 246);
    EXPECT_EQ(PeekLong(M->MainRam, 0x134), 0x12344u);

    xbtimer(1, 8, 100, 0x20000);
    EXPECT_EQ(mfp[0x07], 0x21);
    EXPECT_EQ(mfp[0x13], 0x21);
    EXPECT_EQ(mfp[0x1B], 8);
    EXPECT_EQ(mfp[0x21], 100);
    EXPECT_EQ(PeekLong(M->MainRam, 0x120), 0x20000u);

    mfp[0x1D] = 0x03; // Timer C takes the upper half of TCDCR, Timer D the lower
    xbtimer(2, 5, 192, 0x20100);
    EXPECT_EQ(mfp[0x1D], 0x53);
    EXPECT_EQ(mfp[0x09], 0x20); // IERB
    EXPECT_EQ(mfp[0x15], 0x20); // IMRB
    EXPECT_EQ(mfp[0x23], 192);
    EXPECT_EQ(PeekLong(M->MainRam, 0x114), 0x20100u);
    xbtimer(3, 7, 10, 0x20200);
    EXPECT_EQ(mfp[0x1D], 0x57);
    EXPECT_EQ(mfp[0x09], 0x30);
    EXPECT_EQ(mfp[0x15], 0x30);
    EXPECT_EQ(mfp[0x25], 10);
    EXPECT_EQ(PeekLong(M->MainRam, 0x110), 0x20200u);

    const auto before = std::to_array(M->MfpRegisters);
    xbtimer(4, 7, 10, 0x20300);
    EXPECT_EQ(std::to_array(M->MfpRegisters), before);
    ExpectNothingReported();
}

TEST_F(OsCallPortTest, DosoundSetsTimerCToTheSoundCommandPlayer) {
    std::fill(std::begin(M->MfpRegisters), std::end(M->MfpRegisters), 0xFF);
    EXPECT_EQ(Trap(14, WithLong(0x20, 0x30000)), SavedD0);
    EXPECT_EQ(PeekLong(M->MainRam, 0x2004), 0x30000u);
    EXPECT_EQ(PeekLong(M->MainRam, 0x114), 0x2000u);
    EXPECT_EQ(M->MfpRegisters[0x09], 0x20); // IERB
    EXPECT_EQ(M->MfpRegisters[0x15], 0x20); // IMRB
    EXPECT_EQ(M->MfpRegisters[0x1D], 0x50); // TCDCR
    EXPECT_EQ(M->MfpRegisters[0x23], 0xC0); // TCDR
    ExpectNothingReported();
}

struct Unsupported {
    int TrapNumber;
    uint16_t Function;
    const char* Text;
};

TEST_F(OsCallPortTest, UnsupportedCallsStopTheEmulation) {
    const Unsupported calls[] = {
        {1, 0x20, "GEMDOS TRAP #1 !!!\nUnsupported function #32 called"},
        {13, 1, "BIOS TRAP #13 !!!\nUnsupported function #1 called"},
        {14, 0x26, "XBIOS TRAP #14 !!!\nUnsupported function #38 called"},
    };
    for (const Unsupported& call : calls) {
        SCOPED_TRACE(call.Text);
        Host.Playing = 1;
        Host.EmulationError = 0;
        Boxes.clear();
        EXPECT_EQ(Trap(call.TrapNumber, {call.Function}), SavedD0);
        ExpectRejected(call.Text);
        const size_t runs = fakecpu::Calls().Budgets.size();
        EXPECT_TRUE(M->RunMain(10)); // latched until the player clears the error
        EXPECT_EQ(fakecpu::Calls().Budgets.size(), runs);
    }
}

TEST_F(OsCallPortTest, UnreadableFunctionIsReportedAsMinusOne) {
    EXPECT_EQ(Trap(1, {}, 0x0FFFFA), SavedD0); // the function word would lie past the RAM
    ExpectRejected("GEMDOS TRAP #1 !!!\nUnsupported function #-1 called");
}

TEST_F(OsCallPortTest, ResultSlotOutsideTheRamIsNotWritten) {
    // A stack pointer at the very top of the address space: the call's words wrap round to
    // address 4 while the result slot lies outside the RAM.
    const uint8_t secondStart = M->SecondRam[0];
    Trap(1, {0x30}, 0xFFFFFA);
    EXPECT_FALSE(SliceEnded);
    EXPECT_EQ(M->SecondRam[0], secondStart);
    ExpectNothingReported();
}

TEST_F(OsCallPortTest, OnlyAHighThenLowWordPairMakesACall) {
    PokeLong(M->MainRam, 0xFF00, SavedD0);
    PokeWord(M->MainRam, 0xFF0A, 0x30);
    PokeLong(M->MainRam, Stack, SavedD0);
    PokeWord(M->MainRam, Stack + 10, 0x30);
    fakecpu::SetRunScript([](int32_t) {
        const MapSet& maps = Active().CurrentMaps;
        BusWriteWord(maps, 0xFC0000, uint16_t(Stack >> 16)); // high word...
        BusWriteWord(maps, 0xFC0004, 0);                     // ...dropped by another write
        BusWriteByte(maps, 0xFC0002, 0x12);                  // byte writes are no calls
        BusWriteWord(maps, 0xFC0002, 0xFF00);                // a low word alone: S = 0xFF00
        Charge(40);
        return CpuRunNormal;
    });
    EXPECT_TRUE(M->RunMain(1));
    EXPECT_EQ(PeekLong(M->MainRam, 0xFF00), 0x1500u);
    EXPECT_EQ(PeekLong(M->MainRam, Stack), SavedD0);
    EXPECT_EQ(BusReadWord(MainMaps(), 0xFC0002), 0xFFFF);
    EXPECT_EQ(BusReadByte(MainMaps(), 0xFC0022), 0xFF);
    ExpectNothingReported();
}

} // namespace
