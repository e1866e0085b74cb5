// Small 68000 programs around what single-instruction vectors cannot show: how runs end
// (returns through unmapped addresses, STOP, RESET), user and supervisor mode with their own
// maps, privilege violations, ADDQ and SUBQ, and the memory accesses of read-modify-write and
// write-only instructions.
#include "FlatProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Opcode words used throughout the programs below.
constexpr uint16_t Nop = 0x4E71, Rts = 0x4E75, Rte = 0x4E73, ResetOp = 0x4E70;

// Table built once per suite; each test gets a fresh FlatProgram in m.
class ControlRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(CpuBuildTable(), 0); }
    FlatProgram m;
};

// --- How runs end ------------------------------------------------------------------------------

TEST_F(ControlRun, ReturnThroughUnmappedAddressEndsTheRunEarly) {
    // The routine's stack ends at the top of RAM: its RTS pops the unmapped long, all ones.
    m.Context.A[7] = 0x10000;
    m.Place(0x1000, {Nop, Nop, Rts});
    // The run ends normally long before the budget: only 24 cycles are used.
    EXPECT_EQ(m.Run(8000), CpuRunNormal);
    EXPECT_EQ(m.Context.Pc, 0xFFFFFFFFu);
    // The RTS popped one long, moving A7 from 0x10000 to 0x10004.
    EXPECT_EQ(m.Context.A[7], 0x10004u);
    // Two NOPs at 4 cycles each plus the RTS at 16 cycles.
    EXPECT_EQ(m.Context.CycleTotal, 4u + 4u + 16u);
    // The PC stays unfetchable: the next run fails at once and counts nothing.
    EXPECT_EQ(m.Run(8000), CpuRunFetchFailed);
    EXPECT_EQ(m.Context.CycleTotal, 24u);
}

TEST_F(ControlRun, CallsAndReturnsCrossFetchRegions) {
    // Two fetch regions over the same RAM: JSR, RTR, JMP and RTS move between them.
    const uintptr_t host = m.Fetch[0].HostOffset;
    // Both regions point at the same host offset, so they show the same RAM split at 0x2000. The
    // MapEnd entry closes the list. Both the supervisor and current fetch maps are replaced.
    FetchRegion split[3] = {{0, 0x1FFF, host}, {0x2000, 0xFFFF, host}, {MapEnd, MapEnd, 0}};
    m.Context.SupervisorMaps.Fetch = m.Context.CurrentMaps.Fetch = split;
    m.Context.A[7] = 0x10000;
    m.Place(0x1000, {0x4EB9, 0x0000, 0x2000, // JSR $2000.L: pushes $1006
                     0x4EF8, 0x2100});       // JMP $2100.W
    m.Place(0x2000, {0x4879, 0x0000, 0x1006, // PEA $1006.L: the address RTR returns to
                     0x4878, 0x0015,         // PEA $0015.W
                     0x548F,                 // ADDQ.L #2,A7: leaves the word $0015 on top
                     0x4E77});               // RTR: CCR = $15, back to $1006
    m.Place(0x2100, {Rts});
    // JSR, PEA, PEA, ADDQ, RTR, JMP, RTS to $1006, JMP again, and the RTS that pops unmapped memory.
    EXPECT_EQ(m.Run(8000), CpuRunNormal);
    // Stack trace: JSR pushes $1006 at 0xFFFC. RTR pops the CCR word and then $1006. The first RTS
    // pops the JSR's $1006, and the second RTS reads past the top of RAM.
    EXPECT_EQ(m.Context.Pc, 0xFFFFFFFFu);
    EXPECT_EQ(m.Context.A[7], 0x10004u);
    // In order: JSR.L 20, PEA.L 20, PEA.W 16, ADDQ 8, RTR 20, JMP.W 10, RTS 16, JMP.W 10, RTS 16,
    // for 136 in all.
    EXPECT_EQ(m.Context.CycleTotal, 20u + 20 + 16 + 8 + 20 + 10 + 16 + 10 + 16);
    // 0x15 is X, Z and C, the word RTR popped into the CCR.
    EXPECT_EQ(m.Context.Sr & 0x1F, 0x15);
}

TEST_F(ControlRun, StopEndsTheRunAndKeepsTheProcessorStopped) {
    // STOP #$2000 sits at 0x1002. The PC stops after its immediate word, so the NOP at 0x1006
    // never runs.
    m.Place(0x1000, {Nop, 0x4E72, 0x2000, Nop});
    EXPECT_EQ(m.Run(1000), CpuRunNormal);
    EXPECT_EQ(m.Context.Pc, 0x1006u);
    EXPECT_EQ(m.Context.Sr, 0x2000);
    // Bit 0 of InterruptState[0] is expected to stay set while the processor is stopped.
    EXPECT_EQ(m.Context.InterruptState[0] & 1, 1);
    EXPECT_EQ(m.Context.CycleTotal, 1000u); // the whole budget counts as used
    // Still stopped: the next run spends its full 500 cycles and the PC does not move.
    EXPECT_EQ(m.Run(500), CpuRunNormal);
    EXPECT_EQ(m.Context.CycleTotal, 1500u);
    EXPECT_EQ(m.Context.Pc, 0x1006u);

    // An interrupt request releases it; the handler runs at the next run.
    m.SetVector(27, 0x2000);
    m.Place(0x2000, {ResetOp});
    // The interrupt request is made between CpuSetContext and CpuGetContext, so it acts on the
    // loaded context and its effect is read back into m.Context.
    CpuSetContext(&m.Context);
    ASSERT_EQ(CpuRequestInterrupt(3, -1), 0);
    CpuGetContext(&m.Context);
    // Run returns the address of the RESET that ended it, which here is the handler's first word
    // at 0x2000.
    EXPECT_EQ(m.Run(1000), 0x2000u);
    // The frame holds SR at A7 and the PC at A7+2. That PC is 0x1006, the word after STOP.
    EXPECT_EQ(m.Long(m.Context.A[7] + 2), 0x1006u);
}

TEST_F(ControlRun, StopWithUserModeStatusSwitchesStacksAndMaps) {
    // STOP #$0700 clears S, which should change the stack pointer and the memory maps as well as
    // the status register.
    m.Place(0x1000, {0x4E72, 0x0700});
    EXPECT_EQ(m.Run(100), CpuRunNormal);
    EXPECT_EQ(m.Context.Sr, 0x0700);
    // A7 takes the user stack 0x3000. The supervisor stack 0x8000 moves to OtherSp, and the
    // current data maps become the user maps.
    EXPECT_EQ(m.Context.A[7], 0x3000u);
    EXPECT_EQ(m.Context.OtherSp, 0x8000u);
    EXPECT_EQ(m.Context.CurrentMaps.ReadWord, &m.UserData[0]);
    EXPECT_EQ(m.Context.CurrentMaps.WriteByte, &m.UserData[0]);
}

TEST_F(ControlRun, ResetWithoutCallbackEndsTheRunAtTheReset) {
    m.Context.Pc = 0x1230;
    m.Place(0x1230, {Nop, Nop, ResetOp, Nop});
    // With no callback, RESET ends the run and returns its own address. The PC stays on it, so the
    // instruction has not completed.
    EXPECT_EQ(m.Run(8000), 0x1234u);
    EXPECT_EQ(m.Context.Pc, 0x1234u);
    // Only the two NOPs (4 + 4) are counted.
    EXPECT_EQ(m.Context.CycleTotal, 8u); // nothing for the RESET
    EXPECT_EQ(m.Run(8000), 0x1234u);     // met again at once
    EXPECT_EQ(m.Context.CycleTotal, 8u);
}

// Globals shared with CountReset, because the callback takes no arguments. Each test that uses
// them resets them first.
int ResetCalls;
bool EndSliceInReset;
void CountReset() {
    ++ResetCalls;
    // Ending the slice from inside the callback is what the later test checks.
    if (EndSliceInReset) CpuEndSlice();
}

TEST_F(ControlRun, ResetCallsTheCallbackAndGoesOn) {
    ResetCalls = 0;
    EndSliceInReset = false;
    m.Context.ResetCallback = CountReset;
    m.Place(0x1000, {0x44FC, 0x0013, // MOVE #$13,CCR
                     ResetOp, ResetOp,
                     0x40C0,           // MOVE SR,D0: the condition codes survived the calls
                     0x4E72, 0x2700}); // STOP
    EXPECT_EQ(m.Run(1000), CpuRunNormal);
    EXPECT_EQ(ResetCalls, 2);
    // 0x2713 is S set, mask 7 and CCR 0x13. Two RESETs in a row left the condition codes
    // untouched.
    EXPECT_EQ(m.Context.D[0] & 0xFFFF, 0x2713u);
    // 0x1000 + 4 + 2 + 2 + 2 + 4 = 0x100E, the address just after STOP and its immediate word.
    EXPECT_EQ(m.Context.Pc, 0x100Eu);
}

TEST_F(ControlRun, ResetCallbackMayEndTheSlice) {
    ResetCalls = 0;
    EndSliceInReset = true;
    m.Context.ResetCallback = CountReset;
    m.Place(0x1000, {Nop, ResetOp, Nop});
    EXPECT_EQ(m.Run(8000), CpuRunNormal);
    EXPECT_EQ(ResetCalls, 1);
    EXPECT_EQ(m.Context.Pc, 0x1004u);
    // A NOP at 4 cycles plus a RESET at 132. The PC is past the RESET, but the NOP after it does
    // not run.
    EXPECT_EQ(m.Context.CycleTotal, 4u + 132u);
}

TEST_F(ControlRun, CountedLoopRunsDownItsCounter) {
    // Only the low word counts down: 3, 2, 1, 0, then -1, where the loop falls through. The high
    // word 0xABCD stays as it is.
    m.Context.D[1] = 0xABCD0003;
    m.Place(0x1000, {0x51C9, 0xFFFE, ResetOp}); // DBF D1,* ; RESET
    EXPECT_EQ(m.Run(8000), 0x1004u);
    EXPECT_EQ(m.Context.D[1], 0xABCDFFFFu);
    // Three taken branches at 10 cycles each, plus the final fall-through at 14.
    EXPECT_EQ(m.Context.CycleTotal, 3u * 10 + 14);
}

// --- User and supervisor mode --------------------------------------------------------------------

TEST_F(ControlRun, ModeSwitchesUseEachModesMaps) {
    // Vectors 32 and 33 belong to TRAP #0 and TRAP #1.
    m.SetVector(32, 0x2000);
    m.SetVector(33, 0x2100);
    m.Place(0x1000, {0x46FC, 0x0000, // MOVE #0,SR: to user mode
                     0x50F8, 0x4000, // ST $4000.W: user data
                     0x4E40,         // TRAP #0
                     0x50F8, 0x4002, // ST $4002.W: user data again after the RTE
                     0x4E41});       // TRAP #1
    m.Place(0x2000, {0x50F8, 0x4004, // ST $4004.W: supervisor data
                     Rte});
    m.Place(0x2100, {ResetOp});
    EXPECT_EQ(m.Run(8000), 0x2100u);
    // Writes in user mode land in UserRam and writes in supervisor mode land in Ram, even at the
    // same addresses.
    EXPECT_EQ(m.Byte(m.UserRam, 0x4000), 0xFF);
    EXPECT_EQ(m.Byte(m.UserRam, 0x4002), 0xFF);
    EXPECT_EQ(m.Byte(m.UserRam, 0x4004), 0x00);
    EXPECT_EQ(m.Byte(m.Ram, 0x4000), 0x00);
    EXPECT_EQ(m.Byte(m.Ram, 0x4002), 0x00);
    EXPECT_EQ(m.Byte(m.Ram, 0x4004), 0xFF);
    // The second TRAP's frame is on the supervisor stack, in supervisor memory.
    EXPECT_EQ(m.Context.A[7], 0x7FFAu);
    EXPECT_EQ(m.Context.OtherSp, 0x3000u);
    // The stacked SR has S clear, because the TRAP was taken from user mode.
    EXPECT_EQ(m.Word(0x7FFA) & 0x2000, 0);
    // TRAP #1 is at 0x100E, so the stacked PC is the word after it.
    EXPECT_EQ(m.Long(0x7FFC), 0x1010u); // after the TRAP
    EXPECT_EQ(m.Context.Sr & 0x2000, 0x2000);
    EXPECT_EQ(m.UserWord(0x7FFA), 0);
}

TEST_F(ControlRun, MoveToSrPopsFromTheSupervisorStack) {
    m.SetWord(0x7FFE, 0x0004); // the SR to pop: user mode, Z
    m.Context.A[7] = 0x7FFE;
    m.Place(0x1000, {0x46DF, 0x4E71}); // MOVE (A7)+,SR
    // With a budget of 0, Run still executes the first instruction, as the 16 cycles counted below
    // show.
    m.Run(0);
    EXPECT_EQ(m.Context.Sr, 0x0004);
    // The postincrement moved the supervisor A7 to 0x8000 first. The new SR then put that value
    // into OtherSp and loaded the user stack 0x3000.
    EXPECT_EQ(m.Context.A[7], 0x3000u);
    EXPECT_EQ(m.Context.OtherSp, 0x8000u);
    EXPECT_EQ(m.Context.CycleTotal, 16u);
}

// A level 1 request is held off by the starting mask. Each case lowers the mask to 0, and the
// interrupt must be taken before the following NOP runs.
TEST_F(ControlRun, LoweringTheMaskTakesAPendingInterruptFirst) {
    struct Case {
        const char* Name;
        std::vector<uint16_t> Code;
        uint32_t Cycles;
    };
    const Case cases[] = {
        {"MOVE to SR", {0x46FC, 0x2000}, 16},
        {"RTE", {Rte}, 20},
    };
    for (const Case& c : cases) {
        FlatProgram p;
        // Vector 25 is the level 1 autovector.
        p.SetVector(25, 0x2000);
        p.Place(0x2000, {ResetOp});
        uint32_t a = 0x1000;
        // The comma operator stores each word and advances a in the same statement.
        for (uint16_t w : c.Code) p.SetWord(a, w), a += 2;
        p.SetWord(a, Nop);
        // The frame RTE pops: SR 0x2000, PC = the NOP after it.
        p.Context.A[7] = 0x7FFA;
        p.SetWord(0x7FFA, 0x2000);
        p.SetLong(0x7FFC, a);
        CpuSetContext(&p.Context);
        ASSERT_EQ(CpuRequestInterrupt(1, -1), 0);
        CpuGetContext(&p.Context);
        EXPECT_EQ(p.Run(8000), 0x2000u) << c.Name;
        EXPECT_EQ(p.Long(p.Context.A[7] + 2), a) << c.Name; // stacked: the NOP, not yet run
        EXPECT_EQ(p.Context.Sr & 0x0700, 0x0100) << c.Name; // mask raised to the level
        // The cost is the instruction's own cycles plus 44 for taking the interrupt.
        EXPECT_EQ(p.Context.CycleTotal, c.Cycles + 44) << c.Name;
    }
}

TEST_F(ControlRun, PrivilegedInstructionsTrapInUserMode) {
    struct Case {
        const char* Name;
        std::vector<uint16_t> Code;
    };
    const Case cases[] = {
        {"MOVE #imm,SR", {0x46FC, 0x2700}},
        {"MOVE (A0)+,SR", {0x46D8}},
        {"MOVE A0,USP", {0x4E60}},
        {"MOVE USP,A0", {0x4E68}},
        {"RESET", {ResetOp}},
        {"STOP", {0x4E72, 0x2700}},
        {"RTE", {Rte}},
    };
    for (const Case& c : cases) {
        FlatProgram p;
        // Each case starts in user mode with vector 8 pointing at a RESET, so the run ends at
        // 0x2000 once the privilege exception is taken.
        p.EnterUserMode();
        p.Context.A[0] = 0x5000;
        p.SetVector(8, 0x2000);
        p.Place(0x2000, {ResetOp});
        // MOVE to CCR is allowed in user mode. It takes 16 cycles, and the exception that follows
        // takes 34.
        p.Place(0x1000, {0x44FC, 0x0009}); // MOVE #9,CCR: N and C, to see in the frame
        uint32_t a = 0x1004;
        for (uint16_t w : c.Code) p.SetWord(a, w), a += 2;
        EXPECT_EQ(p.Run(8000), 0x2000u) << c.Name;
        // The frame goes on the supervisor stack, and the user stack 0x3000 is saved in OtherSp.
        EXPECT_EQ(p.Context.A[7], 0x8000u - 6) << c.Name;
        EXPECT_EQ(p.Context.OtherSp, 0x3000u) << c.Name;
        EXPECT_EQ(p.Word(0x7FFA), 0x0009) << c.Name;
        EXPECT_EQ(p.Long(0x7FFC), 0x1004u) << c.Name; // the privileged instruction itself
        // A0 must be unchanged, so the trapped MOVE (A0)+,SR did not postincrement.
        EXPECT_EQ(p.Context.A[0], 0x5000u) << c.Name;
        EXPECT_EQ(p.Context.CycleTotal, 16u + 34u) << c.Name;
    }
}

// --- ADDQ and SUBQ ----------------------------------------------------------------------------------

TEST_F(ControlRun, QuickArithmetic) {
    struct Case {
        const char* Name;
        std::vector<uint16_t> Code;
        uint32_t D0, A0, A7, MemoryLong; // MemoryLong at 0x4000
        uint16_t Ccr;
        uint32_t WantD0, WantA0, WantA7, WantMemoryLong;
        uint16_t WantCcr;
        uint32_t Cycles;
    };
    // Worked example: ADDQ.B #1,D0 on 0xFF gives 0x00 with carry, so X, Z and C (0x15) are set and
    // the upper three bytes are kept. With an address register as destination the whole 32 bits
    // change and the CCR is left alone.
    const Case cases[] = {
        {"ADDQ.B #1,D0", {0x5200}, 0x123456FF, 0, 0x8000, 0, 0x00, 0x12345600, 0, 0x8000, 0, 0x15, 4},
        {"SUBQ.B #1,D0", {0x5300}, 0x80, 0, 0x8000, 0, 0x00, 0x7F, 0, 0x8000, 0, 0x02, 4},
        {"SUBQ.L #1,D0", {0x5380}, 0, 0, 0x8000, 0, 0x00, 0xFFFFFFFF, 0, 0x8000, 0, 0x19, 8},
        {"ADDQ.W #8,D0", {0x5040}, 0x1234FFFC, 0, 0x8000, 0, 0x00, 0x12340004, 0, 0x8000, 0, 0x11, 4},
        {"SUBQ.W #8,D0", {0x5140}, 8, 0, 0x8000, 0, 0x1F, 0, 0, 0x8000, 0, 0x04, 4},
        {"ADDQ.W #8,A0", {0x5048}, 0, 0x0000FFFC, 0x8000, 0, 0x1F, 0, 0x00010004, 0x8000, 0, 0x1F, 8},
        {"SUBQ.W #1,A0", {0x5348}, 0, 0, 0x8000, 0, 0x00, 0, 0xFFFFFFFF, 0x8000, 0, 0x00, 8},
        {"ADDQ.L #1,A0", {0x5288}, 0, 0xFFFFFFFF, 0x8000, 0, 0x00, 0, 0, 0x8000, 0, 0x00, 8},
        {"ADDQ.L #1,(A0)",
         {0x5290},
         0,
         0x4000,
         0x8000,
         0x7FFFFFFF,
         0x00,
         0,
         0x4000,
         0x8000,
         0x80000000,
         0x0A,
         20},
        {"ADDQ.B #1,(A7)+", {0x521F}, 0, 0, 0x4000, 0xFF000000, 0x00, 0, 0, 0x4002, 0x00000000, 0x15, 12},
        {"ADDQ.B #1,(A0)+",
         {0x5218},
         0,
         0x4000,
         0x8000,
         0x01000000,
         0x00,
         0,
         0x4001,
         0x8000,
         0x02000000,
         0x00,
         12},
        {"SUBQ.W #2,-(A0)",
         {0x5560},
         0,
         0x4002,
         0x8000,
         0x00010000,
         0x00,
         0,
         0x4000,
         0x8000,
         0xFFFF0000,
         0x19,
         14},
        {"SUBQ.B #1,-(A7)", {0x5327}, 0, 0, 0x4002, 0x00000000, 0x00, 0, 0, 0x4000, 0xFF000000, 0x19, 14},
        {"ADDQ.L #3,(8,A0)",
         {0x56A8, 0x0008},
         0,
         0x3FF8,
         0x8000,
         0xFFFFFFFE,
         0x00,
         0,
         0x3FF8,
         0x8000,
         1,
         0x11,
         24},
        {"SUBQ.B #8,($4000).L",
         {0x5139, 0, 0x4000},
         0,
         0,
         0x8000,
         0x08000000,
         0x00,
         0,
         0,
         0x8000,
         0,
         0x04,
         20},
        {"ADDQ.W #1,($4002).W",
         {0x5278, 0x4002},
         0,
         0,
         0x8000,
         0x00007FFF,
         0x00,
         0,
         0,
         0x8000,
         0x00008000,
         0x0A,
         16},
    };
    for (const Case& c : cases) {
        FlatProgram p;
        p.Context.D[0] = c.D0;
        p.Context.A[0] = c.A0;
        p.Context.A[7] = c.A7;
        // Supervisor mode with mask 7, combined with the case's starting CCR.
        p.Context.Sr = 0x2700 | c.Ccr;
        p.SetLong(0x4000, c.MemoryLong);
        uint32_t a = 0x1000;
        for (uint16_t w : c.Code) p.SetWord(a, w), a += 2;
        p.Run(0);
        EXPECT_EQ(p.Context.D[0], c.WantD0) << c.Name;
        EXPECT_EQ(p.Context.A[0], c.WantA0) << c.Name;
        EXPECT_EQ(p.Context.A[7], c.WantA7) << c.Name;
        EXPECT_EQ(p.Long(0x4000), c.WantMemoryLong) << c.Name;
        EXPECT_EQ(p.Context.Sr & 0x1F, c.WantCcr) << c.Name;
        // The PC must end past all of the instruction's extension words.
        EXPECT_EQ(p.Context.Pc, a) << c.Name;
        EXPECT_EQ(p.Context.CycleTotal, c.Cycles) << c.Name;
    }
}

// --- Shift counts ----------------------------------------------------------------------------

TEST_F(ControlRun, ShiftCountsAtAndBeyondTheOperandSize) {
    struct Case {
        const char* Name;
        uint16_t Opcode;
        uint32_t D0, D1;
        uint16_t Ccr;
        uint32_t WantD0;
        uint16_t WantCcr;
        uint32_t Cycles;
    };
    // Register counts are taken modulo 64. For example, $103 becomes 3, so 0x80 >> 3 = 0x10 in 6 +
    // 2×3 = 12 cycles. Long shifts cost 8 + 2n: 32 gives 72. An immediate count field of 0 means
    // 8, so LSL.B #8 clears 0x81 with bit 0 last out, setting X, Z and C.
    const Case cases[] = {
        {"LSL.B #8,D0", 0xE108, 0x12345681, 0, 0x00, 0x12345600, 0x15, 22},
        {"LSR.L D1,D0 by 32", 0xE2A8, 0x80000000, 32, 0x00, 0, 0x15, 72},
        {"LSR.L D1,D0 by 33", 0xE2A8, 0x80000000, 33, 0x00, 0, 0x04, 74},
        {"ASR.L D1,D0 by 40", 0xE2A0, 0x80000000, 40, 0x00, 0xFFFFFFFF, 0x19, 88},
        {"LSL.L D1,D0 by 63", 0xE3A8, 0xFFFFFFFF, 63, 0x00, 0, 0x04, 134},
        {"ASL.B D1,D0 by 9", 0xE320, 0x01, 9, 0x00, 0, 0x06, 24},
        {"ASL.L D1,D0 by 40", 0xE3A0, 0x80000000, 40, 0x00, 0, 0x06, 88},
        {"ASL.L D1,D0 by 40 of 0", 0xE3A0, 0, 40, 0x00, 0, 0x04, 88},
        {"ROXL.W D1,D0 by 64 (0)", 0xE370, 0x8000, 64, 0x10, 0x8000, 0x19, 6},
        {"LSL.L D1,D0 by 0", 0xE3A8, 0x80000000, 0, 0x13, 0x80000000, 0x18, 8},
        {"ROXR.B D1,D0 by 63", 0xE230, 0, 63, 0x10, 0, 0x15, 132},
        {"ROXL.L D1,D0 by 63", 0xE3B0, 0x12345678, 63, 0x10, 0x22468ACF, 0x00, 134},
        {"ROR.L D1,D0 by 32", 0xE2B8, 0x80000001, 32, 0x00, 0x80000001, 0x09, 72},
        {"LSR.B D1,D0 by $103", 0xE228, 0x80, 0x103, 0x00, 0x10, 0x00, 12},
        {"LSL.W D0,D0", 0xE168, 3, 0, 0x00, 0x18, 0x00, 12},
    };
    for (const Case& c : cases) {
        FlatProgram p;
        p.Context.D[0] = c.D0;
        p.Context.D[1] = c.D1;
        p.Context.Sr = 0x2700 | c.Ccr;
        p.SetWord(0x1000, c.Opcode);
        p.Run(0);
        EXPECT_EQ(p.Context.D[0], c.WantD0) << c.Name;
        EXPECT_EQ(p.Context.Sr & 0x1F, c.WantCcr) << c.Name;
        EXPECT_EQ(p.Context.CycleTotal, c.Cycles) << c.Name;
    }
}

// --- Memory accesses -----------------------------------------------------------------------------

// A device region at 0x4000-0x40FF that records every access.
std::string Accesses;
// Logs each read as rb or rw, chosen by the region's Memory field, followed by the offset from
// 0x4000. The int32_t cast makes addresses below the region print as negative offsets. Every read
// returns 0x8001.
uint32_t DeviceRead(uint32_t address, const MemoryRegion* region) {
    Accesses += (region->Memory == 1 ? "rb" : "rw") + std::to_string(int32_t(address - 0x4000)) + " ";
    return 0x8001;
}
void DeviceWrite(uint32_t address, uint32_t, const MemoryRegion* region) {
    Accesses += (region->Memory == 1 ? "wb" : "ww") + std::to_string(int32_t(address - 0x4000)) + " ";
}

TEST_F(ControlRun, ReadModifyWriteAndWriteOnlyAccesses) {
    struct Case {
        const char* Name;
        std::vector<uint16_t> Code;
        const char* Want;
    };
    const Case cases[] = {
        {"CLR.W (A0)", {0x4250}, "ww0 "},
        {"CLR.L (A0)", {0x4290}, "ww0 ww2 "},
        {"NOT.L (A0)", {0x4690}, "rw0 rw2 ww0 ww2 "},
        {"NEGX.B (A0)", {0x4010}, "rb0 wb0 "},
        {"TAS (A0)", {0x4AD0}, "rb0 wb0 "},
        {"NBCD (A0)", {0x4810}, "rb0 wb0 "},
        {"TST.L (A0)", {0x4A90}, "rw0 rw2 "},
        {"ST (A0)", {0x50D0}, "wb0 "},
        {"SF (A0)+", {0x51D8}, "wb0 "},
        {"MOVE SR,(A0)", {0x40D0}, "ww0 "},
        {"ADDQ.L #1,(A0)", {0x5290}, "rw0 rw2 ww0 ww2 "},
        {"LSR.W (A0)", {0xE2D0}, "rw0 ww0 "},
        {"MOVEM.W (A0),D0-D1", {0x4C90, 0x0003}, "rw0 rw2 "},
        {"MOVEM.L D0/A1,(A0)", {0x48D0, 0x0201}, "ww0 ww2 ww4 ww6 "},
        {"MOVEM.L D0,-(A0)", {0x48E0, 0x8000}, "ww-4 ww-2 "},
        {"MOVEM.W (A0),<none>", {0x4C90, 0x0000}, ""},
    };
    for (const Case& c : cases) {
        FlatProgram p;
        // Each map places the device region ahead of the two SupervisorData entries. The
        // word-write region starts lower, at 0x3FF0, so predecrement writes below 0x4000 are still
        // logged.
        MemoryRegion readByte[3] = {{0x4000, 0x40FF, reinterpret_cast<void*>(&DeviceRead), 1},
                                    p.SupervisorData[0],
                                    p.SupervisorData[1]};
        MemoryRegion readWord[3] = {{0x4000, 0x40FF, reinterpret_cast<void*>(&DeviceRead), 2},
                                    p.SupervisorData[0],
                                    p.SupervisorData[1]};
        MemoryRegion writeByte[3] = {{0x4000, 0x40FF, reinterpret_cast<void*>(&DeviceWrite), 1},
                                     p.SupervisorData[0],
                                     p.SupervisorData[1]};
        MemoryRegion writeWord[3] = {{0x3FF0, 0x40FF, reinterpret_cast<void*>(&DeviceWrite), 2},
                                     p.SupervisorData[0],
                                     p.SupervisorData[1]};
        // Both the supervisor and current maps are replaced, so every data access in supervisor
        // mode goes through these tables.
        p.Context.SupervisorMaps =
            p.Context.CurrentMaps = {p.Fetch, readByte, readWord, writeByte, writeWord};
        p.Context.A[0] = 0x4000;
        uint32_t a = 0x1000;
        for (uint16_t w : c.Code) p.SetWord(a, w), a += 2;
        // Long accesses are expected to appear as two word accesses. Write-only instructions such
        // as CLR and Scc must show no read.
        Accesses.clear();
        p.Run(0);
        EXPECT_EQ(Accesses, c.Want) << c.Name;
    }
}

} // namespace
