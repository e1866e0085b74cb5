// The machine on the real core: small 68000 programs, loaded and run as a replay plug-in does.
#include "MachineFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
PROGRAM(reset_instruction)
PROGRAM(sound_registers)
PROGRAM(os_calls)
PROGRAM(unsupported_call)
PROGRAM(edge_writes)
PROGRAM(audio_interrupt)

namespace {

class MachineEndToEndTest : public MachineTest {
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

TEST_F(MachineEndToEndTest, LoneRtsReturnsWithinTheBudget) {
    LoadMain(lone_rts);
    EXPECT_TRUE(M->RunMain(10));
    EXPECT_EQ(M->CycleCounter, 16u);
    EXPECT_EQ(M->MainContext.Pc, 0xFFFFFFFFu); // popped from above the RAM
    EXPECT_EQ(M->MainContext.A[7], M->RamTop + 4);
    ExpectNothingReported();
}

TEST_F(MachineEndToEndTest, EndlessLoopFailsTheRun) {
    LoadMain(endless_loop);
    EXPECT_FALSE(M->RunMain(10));
    EXPECT_GE(M->CycleCounter, 80000u);
    ExpectFailureReported();
    const uint32_t cycles = M->CycleCounter;
    EXPECT_TRUE(M->RunMain(10)); // latched: nothing runs until the player clears the error
    EXPECT_EQ(M->CycleCounter, cycles);
}

TEST_F(MachineEndToEndTest, CodeRunsOnlyFromRam) {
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

TEST_F(MachineEndToEndTest, SecondMachineRunsUntilTheRoutineReturns) {
    LoadSecond(lone_rts);
    EXPECT_TRUE(M->RunSecond(10));
    EXPECT_EQ(M->CycleCounter, 0u);
    ExpectNothingReported();
}

TEST_F(MachineEndToEndTest, SecondMachineEndlessLoopFails) {
    LoadSecond(endless_loop);
    EXPECT_FALSE(M->RunSecond(5));
    EXPECT_GE(M->SecondContext.CycleTotal, 40000u);
    ExpectFailureReported();
}

// Slices that count nothing must not keep RunSecond going.
TEST_F(MachineEndToEndTest, SecondMachineThatCannotRunFails) {
    struct Stuck {
        const char* What;
        const Program& Routine;
        uint32_t LoadAddress;
        uint32_t Pc;
    };
    const Stuck cases[] = {
        {"nothing to fetch", endless_loop, 0x10000, 0x200000},
        {"halted by an odd reset PC", endless_loop, 0x10001, 0},
        {"RESET", reset_instruction, 0x10000, 0},
    };
    for (const Stuck& stuck : cases) {
        SCOPED_TRACE(stuck.What);
        Host.Playing = 1;
        Host.EmulationError = 0;
        M->LoadAddress = stuck.LoadAddress;
        LoadSecond(stuck.Routine);
        if (stuck.Pc) M->SecondContext.Pc = stuck.Pc;
        EXPECT_FALSE(M->RunSecond(10));
        EXPECT_LT(M->SecondContext.CycleTotal, 16000u);
        ExpectFailureReported();
    }
}

TEST_F(MachineEndToEndTest, ResetInstructionFailsTheMainRun) {
    LoadMain(reset_instruction);
    EXPECT_FALSE(M->RunMain(10));
    EXPECT_EQ(M->MainContext.Pc, M->LoadAddress + 2);
    ExpectFailureReported();
}

TEST_F(MachineEndToEndTest, SoundRegisterWritesLandInTheRegisterFiles) {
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

// A channel whose DMA starts a block raises its audio request; enabled, it interrupts the
// routine at level 4 through the vector at $70, inside the run, and the handler's RTE returns
// to the routine. Between routine calls, RunInterrupt runs the handler on its own.
TEST_F(MachineEndToEndTest, AudioInterruptsReachTheTunesOwnHandler) {
    LoadMain(audio_interrupt);
    M->MainContext.Sr = 0x2000; // as the plug-ins call play routines: mask 0
    ASSERT_TRUE(M->RunMain(10));
    const auto word = [this](uint32_t address) { return PeekLong(M->MainRam, address) >> 16; };
    EXPECT_EQ(word(0x300), 1u);
    EXPECT_EQ(word(0x302) & 0x2700, 0x2400u);         // supervisor mode, mask raised to the level
    EXPECT_EQ(M->MainContext.D[2] & 0xFFFF, 0u);      // acknowledged by the handler
    EXPECT_EQ(M->MainContext.D[3] & 0xFFFF, 0x4080u); // INTENAR: master and channel 0
    EXPECT_EQ(M->Intreq, 0);
    ExpectNothingReported();

    // A block reload between calls: the handler runs on its own and returns out of the run.
    EXPECT_TRUE(M->RaiseInterruptRequests(paula::AudioInterruptBit(0)));
    ASSERT_TRUE(M->RunInterrupt(paula::AudioInterruptLevel, 10));
    EXPECT_EQ(word(0x300), 2u);
    EXPECT_EQ(M->MainContext.A[7], M->RamTop + 4);
    EXPECT_EQ(M->Intreq, 0);
    // Requests of channels whose interrupt is not enabled interrupt nothing.
    EXPECT_FALSE(M->RaiseInterruptRequests(paula::AudioInterruptBit(1)));
    EXPECT_EQ(M->Intreq, 0x0100);
    ExpectNothingReported();
}

TEST_F(MachineEndToEndTest, SecondMachineHasNoSoundRegisters) {
    LoadSecond(sound_registers);
    ASSERT_TRUE(M->RunSecond(10));
    EXPECT_EQ(M->YmSelect, 0);
    EXPECT_EQ(M->YmRegisters[8], 0);
    EXPECT_EQ(M->DmaFrameStart, nullptr);
    EXPECT_EQ(M->Dmacon, 0);
    EXPECT_EQ(M->SecondContext.D[0] & 0xFF, 0xFFu); // unmapped reads give all ones
}

TEST_F(MachineEndToEndTest, OperatingSystemCallsThroughTheTrapStubs) {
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

TEST_F(MachineEndToEndTest, UnsupportedCallStopsTheEmulation) {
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

TEST_F(MachineEndToEndTest, WritesAcrossTheEndsOfRamAndMfpStayInside) {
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

// Real tunes' own replay routines: each initialises and plays on the machine without a call the
// port does not serve, and leaves something in the sound registers.
TEST_F(MachineEndToEndTest, RealSndhTunesInitialiseAndPlay) {
    const std::filesystem::path folder = TIV_TESTDATA "/sndh/plain";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int tunes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> tune{std::istreambuf_iterator<char>(file), {}};
        ASSERT_LT(tune.size(), EmuMachine::RamSize - M->DataAddress);
        M = std::make_unique<EmuMachine>();
        M->AttachHost(&Reports);
        M->ResetMachine();
        std::copy(tune.begin(), tune.end(), M->MainRam + M->DataAddress);
        M->PrepareMemory(M->MainRam, EmuMachine::RamSize);
        // The SNDH entries: init at the file's start with the subtune in D0, play 8 bytes on.
        auto call = [&](uint32_t entryPoint, uint32_t d0, uint32_t milliseconds) {
            M->ResetContext(0);
            M->MainContext.Pc = entryPoint;
            M->MainContext.D[0] = d0;
            M->MainContext.Sr = 0x2300;
            return M->RunMain(milliseconds);
        };
        ASSERT_TRUE(call(M->DataAddress, 1, 5000));
        for (int tick = 0; tick < 50; ++tick) ASSERT_TRUE(call(M->DataAddress + 8, 0, 20)) << tick;
        const bool ymWritten = std::any_of(std::begin(M->YmRegisters), std::end(M->YmRegisters),
                                           [](uint8_t r) { return r != 0; });
        EXPECT_TRUE(ymWritten || M->DmaFrameStart);
        ExpectNothingReported();
        ++tunes;
    }
    EXPECT_GT(tunes, 0);
}

} // namespace
