// The sound-command player, run on the machine as the operating system's Timer C routine.
#include "MachineFixture.h"

#include <algorithm>
#include <vector>

extern const unsigned char sndh_dosound_data[];
extern const unsigned sndh_dosound_size;
extern const unsigned char sndh_dosound_call_data[];
extern const unsigned sndh_dosound_call_size;

namespace {

constexpr uint32_t Player = 0x2000;
constexpr uint32_t TimerCVector = 0x114;
constexpr uint32_t Hz200 = 0x4BA;

class DosoundTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::fill(M->MainRam, M->MainRam + EmuMachine::RamSize, 0);
        std::copy_n(sndh_dosound_data, sndh_dosound_size, M->MainRam + Player);
        std::copy_n(sndh_dosound_call_data, sndh_dosound_call_size, M->MainRam + M->LoadAddress);
        M->MachineType = 0;
        M->PrepareMemory(M->MainRam, EmuMachine::RamSize);
        M->ResetContext(0);
        Call(M->LoadAddress, 0x2300);
    }

    void Call(uint32_t pc, uint16_t sr) {
        M->MainContext.Pc = pc;
        M->MainContext.A[7] = M->RamTop;
        M->MainContext.OtherSp = M->RamTop;
        M->MainContext.Sr = sr;
        ASSERT_TRUE(M->RunMain(2));
    }
    // One Timer C interrupt, delivered as the renderer does.
    void Tick() { Call(PeekLong(M->MainRam, TimerCVector), 0x2700); }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }
    uint8_t Ym(int r) const { return M->YmRegisters[r]; }
};

} // namespace

TEST_F(DosoundTest, XbiosDosoundStartsThePlayerOnTimerC) {
    EXPECT_EQ(PeekLong(M->MainRam, TimerCVector), Player);
    // The list pointer: the program's commands, which begin with 0x00 0x34 0x01 0x00.
    const uint32_t list = PeekLong(M->MainRam, Player + 4);
    EXPECT_EQ(PeekWord(M->MainRam, list), 0x0034);
    EXPECT_EQ(PeekWord(M->MainRam, list + 2), 0x0100);
    ExpectNothingReported();
}

TEST_F(DosoundTest, CommandsPlayEveryFourthCall) {
    M->YmRegisters[7] = 0x40;
    Ticks(2); // the divider has not come round yet
    EXPECT_EQ(Ym(0), 0);
    EXPECT_EQ(PeekLong(M->MainRam, Hz200), 2u);

    Tick(); // first step: the register writes, the running value, the first sweep step
    EXPECT_EQ(Ym(0), 0x34);
    EXPECT_EQ(Ym(1), 0x00);
    EXPECT_EQ(Ym(7), 0x7F); // top two bits kept, low six replaced
    EXPECT_EQ(Ym(8), 0x10);
    EXPECT_EQ(Ym(2), 0x30);

    Ticks(3);
    EXPECT_EQ(Ym(2), 0x30); // nothing between steps
    Tick();
    EXPECT_EQ(Ym(2), 0x50);
    Ticks(4);
    EXPECT_EQ(Ym(2), 0x70); // the sweep reached its end value

    Ticks(4); // the wait command itself
    Ticks(8); // two steps of waiting
    EXPECT_EQ(Ym(11), 0);
    Ticks(4);
    EXPECT_EQ(Ym(11), 0x55);
    EXPECT_EQ(PeekLong(M->MainRam, Player + 4), 0u); // the list has ended
    EXPECT_EQ(PeekLong(M->MainRam, Hz200), 27u);

    M->YmRegisters[11] = 0;
    Ticks(8); // an idle player writes nothing
    EXPECT_EQ(Ym(11), 0);
    ExpectNothingReported();
}
