// The machine on the real core: small 68000 programs, loaded and run as a replay plug-in does.
#include "MachineFixture.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#define PROGRAM(name)                                                                                        \
    extern const unsigned char m68k_##name##_data[];                                                         \
    extern const unsigned m68k_##name##_size;                                                                \
    const Program name{m68k_##name##_data, m68k_##name##_size};

namespace {

struct Program {
    const unsigned char* Data;
    unsigned Size;
};

} // namespace

PROGRAM(lone_rts)
PROGRAM(endless_loop)
PROGRAM(sound_registers)
PROGRAM(os_calls)
PROGRAM(unsupported_call)
PROGRAM(edge_writes)

namespace {

// Whether the core executes an instruction instead of taking the illegal-instruction, line-A
// or line-F exception; the tests of instructions the core does not have yet are skipped.
bool CoreRuns(std::initializer_list<uint16_t> instruction) {
    std::vector<uint16_t> ram(0x8000, 0);
    const FetchRegion fetch[] = {{0, 0xFFFF, reinterpret_cast<uintptr_t>(ram.data())}, {MapEnd, MapEnd, 0}};
    const MemoryRegion data[] = {{0, 0xFFFF, nullptr, reinterpret_cast<uintptr_t>(ram.data())},
                                 {MapEnd, MapEnd, nullptr, 0}};
    const MapSet maps{fetch, data, data, data, data};
    for (uint32_t vector = 2; vector < 64; ++vector) {
        const bool unimplemented = vector == 4 || vector == 10 || vector == 11;
        ram[vector * 2 + 1] = unimplemented ? 0x400 : 0x800;
    }
    std::copy(instruction.begin(), instruction.end(), ram.begin() + 0x1000 / 2);
    CpuContext context{};
    context.CurrentMaps = context.SupervisorMaps = context.UserMaps = maps;
    context.Sr = 0x2700;
    context.A[7] = 0x8000;
    context.Pc = 0x1000;
    CpuSetContext(&context);
    CpuRun(0);
    CpuGetContext(&context);
    return context.Pc != 0x400;
}

#define REQUIRE_CORE(...)                                                                                    \
    do {                                                                                                     \
        for (std::initializer_list<uint16_t> instruction : {__VA_ARGS__})                                    \
            if (!CoreRuns(instruction))                                                                      \
                GTEST_SKIP() << "the core does not run opcode " << std::hex << *instruction.begin()          \
                             << " yet";                                                                      \
    } while (false)

// Instructions the programs use, with made-up operands.
const std::initializer_list<uint16_t> Rts = {0x4E75};
const std::initializer_list<uint16_t> MoveByteToAbsolute = {0x13FC, 0x0008, 0x0000, 0x2000};
const std::initializer_list<uint16_t> MoveWordToAbsolute = {0x33FC, 0x0008, 0x0000, 0x2000};
const std::initializer_list<uint16_t> MoveLongToAbsolute = {0x23FC, 0x0008, 0x0000, 0x0000, 0x2000};
const std::initializer_list<uint16_t> MoveByteFromAbsolute = {0x1039, 0x0000, 0x2000};
const std::initializer_list<uint16_t> TrapOne = {0x4E41};
const std::initializer_list<uint16_t> Rte = {0x4E73};
const std::initializer_list<uint16_t> MoveWordToStack = {0x3F3C, 0x0030};
const std::initializer_list<uint16_t> MoveLongToStack = {0x2F3C, 0x0000, 0x1000};
const std::initializer_list<uint16_t> MoveLongImmediate = {0x203C, 0x1234, 0x5678};
const std::initializer_list<uint16_t> AddqToStack = {0x548F};
const std::initializer_list<uint16_t> LeaOnStack = {0x4FEF, 0x000C};
const std::initializer_list<uint16_t> StoreD0 = {0x23C0, 0x0000, 0x2000};
const std::initializer_list<uint16_t> StoreA7 = {0x23CF, 0x0000, 0x2000};
const std::initializer_list<uint16_t> PushD0 = {0x2F00};
const std::initializer_list<uint16_t> PopD0 = {0x201F};

class EndToEndTest : public MachineTest {
  protected:
    // As a plug-in loads a routine: file order into a cleared RAM, prepare, reset the context.
    void Load(uint8_t* ram, uint8_t which, const Program& program) {
        std::fill(ram, ram + EmuMachine::RamSize, 0);
        std::copy(program.Data, program.Data + program.Size, ram + M->LoadAddress);
        M->PrepareMemory(ram, EmuMachine::RamSize);
        M->ResetContext(which);
    }
    void LoadMain(const Program& program) { Load(M->MainRam, 0, program); }
    void LoadSecond(const Program& program) { Load(M->SecondRam, 1, program); }
    uint32_t MainLong(uint32_t address) const { return PeekLong(M->MainRam, address); }
};

TEST_F(EndToEndTest, LoneRtsReturnsWithinTheBudget) {
    REQUIRE_CORE(Rts);
    LoadMain(lone_rts);
    EXPECT_TRUE(M->RunMain(10));
    EXPECT_EQ(M->CycleCounter, 16u);
    EXPECT_EQ(M->MainContext.Pc, 0xFFFFFFFFu); // popped from above the RAM
    EXPECT_EQ(M->MainContext.A[7], M->RamTop + 4);
    ExpectNothingReported();
}

TEST_F(EndToEndTest, EndlessLoopFailsTheRun) {
    LoadMain(endless_loop);
    EXPECT_FALSE(M->RunMain(10));
    EXPECT_GE(M->CycleCounter, 80000u);
    ExpectFailureReported();
    const uint32_t cycles = M->CycleCounter;
    EXPECT_TRUE(M->RunMain(10)); // latched: nothing runs until the player clears the error
    EXPECT_EQ(M->CycleCounter, cycles);
}

TEST_F(EndToEndTest, CodeRunsOnlyFromRam) {
    for (uint32_t pc : {0xFF8800u, 0x100000u, 0xFFFA00u}) {
        SCOPED_TRACE(pc);
        Host.Playing = 1;
        Host.EmulationError = 0;
        LoadMain(endless_loop);
        M->MainContext.Pc = pc;
        EXPECT_FALSE(M->RunMain(10));
        EXPECT_EQ(M->CycleCounter, 0u);
        ExpectFailureReported();
    }
}

TEST_F(EndToEndTest, SecondMachineRunsUntilTheRoutineReturns) {
    REQUIRE_CORE(Rts);
    LoadSecond(lone_rts);
    EXPECT_TRUE(M->RunSecond(10));
    EXPECT_EQ(M->CycleCounter, 0u);
    ExpectNothingReported();
}

TEST_F(EndToEndTest, SecondMachineEndlessLoopFails) {
    LoadSecond(endless_loop);
    EXPECT_FALSE(M->RunSecond(5));
    EXPECT_GE(M->SecondContext.CycleTotal, 40000u);
    ExpectFailureReported();
}

// Slices that count nothing must not keep RunSecond going.
TEST_F(EndToEndTest, SecondMachineThatCannotRunFails) {
    LoadSecond(endless_loop);
    M->SecondContext.Pc = 0x200000; // nothing to fetch
    EXPECT_FALSE(M->RunSecond(10));
    ExpectFailureReported();

    Host.Playing = 1;
    Host.EmulationError = 0;
    M->LoadAddress = 0x10001; // an odd reset PC halts the processor
    LoadSecond(endless_loop);
    EXPECT_FALSE(M->RunSecond(10));
    ExpectFailureReported();
}

TEST_F(EndToEndTest, SoundRegisterWritesLandInTheRegisterFiles) {
    REQUIRE_CORE(MoveByteToAbsolute, MoveWordToAbsolute, MoveLongToAbsolute, MoveByteFromAbsolute, Rts);
    LoadMain(sound_registers);
    ASSERT_TRUE(M->RunMain(10));
    EXPECT_EQ(M->YmRegisters[8], 0x0F);
    EXPECT_EQ(M->YmRegisters[13], 0x0A);
    EXPECT_EQ(M->YmEnvelopeRestart, 1);
    EXPECT_EQ(M->YmRegisters[7], 0x3F); // written through 0x01FF8800
    EXPECT_EQ(M->MainContext.D[0] & 0xFF, 0x3Fu);

    EXPECT_EQ(M->DmaFrameStart, M->MainRam + 0x012345);
    EXPECT_EQ(M->DmaFrameEnd, M->MainRam + 0x023456);
    EXPECT_EQ(M->MainContext.D[1] & 0xFF, 0x45u);

    const PaulaChannel& channel = M->PaulaChannels[0];
    EXPECT_EQ(M->Dmacon, 0x0201);
    EXPECT_EQ(channel.Address, 0x34567u);
    EXPECT_EQ(channel.CurrentLength, 0x100u);
    EXPECT_EQ(channel.Period, 0x1ACu);
    EXPECT_EQ(channel.Volume, 64);

    EXPECT_EQ(M->MfpRegisters[0x19], 0x07);
    EXPECT_EQ(M->CiaA[0], 0x02);
    ExpectNothingReported();
}

TEST_F(EndToEndTest, SecondMachineHasNoSoundRegisters) {
    REQUIRE_CORE(MoveByteToAbsolute, MoveWordToAbsolute, MoveLongToAbsolute, MoveByteFromAbsolute, Rts);
    LoadSecond(sound_registers);
    ASSERT_TRUE(M->RunSecond(10));
    EXPECT_EQ(M->YmSelect, 0);
    EXPECT_EQ(M->YmRegisters[8], 0);
    EXPECT_EQ(M->DmaFrameStart, nullptr);
    EXPECT_EQ(M->Dmacon, 0);
    EXPECT_EQ(M->SecondContext.D[0] & 0xFF, 0xFFu); // unmapped reads give all ones
}

TEST_F(EndToEndTest, OperatingSystemCallsThroughTheTrapStubs) {
    REQUIRE_CORE(MoveWordToStack, MoveLongToStack, MoveLongImmediate, TrapOne, PushD0, StoreA7, PopD0, Rte,
                 AddqToStack, LeaOnStack, StoreD0, Rts);
    LoadMain(os_calls);
    ASSERT_TRUE(M->RunMain(10));
    EXPECT_EQ(MainLong(0x20000), 0x1500u);     // Sversion
    EXPECT_EQ(MainLong(0x20004), 0xFDF00u);    // Malloc(0x1000)
    EXPECT_EQ(MainLong(0x20008), 0x7DE00u);    // Malloc(-1) after it
    EXPECT_EQ(MainLong(0x2000C), 0x12345678u); // BIOS 255
    EXPECT_EQ(MainLong(0x20010), 0x34u);       // Giaccess read of what it wrote
    EXPECT_EQ(M->MallocTop, 0xFDF00u);
    EXPECT_EQ(M->MfpRegisters[0x07] & 0x20, 0x20); // Xbtimer: Timer A
    EXPECT_EQ(M->MfpRegisters[0x19], 7);
    EXPECT_EQ(M->MfpRegisters[0x1F], 246);
    EXPECT_EQ(MainLong(0x134), 0x12344u);
    EXPECT_EQ(MainLong(0x2004), 0x30000u); // Dosound
    EXPECT_EQ(MainLong(0x114), 0x2000u);
    EXPECT_EQ(M->MfpRegisters[0x09], 0x20);
    EXPECT_EQ(M->MfpRegisters[0x15], 0x20);
    EXPECT_EQ(M->MfpRegisters[0x1D], 0x50);
    EXPECT_EQ(M->MfpRegisters[0x23], 0xC0);
    EXPECT_EQ(MainLong(0x20014), M->RamTop); // every call's frame came off the stack
    ExpectNothingReported();
}

TEST_F(EndToEndTest, UnsupportedCallStopsTheEmulation) {
    REQUIRE_CORE(MoveWordToStack, MoveLongImmediate, TrapOne, PushD0, StoreA7, PopD0, Rte, AddqToStack,
                 StoreD0, Rts);
    LoadMain(unsupported_call);
    EXPECT_TRUE(M->RunMain(10));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "GEMDOS TRAP #1 !!!\nUnsupported function #32 called");
    EXPECT_EQ(Boxes[0].Caption, "Trap Exception");
    EXPECT_EQ(Boxes[0].Owner, Window);
    EXPECT_TRUE(Boxes[0].LockFree);
    ExpectFailureReported();
    EXPECT_EQ(M->MainContext.Pc, 0x1008u); // right after the stub's write to the port
    EXPECT_EQ(M->MainContext.D[0], 0x11111111u);
    EXPECT_TRUE(M->RunMain(10));
    EXPECT_EQ(MainLong(0x20000), 0u); // nothing after the call ever ran
}

TEST_F(EndToEndTest, WritesAcrossTheEndsOfRamAndMfpStayInside) {
    REQUIRE_CORE(MoveWordToAbsolute, MoveLongToAbsolute, Rts);
    LoadMain(edge_writes);
    std::fill(std::begin(M->SecondRam), std::begin(M->SecondRam) + 4, 0x5A);
    const auto dma = std::vector<uint8_t>(std::begin(M->DmaRegisters), std::end(M->DmaRegisters));
    ASSERT_TRUE(M->RunMain(10));
    EXPECT_EQ(std::vector<uint8_t>(M->SecondRam, M->SecondRam + 4), std::vector<uint8_t>(4, 0x5A));
    EXPECT_EQ(PeekWord(M->MainRam, 0xFFFFE), 0x5566);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(M->DmaRegisters), std::end(M->DmaRegisters)), dma);
    EXPECT_EQ(M->MfpRegisters[0x2C], 0xA1); // 0xFFFA2E
    EXPECT_EQ(M->MfpRegisters[0x2F], 0xB2); // 0xFFFA2F
    EXPECT_EQ(M->MfpRegisters[0x2E], 0xE5); // 0xFFFA30
}

} // namespace
