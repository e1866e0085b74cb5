// The core frame: memory maps, the run loop and its budget, exceptions, interrupts, trace
// and reset.
#include "core.h"
#include "FlatProgram.h"
#include "TestMachine.h"

#include <gtest/gtest.h>

#include <bit>
#include <thread>

namespace {

// Builds a MOVEQ word with the register in bits 9-11 and the value masked to its low byte. For
// example, Moveq(1, 6) = 0x7000 | 0x0200 | 0x06 = 0x7206, and a value of -1 becomes 0xFF.
constexpr uint16_t Moveq(int reg, int value) {
    return uint16_t(0x7000 | reg << 9 | (value & 0xFF));
}
// The low byte 0xFE is an 8-bit displacement of -2 from the word after the opcode, so the branch
// lands on itself and repeats until the budget is spent.
constexpr uint16_t BraSelf = 0x60FE;
// EveryOpcodeHasAHandler requires this word to map to CpuIllegalInstruction, so running it raises
// the exception whose vector the tests store at 0x10.
constexpr uint16_t Illegal = 0x4AFC;

// --- Memory maps ---

class CpuMemory : public ::testing::Test {
  protected:
    // The memory calls below take no context, so each test first installs the machine's current
    // maps through CpuSetCurrentMaps.
    void SetUp() override { CpuSetCurrentMaps(m.ctx.CurrentMaps); }
    TestMachine m;
};

// Writing 0x12 at byte 1 and 0x34 at byte 0 must leave host word 0x3412. The even byte address is
// the high half of the host word, and a long keeps its high word at the lower address.
TEST_F(CpuMemory, BytesLiveAtFlippedOffsetsOfHostWords) {
    CpuWriteByte(1, 0x12);
    CpuWriteByte(0, 0x34);
    EXPECT_EQ(m.ram[0], 0x3412);
    EXPECT_EQ(CpuReadWord(0), 0x3412u);
    m.Long(0x100, 0x11223344);
    EXPECT_EQ(CpuReadLong(0x100), 0x11223344u);
    CpuWriteLong(0x200, 0xCAFEBABE);
    EXPECT_EQ(m.WordAt(0x200), 0xCAFE);
    EXPECT_EQ(m.WordAt(0x202), 0xBABE);
}

// The device answers 0x1234 to word reads. The handler sees 0x12FF0010 with its top byte dropped,
// an odd byte read gets the low half (0x34), and a long becomes two word accesses at +0 and +2,
// high word first, for reads and writes alike.
TEST_F(CpuMemory, HandlersSeeTwentyFourBitAddressesAndLowBitsOnly) {
    EXPECT_EQ(CpuReadWord(0x12FF0010), 0x1234u);
    EXPECT_EQ(CpuReadByte(0xFF0011), 0x34u);
    ASSERT_EQ(m.accesses.size(), 2u);
    EXPECT_EQ(m.accesses[0].address, 0xFF0010u);

    m.accesses.clear();
    EXPECT_EQ(CpuReadLong(0xFF0020), 0x12341234u);
    ASSERT_EQ(m.accesses.size(), 2u);
    EXPECT_EQ(m.accesses[0].address, 0xFF0020u);
    EXPECT_EQ(m.accesses[1].address, 0xFF0022u);

    m.accesses.clear();
    CpuWriteLong(0xFF0040, 0xAABBCCDD);
    ASSERT_EQ(m.accesses.size(), 2u);
    EXPECT_EQ(m.accesses[0].data, 0xAABBu);
    EXPECT_EQ(m.accesses[1].address, 0xFF0042u);
    EXPECT_EQ(m.accesses[1].data, 0xCCDDu);
}

TEST_F(CpuMemory, LongsAtRegionEdges) {
    // Each long here straddles a region edge: RAM ends at 0xFFFF and the device block begins at
    // 0xFF0000, so 0xFEFFFE has only its low half in the device block.
    m.Word(0xFFFE, 0x5566);
    // High word from the region, low word from whatever serves the next address: nothing.
    EXPECT_EQ(CpuReadLong(0xFFFE), 0x5566FFFFu);
    // An unmapped long stays all ones even when its low half is mapped.
    EXPECT_EQ(CpuReadLong(0xFEFFFE), 0xFFFFFFFFu);
    // A long read whose high half is unmapped must not call the device handler at all, not even
    // for the mapped low half.
    EXPECT_TRUE(m.accesses.empty());
    // An unmapped long write still delivers its low word.
    CpuWriteLong(0xFEFFFE, 0x11112222);
    ASSERT_EQ(m.accesses.size(), 1u);
    EXPECT_EQ(m.accesses[0].address, 0xFF0000u);
    EXPECT_EQ(m.accesses[0].data, 0x2222u);
    // Unmapped reads give all ones; the address wraps within 24 bits.
    EXPECT_EQ(CpuReadByte(0x800000), 0xFFu);
    EXPECT_EQ(CpuReadWord(0x800000), 0xFFFFu);
    // The low word of a long at 0xFFFFFE lies at 0x1000000, which wraps to address 0, so RAM word
    // 0 takes 0x8888.
    CpuWriteLong(0xFFFFFE, 0x77778888);
    EXPECT_EQ(m.WordAt(0), 0x8888);
}

// Region lookup takes the first entry whose range holds the address. 0x12 falls in a's 0x10-0x1F,
// while 0x02 falls outside it and reaches b. The MapEnd entry ends the list.
TEST_F(CpuMemory, FirstListedRegionServesAnOverlap) {
    std::vector<uint16_t> a(8, 0xAAAA), b(8, 0xBBBB);
    MemoryRegion map[] = {{0x10, 0x1F, nullptr, reinterpret_cast<uintptr_t>(a.data())},
                          {0x00, 0x2F, nullptr, reinterpret_cast<uintptr_t>(b.data())},
                          {MapEnd, MapEnd, nullptr, 0}};
    MapSet maps = m.ctx.CurrentMaps;
    // Only the read lists change; writes and fetches keep the machine's maps.
    maps.ReadWord = maps.ReadByte = map;
    CpuSetCurrentMaps(maps);
    EXPECT_EQ(CpuReadWord(0x12), 0xAAAAu);
    EXPECT_EQ(CpuReadWord(0x02), 0xBBBBu);
}

TEST_F(CpuMemory, AccessesAtTheEndOfAnOddSizedRegionStayInside) {
    // Six host bytes hold 0x101-0x105; nothing may touch a seventh.
    auto bytes = std::make_unique<uint8_t[]>(6);
    for (int i = 0; i < 6; ++i) bytes[i] = uint8_t(0x10 + i);
    MemoryRegion map[] = {{0x100, 0x105, nullptr, reinterpret_cast<uintptr_t>(bytes.get())},
                          {MapEnd, MapEnd, nullptr, 0}};
    // Keeps the machine's fetch regions and sends every read and write list to the single six-byte
    // region.
    const MapSet maps{m.fetch, map, map, map, map};
    CpuSetCurrentMaps(maps);
    // Each access here touches 0x105, the region's last address, so part of it falls outside. The
    // outside part must read as 0xFF and be dropped on write, while bytes[5] still takes the byte
    // inside.
    EXPECT_EQ(CpuReadWord(0x105), 0xFF15u);
    // A long's high half must match a plain word read at the same address.
    EXPECT_EQ(CpuReadLong(0x103) >> 16, CpuReadWord(0x103));
    CpuWriteLong(0x104, 0x01020304);
    CpuWriteWord(0x105, 0xEEEE);
    EXPECT_EQ(bytes[5], 0xEE);
    EXPECT_EQ(CpuReadLong(0x105), 0xFFEEFFFFu);
}

// CpuPeekWord needs a context given to CpuSetContext. It sees 24-bit addresses, so 0x01000400
// reads the same word as 0x400, and it returns -1 where no fetch region holds the address.
TEST_F(CpuMemory, PeekWordReadsTheSupervisorFetchMap) {
    m.Word(0x400, 0x4E75);
    CpuSetContext(&m.ctx);
    EXPECT_EQ(CpuPeekWord(0x400), 0x4E75);
    EXPECT_EQ(CpuPeekWord(0x01000400), 0x4E75);
    EXPECT_EQ(CpuPeekWord(0x20000), -1);
}

// --- The run loop ---

TEST(CpuRun, ZeroBudgetRunsExactlyOneInstruction) {
    TestMachine m;
    m.Code(0x1000, {Moveq(0, 5), Moveq(1, 6)});
    // The budget is tested after each instruction, not before, so a budget of 0 still runs the
    // first MOVEQ (4 cycles) and stops before the second.
    EXPECT_EQ(m.Run(0), CpuRunNormal);
    EXPECT_EQ(m.ctx.D[0], 5u);
    EXPECT_EQ(m.ctx.D[1], 0u);
    EXPECT_EQ(m.ctx.Pc, 0x1002u);
    EXPECT_EQ(m.ctx.CycleTotal, 4u);
}

TEST(CpuRun, OverrunIsCounted) {
    TestMachine m;
    m.Code(0x1000, {0x6100, 0x0100}); // BSR.W: 18 cycles
    // BSR.W costs 18 against a budget of 1: it completes, its whole cost counts, and PC lands at
    // 0x1002 + 0x100 = 0x1102.
    EXPECT_EQ(m.Run(1), CpuRunNormal);
    EXPECT_EQ(m.ctx.CycleTotal, 18u);
    EXPECT_EQ(m.ctx.Pc, 0x1102u);
}

TEST(CpuRun, BranchToItselfSpendsTheBudget) {
    TestMachine m;
    m.Code(0x1000, {BraSelf});
    // After nine 10-cycle branches the total is 90, still under 95, so a tenth runs and the run
    // ends at 100.
    EXPECT_EQ(m.Run(95), CpuRunNormal);
    EXPECT_EQ(m.ctx.CycleTotal, 100u);
    EXPECT_EQ(m.ctx.Pc, 0x1000u);
}

TEST(CpuRun, LeavingEveryFetchRegionEndsTheRunEarly) {
    TestMachine m;
    // MOVEQ (4) plus BRA.W (10) make the 14 cycles. The target is 0x1004 plus sign-extended
    // 0xE000, which gives 0xFFFFF004.
    m.Code(0x1000, {Moveq(0, 1), 0x6000, 0xE000}); // BRA.W to 0xFFFFF004: nothing holds 0xFFF004
    EXPECT_EQ(m.Run(1000), CpuRunNormal);
    EXPECT_EQ(m.ctx.CycleTotal, 14u);
    EXPECT_EQ(m.ctx.Pc, 0xFFFFF004u);
    // The first run stops at the unreachable target with a normal result. Only the next run
    // reports CpuRunFetchFailed, and it executes nothing and adds no cycles.
    EXPECT_EQ(m.Run(1000), CpuRunFetchFailed);
    EXPECT_EQ(m.ctx.CycleTotal, 14u);
    EXPECT_EQ(m.ctx.Pc, 0xFFFFF004u);
}

TEST(CpuRun, RunningOffTheRegionEndIsAFetchFailure) {
    TestMachine m;
    m.ctx.Pc = 0xFFFE;
    m.Code(0xFFFE, {Moveq(3, 9)});
    // The MOVEQ in the last word runs, then PC 0x10000 leaves the region, so the run ends after 4
    // of its 1000 cycles.
    EXPECT_EQ(m.Run(1000), CpuRunNormal);
    EXPECT_EQ(m.ctx.D[3], 9u);
    EXPECT_EQ(m.ctx.Pc, 0x10000u);
    EXPECT_EQ(m.ctx.CycleTotal, 4u);
}

// Long runs of straight-line code, and of branches forward, up to the last word of the region: each
// instruction runs once with its own cost, the run ends there as after any fetch failure, and a
// budget that runs out first stops it at the same instruction whatever the distance to the end.
TEST(CpuRun, CodeRunsUpToTheRegionEndWithEveryCycleCounted) {
    // One layout per case: the group is repeated count times so that the last copy ends at the
    // region end, each copy costing cycles.
    struct Case {
        const char* what;
        std::vector<uint16_t> group; // repeated so that the last one ends at the region end
        uint32_t count, cycles;      // groups placed, cycles each
        int32_t budget;
        uint32_t executed; // groups run before the budget or the region ends
    };
    const Case cases[] = {
        {"NOP", {0x4E71}, 28000, 4, 1000000, 28000},
        {"NOP, budget spent on the way", {0x4E71}, 28000, 4, 60000, 15000},
        {"MOVE.L #imm,abs.L (10 bytes)", {0x23FC, 0x1234, 0x5678, 0x0000, 0x0100}, 5000, 28, 1000000, 5000},
        {"BRA.S over one word", {0x6002, 0x4AFC}, 14000, 10, 1000000, 14000},
        {"ADDQ.W #1,D0 and BRA.W to the next", {0x5240, 0x6000, 0x0002}, 9000, 4 + 10, 1000000, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        // In the NOP cases, 28000 one-word groups take 56000 bytes, so start = RamSize - 56000 and
        // the last NOP occupies the region's last word.
        const uint32_t length = uint32_t(c.group.size()) * 2;
        const uint32_t start = TestMachine::RamSize - c.count * length;
        for (uint32_t i = 0; i < c.count; ++i)
            for (size_t w = 0; w < c.group.size(); ++w)
                m.Word(start + i * length + uint32_t(w) * 2, c.group[w]);
        m.ctx.Pc = start;
        EXPECT_EQ(m.Run(c.budget), CpuRunNormal);
        // The second NOP case spends its 60000 budget on 60000 / 4 = 15000 NOPs, well short of the
        // end. MOVE.L costs 5000 × 28 = 140000 cycles, inside its budget.
        EXPECT_EQ(m.ctx.CycleTotal, c.executed * c.cycles);
        EXPECT_EQ(m.ctx.Pc, start + c.executed * length);
        // Only a run that reached the region end gets the fetch failure on the next call, and that
        // call adds no cycles.
        if (c.executed == c.count) {
            EXPECT_EQ(m.Run(1000), CpuRunFetchFailed);
            EXPECT_EQ(m.ctx.CycleTotal, c.executed * c.cycles);
        }
    }
}

TEST(CpuRun, ExtensionWordBeyondTheRegionEndsTheRunWithoutExecuting) {
    TestMachine m;
    m.ctx.Pc = 0xFFFE;
    // At 0xFFFE the BSR.W opcode is inside the region but its displacement word at 0x10000 is not.
    // Nothing executes: no push and no cycles, and only PC moves past the opcode.
    m.Code(0xFFFE, {0x6100}); // BSR.W whose displacement lies outside the region
    EXPECT_EQ(m.Run(1000), CpuRunNormal);
    EXPECT_EQ(m.ctx.A[7], 0x8000u); // nothing pushed
    EXPECT_EQ(m.ctx.Pc, 0x10000u);
    EXPECT_EQ(m.ctx.CycleTotal, 0u);
    EXPECT_EQ(m.Run(1000), CpuRunFetchFailed);
}

TEST(CpuRun, StoppedAndHaltedStates) {
    TestMachine m;
    m.Code(0x1000, {Moveq(0, 1)});
    // Bit 0 of InterruptState[0] marks the stopped state (RunToStop below waits on it). A stopped
    // run burns the whole budget and executes nothing.
    m.ctx.InterruptState[0] = 1;
    EXPECT_EQ(m.Run(500), CpuRunNormal);
    EXPECT_EQ(m.ctx.CycleTotal, 500u);
    EXPECT_EQ(m.ctx.D[0], 0u);
    m.ctx.Pc = 0x1001;
    // With an odd PC the run reports CpuRunHalted and adds no cycles, although the stop bit is
    // still set.
    EXPECT_EQ(m.Run(500), CpuRunHalted);
    EXPECT_EQ(m.ctx.CycleTotal, 500u);
}

TEST(CpuRun, TraceTakesOneInstructionThenTheRestOfTheBudget) {
    TestMachine m;
    // 0xA700 sets trace (0x8000), supervisor and mask 7. The trace vector at 0x24 sends the trace
    // to 0x2000.
    m.ctx.Sr = 0xA700;
    m.Long(0x24, 0x2000);
    m.Code(0x1000, {Moveq(0, 1)});
    m.Code(0x2000, {Moveq(1, 2), BraSelf});
    EXPECT_EQ(m.Run(100), CpuRunNormal);
    EXPECT_EQ(m.ctx.D[0], 1u);
    EXPECT_EQ(m.ctx.D[1], 2u);
    EXPECT_EQ(m.ctx.A[7], 0x7FFAu);
    EXPECT_EQ(m.WordAt(0x7FFA), 0xA700);
    EXPECT_EQ(m.LongAt(0x7FFC), 0x1002u);
    EXPECT_EQ(m.ctx.Sr & 0x8000, 0);
    // The total is 4 for the MOVEQ, 34 for the trace exception and 4 for the handler's MOVEQ. Then
    // six 10-cycle self-branches take it from 42 to 102, the first total not below 100. The
    // handler runs with T clear, so no second trace follows.
    EXPECT_EQ(m.ctx.CycleTotal, 4u + 34 + 4 + 60);
}

TEST(CpuRun, EndSliceFromAHandlerCompletesTheInstruction) {
    TestMachine m;
    // A7 points into the device block, so BSR's push reaches the handler, which ends the slice on
    // each of the two word writes.
    m.ctx.A[7] = 0xFF0080;
    m.Code(0x1000, {0x6100, 0x0100, Moveq(0, 1)});
    m.onDeviceAccess = [] { CpuEndSlice(); };
    EXPECT_EQ(m.Run(1000), CpuRunNormal);
    EXPECT_EQ(m.accesses.size(), 2u); // both halves of the pushed long
    // The BSR still finishes both halves and its branch, and the run ends right after it at 18 of
    // 1000 cycles.
    EXPECT_EQ(m.ctx.CycleTotal, 18u);
    EXPECT_EQ(m.ctx.Pc, 0x1102u);
}

TEST(CpuRun, CycleCountsFromInsideAHandler) {
    TestMachine m;
    m.ctx.A[7] = 0xFF0080;
    // Two MOVEQs (8 cycles) precede the BSR whose push reaches the device. BSR.W +2 from 0x1006
    // lands on BraSelf at 0x1008.
    m.Code(0x1000, {Moveq(0, 1), Moveq(1, 1), 0x6100, 0x0002, BraSelf});
    std::vector<uint32_t> seen;
    m.onDeviceAccess = [&] {
        // Only the first access records. CpuCycleTotal reads 8 because the BSR's own cost is not
        // yet added, and CpuTakeCycleTotal returns that 8 and zeroes the count.
        if (seen.empty()) seen.push_back(CpuCycleTotal()), seen.push_back(CpuTakeCycleTotal());
    };
    EXPECT_EQ(m.Run(100), CpuRunNormal);
    EXPECT_EQ(seen, (std::vector<uint32_t>{8, 8}));
    // The run spends 8 + 18 + eight 10-cycle branches = 106 and stops on that true total. The
    // recorded total is 98 because the handler took 8.
    EXPECT_EQ(m.ctx.CycleTotal, 106u - 8);

    CpuSetContext(&m.ctx);
    // With the context set, CpuTakeCycleTotal returns the stored 98 and leaves 0.
    EXPECT_EQ(CpuTakeCycleTotal(), 98u);
    EXPECT_EQ(CpuCycleTotal(), 0u);
}

TEST(CpuRun, ConditionCodesArePackedAtTheEnd) {
    TestMachine m;
    // Sr starts with every condition code set; it shows the MOVEQ's flags once the run has ended.
    m.ctx.Sr = 0x271F;
    m.Code(0x1000, {Moveq(0, 0)});
    m.Run(0);
    EXPECT_EQ(m.ctx.Sr, 0x2714); // X kept, Z set, N V C clear
}

TEST(CpuRun, EveryOpcodeHasAHandler) {
    TestMachine m;
    // Scans all 65536 entries. Lines A and F must go wholly to their trap handlers, and 0x7100, a
    // MOVEQ word with bit 8 set, must go to the illegal handler.
    for (uint32_t op = 0; op < 0x10000; ++op) ASSERT_NE(OpcodeHandlerTable[op], nullptr) << op;
    for (uint32_t op = 0xA000; op <= 0xAFFF; ++op) ASSERT_EQ(OpcodeHandlerTable[op], &CpuLineA);
    for (uint32_t op = 0xF000; op <= 0xFFFF; ++op) ASSERT_EQ(OpcodeHandlerTable[op], &CpuLineF);
    EXPECT_EQ(OpcodeHandlerTable[0x7100], &CpuIllegalInstruction);
    EXPECT_EQ(OpcodeHandlerTable[0x4AFC], &CpuIllegalInstruction);
    EXPECT_EQ(OpcodeDoubleDefinitions(), 0);
}

// --- Exceptions, interrupts, reset ---

TEST(CpuException, IllegalInstructionInSupervisorAndUserMode) {
    // Here a7 is the active stack pointer and otherSp the inactive one. The supervisor stack is
    // 0x8000 in both cases: active in the first, parked in OtherSp in the second.
    struct Case {
        uint16_t sr;
        uint32_t a7, otherSp;
    } cases[] = {{0x2700, 0x8000, 0x6000}, {0x0000, 0x6000, 0x8000}};
    for (const Case& c : cases) {
        TestMachine m;
        m.ctx.Sr = c.sr;
        m.ctx.A[7] = c.a7;
        m.ctx.OtherSp = c.otherSp;
        m.Long(0x10, 0x3000);
        m.Code(0x1000, {Illegal});
        m.Code(0x3000, {BraSelf});
        EXPECT_EQ(m.Run(0), CpuRunNormal);
        // Either way the frame lands on the supervisor stack at 0x8000 - 6, and the user pointer
        // 0x6000 ends in OtherSp. The stacked PC is the illegal word's own address.
        EXPECT_EQ(m.ctx.A[7], 0x7FFAu);
        EXPECT_EQ(m.ctx.OtherSp, 0x6000u);
        EXPECT_EQ(m.WordAt(0x7FFA), c.sr);
        EXPECT_EQ(m.LongAt(0x7FFC), 0x1000u);
        EXPECT_EQ(m.ctx.Pc, 0x3000u);
        EXPECT_TRUE(m.ctx.Sr & 0x2000);
        EXPECT_EQ(m.ctx.CycleTotal, 34u);
    }
}

TEST(CpuException, ExceptionUnderTraceClearsTAndTakesNoTrace) {
    TestMachine m;
    m.ctx.Sr = 0xA700;
    m.Long(0x10, 0x3000);
    m.Long(0x24, 0x4000);
    m.Code(0x1000, {Illegal});
    m.Code(0x3000, {BraSelf});
    // The illegal instruction's 34 cycles are the whole cost. The trace vector at 0x24, pointing
    // to 0x4000, is never taken, and T is clear in the live SR while the stacked SR keeps it.
    m.Run(0);
    EXPECT_EQ(m.WordAt(0x7FFA), 0xA700);
    EXPECT_EQ(m.ctx.Sr & 0x8000, 0);
    EXPECT_EQ(m.ctx.Pc, 0x3000u);
    EXPECT_EQ(m.ctx.CycleTotal, 34u);
}

TEST(CpuException, HandlerThatCannotBeFetchedEndsTheRun) {
    TestMachine m;
    // The vector points to 0x500000, which no fetch region holds. The exception still completes
    // (34 cycles, PC at 0x500000), and the run ends there with a normal result.
    m.Long(0x10, 0x00500000);
    m.Code(0x1000, {Illegal, Moveq(0, 1)});
    EXPECT_EQ(m.Run(1000), CpuRunNormal);
    EXPECT_EQ(m.ctx.Pc, 0x500000u);
    EXPECT_EQ(m.ctx.CycleTotal, 34u);
}

TEST(CpuReset, LoadsStackAndPcFromTheVectors) {
    TestMachine m;
    m.Long(0, 0x100000);
    m.Long(4, 0x10000);
    m.ctx.D[3] = 7;
    // CpuReset works on the context handed over by CpuSetContext, and the test reads the outcome
    // back with CpuGetContext. The stack pointer comes from long 0, the PC from long 4, and D
    // registers and interrupt state are cleared.
    CpuSetContext(&m.ctx);
    EXPECT_EQ(CpuReset(), 0);
    CpuGetContext(&m.ctx);
    EXPECT_EQ(m.ctx.A[7], 0x100000u);
    EXPECT_EQ(m.ctx.Pc, 0x10000u);
    EXPECT_EQ(m.ctx.Sr, 0x2700);
    EXPECT_EQ(m.ctx.D[3], 0u);
    EXPECT_EQ(m.ctx.InterruptState[0], 0);
}

TEST(CpuReset, WithoutAUsableInitialPcTheProcessorHalts) {
    {
        TestMachine m;
        // With the fetch region starting at 0x100, reset returns 1, and with the odd initial PC
        // below it returns -1. In both cases the following runs report CpuRunHalted, and the
        // second block shows they spend no cycles.
        m.fetch[0].First = 0x100;
        CpuSetContext(&m.ctx);
        EXPECT_EQ(CpuReset(), 1);
        CpuGetContext(&m.ctx);
        EXPECT_EQ(m.Run(100), CpuRunHalted);
    }
    {
        TestMachine m;
        m.Long(0, 0x8000);
        m.Long(4, 0x1001);
        CpuSetContext(&m.ctx);
        EXPECT_EQ(CpuReset(), -1);
        CpuGetContext(&m.ctx);
        EXPECT_EQ(m.Run(100), CpuRunHalted);
        EXPECT_EQ(m.Run(100), CpuRunHalted);
        EXPECT_EQ(m.ctx.CycleTotal, 0u);
    }
}

TEST(CpuInterrupt, RequestArguments) {
    TestMachine m;
    CpuSetContext(&m.ctx);
    struct Case {
        int level, vector, result;
    } cases[] = {{0, -1, 2}, {8, -1, 2}, {3, 256, 2}, {3, -3, 2},
                 {3, 64, 0}, {3, 65, 1}, {2, -2, 0},  {4, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CpuRequestInterrupt(c.level, c.vector), c.result) << c.level << "," << c.vector;
    CpuGetContext(&m.ctx);
    // 0x1C has bits 2, 3 and 4 set, one bit per accepted pending level.
    EXPECT_EQ(m.ctx.InterruptState[0], 0x1C);
    EXPECT_EQ(m.ctx.InterruptState[3], 64);
    EXPECT_EQ(m.ctx.InterruptState[2], 24);
    EXPECT_EQ(m.ctx.InterruptState[4], 28);
}

TEST(CpuInterrupt, AutovectorAboveTheMaskIsTakenAtTheStartOfARun) {
    TestMachine m;
    m.ctx.Sr = 0x2200;
    // Vector 28 = 24 + 4 is level 4's autovector. Mask 2 lets the interrupt in before the
    // instruction at 0x1000, whose address is stacked. The cost is 44 for the interrupt plus the
    // handler's MOVEQ.
    m.Long(28 * 4, 0x3000);
    m.Code(0x3000, {Moveq(0, 1)});
    CpuSetContext(&m.ctx);
    CpuRequestInterrupt(4, -1);
    CpuGetContext(&m.ctx);
    m.Run(0);
    EXPECT_EQ(m.ctx.D[0], 1u);
    EXPECT_EQ((m.ctx.Sr >> 8) & 7, 4);
    EXPECT_EQ(m.WordAt(0x7FFA), 0x2200);
    EXPECT_EQ(m.LongAt(0x7FFC), 0x1000u);
    EXPECT_EQ(m.ctx.CycleTotal, 44u + 4);
}

TEST(CpuInterrupt, LevelSevenIgnoresTheMask) {
    TestMachine m;
    m.Long(31 * 4, 0x3000);
    m.Code(0x3000, {BraSelf});
    CpuSetContext(&m.ctx);
    // Level 6 stays pending under the mask while level 7 is taken for 44 cycles. CpuTakeInterrupts
    // works outside a run on the context given to CpuSetContext, and a second call finds nothing
    // it may take.
    CpuRequestInterrupt(6, -1);
    CpuRequestInterrupt(7, -1);
    CpuTakeInterrupts();
    CpuGetContext(&m.ctx);
    EXPECT_EQ(m.ctx.Pc, 0x3000u);
    EXPECT_EQ(m.ctx.CycleTotal, 44u);
    EXPECT_EQ(m.ctx.InterruptState[0], 0x40); // level 6 still pending
    CpuTakeInterrupts();
    CpuGetContext(&m.ctx);
    EXPECT_EQ(m.ctx.CycleTotal, 44u);
}

TEST(CpuInterrupt, ARequestAtOrBelowTheMaskReleasesStopWithoutBeingTaken) {
    TestMachine m;
    m.ctx.InterruptState[0] = 1;
    m.Code(0x1000, {Moveq(0, 1)});
    CpuSetContext(&m.ctx);
    // On a stopped processor, a level 3 request clears the stop bit so the MOVEQ runs, but the
    // interrupt is not taken: only bit 3 remains pending and nothing is pushed.
    CpuRequestInterrupt(3, -1);
    CpuGetContext(&m.ctx);
    m.Run(0);
    EXPECT_EQ(m.ctx.D[0], 1u);
    EXPECT_EQ(m.ctx.InterruptState[0], 0x08);
    EXPECT_EQ(m.ctx.A[7], 0x8000u);
}

TEST(CpuInterrupt, RequestFromAHandlerIsTakenAfterTheInstruction) {
    TestMachine m;
    m.ctx.Sr = 0x2000;
    m.ctx.A[7] = 0xFF0080;
    m.Long(29 * 4, 0x3000);
    m.Code(0x1000, {0x6100, 0x0100});       // BSR.W to 0x1102, pushing to the device
    m.Code(0x3000, {Moveq(7, 7), BraSelf}); // level 5 handler
    m.onDeviceAccess = [&] {
        // The request arrives during the first of BSR's two device writes; the interrupt waits
        // until the BSR has finished.
        if (m.accesses.size() == 1) CpuRequestInterrupt(5, -1);
    };
    EXPECT_EQ(m.Run(200), CpuRunNormal);
    // The frame's words reach the device in the order PC high, PC low, SR, so accesses 2-4 hold 0,
    // 0x1102 and 0x2000.
    EXPECT_EQ(m.accesses.size(), 2u + 3); // the long pushed by BSR, then the frame
    EXPECT_EQ(m.ctx.D[7], 7u);
    EXPECT_EQ((m.ctx.Sr >> 8) & 7, 5);
    EXPECT_EQ(m.accesses[2].data, 0u); // stacked PC: the BSR's target
    EXPECT_EQ(m.accesses[3].data, 0x1102u);
    EXPECT_EQ(m.accesses[4].data, 0x2000u); // stacked SR: the old mask
    // The run stops at the first instruction that brings the total to 200; with 10-cycle
    // self-branches that keeps the total under 210.
    EXPECT_GE(m.ctx.CycleTotal, 200u);
    EXPECT_LT(m.ctx.CycleTotal, 210u);
}

// --- Branches ---

TEST(CpuBranch, OddTargetsAndWordDisplacementZero) {
    TestMachine m;
    m.Code(0x1000, {0x6000, 0x0000});
    m.Run(0);
    // BRA.W with a zero displacement goes to the PC of the extension word, 0x1002, not past it.
    EXPECT_EQ(m.ctx.Pc, 0x1002u); // the extension word itself
    TestMachine n;
    n.ctx.Sr = 0x2704; // Z set: BEQ taken
    // Z is set, so BEQ is taken. Its 0xFF displacement is -1, which leaves PC at the odd address
    // 0x1001.
    n.Code(0x1000, {0x67FF});
    n.Run(0);
    EXPECT_EQ(n.ctx.Pc, 0x1001u);
}

TEST(CpuBranch, BsrInUserModePushesOnTheUserStack) {
    TestMachine m;
    m.ctx.Sr = 0x0000;
    m.ctx.A[7] = 0x6000;
    m.ctx.OtherSp = 0x8000;
    m.Code(0x1000, {0x6100, 0x0010});
    m.Run(0);
    // In user mode A7 is the user stack, so the return address 0x1004 goes to 0x6000 - 4. The
    // target is 0x1002 + 0x10 = 0x1012, and the supervisor pointer in OtherSp is untouched.
    EXPECT_EQ(m.ctx.A[7], 0x5FFCu);
    EXPECT_EQ(m.LongAt(0x5FFC), 0x1004u);
    EXPECT_EQ(m.ctx.Pc, 0x1012u);
    EXPECT_EQ(m.ctx.OtherSp, 0x8000u);
}

// --- Threads ---

// Each thread runs its machines on a core of its own: machines on different threads run side by
// side, in short slices as a replay's ticks are, and each ends exactly as it does alone.
TEST(CpuThreads, MachinesRunSideBySideOnThreadsOfTheirOwn) {
    // d0 = rol(d0 + d1, 1) through memory, a trap whose handler counts in d2, d1 counting down;
    // then STOP.
    struct Program : FlatProgram {
        Program(uint32_t seed, uint32_t count) {
            Place(0x1000, {0x41F8, 0x2000,                                 // lea $2000.w,a0
                           0xD081, 0xE398, 0x2080, 0x2010, 0x4E40, 0x5381, // add rol move move trap subq
                           0x66F2,                                         // bne the add
                           0x4E72, 0x2700});                               // stop #$2700
            Place(0x1100, {0x5282, 0x4E73});                               // addq.l #1,d2; rte
            // Vector 32 serves the TRAP #0 word 0x4E40 in the loop. The seed and count go in D0
            // and D1, where the loop reads them.
            SetVector(32, 0x1100);
            Context.D[0] = seed;
            Context.D[1] = count;
        }
        // Runs 700-cycle slices until the stopped bit appears. On the first abnormal result the
        // ASSERT returns from this function.
        void RunToStop() {
            while (!(Context.InterruptState[0] & 1)) ASSERT_EQ(Run(700), CpuRunNormal);
        }
    };
    const auto expected = [](uint32_t seed, uint32_t count) {
        // Mirrors the loop: n takes D1's values from count down to 1, and each is added before the
        // rotate.
        for (uint32_t n = count; n != 0; --n) seed = std::rotl(seed + n, 1);
        return seed;
    };
    constexpr int Threads = 4;
    constexpr uint32_t Count = 3000;
    // Three slots per thread, indexed t * 3 + round. Each slot has one writer and is read only
    // after join.
    std::vector<std::array<uint32_t, 3>> ended(Threads * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t, &ended] {
            for (int round = 0; round < 3; ++round) {
                // Seed and count differ by thread and round, so a mix-up between machines would
                // show in the results.
                Program p(0x1234567u * uint32_t(t + 1) + uint32_t(round), Count + uint32_t(t));
                p.RunToStop();
                ended[size_t(t * 3 + round)] = {p.Context.D[0], p.Context.D[2], p.Long(0x2000)};
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t)
        for (int round = 0; round < 3; ++round) {
            const uint32_t d0 = expected(0x1234567u * uint32_t(t + 1) + uint32_t(round), Count + uint32_t(t));
            const auto& got = ended[size_t(t * 3 + round)];
            EXPECT_EQ(got[0], d0) << "thread " << t << " round " << round;
            // D2 counts one trap per pass, so it must equal the count.
            EXPECT_EQ(got[1], Count + uint32_t(t)) << "traps taken, thread " << t;
            // The long at 0x2000 must hold the final d0.
            EXPECT_EQ(got[2], d0) << "memory, thread " << t;
        }
    // The thread that made the table runs on with its own core.
    Program here(7, 10);
    here.RunToStop();
    EXPECT_EQ(here.Context.D[0], expected(7, 10));
}

} // namespace
