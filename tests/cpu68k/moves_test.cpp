// The immediate, bit, MOVEP and MOVE families: the opcode table they build, and what the
// single-instruction vectors cannot show (instructions without vector files, the costs this core
// fixes, accesses as region handlers see them, separate fetch and data maps, region bounds).
#include "TestMachine.h"
#include "core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// --- Opcode table census -------------------------------------------------------------------

struct CensusRow {
    const char* Name;
    // Contains selects the opcode words the row covers.
    std::function<bool(uint32_t)> Contains;
    // Valid and Illegal count the row's words that map to some other handler or to
    // CpuIllegalInstruction. Handlers counts the distinct handlers among the valid words.
    int Valid, Illegal, Handlers;
};

// The top four bits of an opcode word, for example Line(0x2E7C) = 2.
uint32_t Line(uint32_t w) {
    return w >> 12;
}
// The 3-bit field at the given shift. For example, Field(0x0800, 9) = 4, which is how the first
// row leaves out the 0x08xx block.
uint32_t Field(uint32_t w, int shift) {
    return (w >> shift) & 7;
}

// Handlers: the immediate operations have one per data register destination; every move word has
// its own (source and destination register fixed in the handler).
TEST(MoveFamiliesTable, CensusMatchesTheDecodingRules) {
    // Rebuilds OpcodeHandlerTable so the counts do not depend on other tests, and expects
    // OpcodeDoubleDefinitions to report 0.
    CpuBuildTable();
    EXPECT_EQ(OpcodeDoubleDefinitions(), 0);
    const CensusRow rows[] = {
        {"immediate blocks (bit 8 clear, not 0x08xx)",
         [](uint32_t w) { return Line(w) == 0 && !(w & 0x100) && Field(w, 9) != 4; }, 906, 886, 276},
        {"static bit block 0x0800-0x08FF", [](uint32_t w) { return (w & 0xFF00) == 0x0800; }, 202, 54, 34},
        {"dynamic bit instructions",
         [](uint32_t w) { return Line(w) == 0 && (w & 0x100) && Field(w, 3) != 1; }, 1624, 168, 280},
        {"MOVEP", [](uint32_t w) { return Line(w) == 0 && (w & 0x100) && Field(w, 3) == 1; }, 256, 0, 32},
        {"line 1 (MOVE.B)", [](uint32_t w) { return Line(w) == 1; }, 2650, 1446, 2650},
        {"0x2000-0x2DFF (MOVE.L, MOVEA.L)", [](uint32_t w) { return w >= 0x2000 && w <= 0x2DFF; }, 3111, 473,
         3111},
        {"0x2E00-0x2FFF (MOVE.L, MOVEA.L register 7)", [](uint32_t w) { return w >= 0x2E00 && w <= 0x2FFF; },
         427, 85, 427},
        {"line 3 (MOVE.W, MOVEA.W)", [](uint32_t w) { return Line(w) == 3; }, 3538, 558, 3538},
        {"line 3 to Dn and An", [](uint32_t w) { return Line(w) == 3 && Field(w, 6) <= 1; }, 976, 48, 976},
        {"line 3 to (An), (An)+, -(An)",
         [](uint32_t w) { return Line(w) == 3 && Field(w, 6) >= 2 && Field(w, 6) <= 4; }, 1464, 72, 1464},
        {"line 3 to d16(An), d8(An,Xn), abs", [](uint32_t w) { return Line(w) == 3 && Field(w, 6) >= 5; },
         1098, 438, 1098},
    };
    for (const CensusRow& row : rows) {
        SCOPED_TRACE(row.Name);
        int valid = 0, illegal = 0;
        // A set of function pointers counts each distinct handler once.
        std::set<OpcodeHandler> handlers;
        for (uint32_t w = 0; w < 0x10000; ++w) {
            if (!row.Contains(w)) continue;
            if (OpcodeHandlerTable[w] == &CpuIllegalInstruction) {
                ++illegal;
            } else {
                ++valid;
                handlers.insert(OpcodeHandlerTable[w]);
            }
        }
        EXPECT_EQ(valid, row.Valid);
        EXPECT_EQ(illegal, row.Illegal);
        EXPECT_EQ(int(handlers.size()), row.Handlers);
    }
}

TEST(MoveFamiliesTable, NamedWordsAreIllegalOrServed) {
    CpuBuildTable();
    // Every word in this list must be illegal, and every word in the second list must be served.
    // std::hex prints a failing word in hex.
    for (uint32_t w : {0x0C3Au, 0x043Cu, 0x047Cu, 0x00BCu, 0x0CBCu, 0x00C0u, 0x0E00u, 0x0EFFu, 0x083Cu,
                       0x087Au, 0x017Au, 0x013Du, 0x1040u, 0x1008u, 0x15C0u, 0x103Du, 0x203Du, 0x203Fu,
                       0x25C0u, 0x25FFu, 0x2E3Du, 0x2FBFu, 0x2FC0u, 0x303Du, 0x35C0u, 0x3FFFu, 0x317Du})
        EXPECT_EQ(OpcodeHandlerTable[w], &CpuIllegalInstruction) << std::hex << w;
    for (uint32_t w : {0x003Cu, 0x007Cu, 0x023Cu, 0x027Cu, 0x0A3Cu, 0x0A7Cu, 0x083Au, 0x013Au, 0x013Cu,
                       0x0108u, 0x2E7Cu, 0x2FBCu, 0x33FCu, 0x1F00u})
        EXPECT_NE(OpcodeHandlerTable[w], &CpuIllegalInstruction) << std::hex << w;
}

// --- A small machine -------------------------------------------------------------------------

// Device accesses as the tests compare them: b/w a byte/word read, B/W a byte/word write.
struct Access {
    char Kind;
    uint32_t Address, Data;
    // The defaulted == lets whole access logs compare in one EXPECT_EQ.
    bool operator==(const Access&) const = default;
};

constexpr uint32_t RamSize = TestMachine::RamSize;
constexpr uint32_t DeviceFirst = 0xF00000;
constexpr uint32_t CodeAt = 0x1000, DataAt = 0x2000;

// The device block comes first in every data map, so RAM accesses go through the region lookup;
// device reads give 0xA500 | low byte of the address.
class Machine : public ::testing::Test {
  protected:
    // The optional lets SetUp rebuild the machine in place. Tests call SetUp() directly between
    // cases so each case starts fresh.
    std::optional<TestMachine> M;

    void SetUp() override {
        M.emplace(TestMachine::Layout{DeviceFirst, true});
        // A device read at 0xF00010 answers 0xA510; several expected values below follow from
        // this.
        M->deviceRead = [](uint32_t a) { return 0xA500 | (a & 0xFF); };
        // OtherSp holds the inactive stack pointer; the supervisor-clearing test sees 0x9000
        // become A7.
        M->ctx.OtherSp = 0x9000;
        M->ctx.Pc = CodeAt;
    }

    void Code(std::initializer_list<uint16_t> words, uint32_t at = CodeAt) { M->Code(at, words); }
    void SetWord(uint32_t a, uint16_t w) { M->Word(a, w); }
    uint16_t Word(uint32_t a) const { return M->WordAt(a); }
    void SetByte(uint32_t a, uint8_t b) { M->Byte(a, b); }
    uint8_t Byte(uint32_t a) const { return M->ByteAt(a); }
    // Size 1 gives 'b' and larger sizes 'w'. Writes move to upper case through kind - 'a' + 'A',
    // so 'w' becomes 'W'. The expected logs show reads with data 0.
    std::vector<Access> Log() const {
        std::vector<Access> log;
        for (const DeviceAccess& a : M->accesses) {
            const char kind = a.size == 1 ? 'b' : 'w';
            log.push_back({a.write ? char(kind - 'a' + 'A') : kind, a.address, a.data});
        }
        return log;
    }

    // Runs from the context's PC for the budget (1: one instruction); returns the cycles used.
    uint32_t Run(int32_t budget = 1) {
        // Zeroing first makes the return value this run's cost alone; with a budget of 1 the first
        // instruction reaches it.
        M->ctx.CycleTotal = 0;
        M->Run(budget);
        return M->ctx.CycleTotal;
    }
    // The low five bits of Sr, with X N Z V C as defined below.
    uint32_t Ccr() const { return M->ctx.Sr & 0x1F; }
};

// --- ORI, ANDI, SUBI, ADDI, EORI, CMPI ------------------------------------------------------

constexpr uint32_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

struct ImmediateCase {
    const char* Name;
    std::vector<uint16_t> Code;
    uint32_t D0, CcrIn, D0Out, CcrOut, Cycles;
};

using ImmediateOnRegister = Machine;

TEST_F(ImmediateOnRegister, ResultsFlagsAndCosts) {
    // Two worked cases. ADDI.W: 0x7FFF + 1 = 0x8000 flips the sign, giving N and V while D0's
    // upper word 0xABCD stays. CMPI.B: 0x7F - 0x80 = 0xFF is negative, a signed overflow and a
    // borrow, so N V C, with X kept and D0 unchanged.
    const ImmediateCase cases[] = {
        {"ORI.B ignores the immediate's high byte", {0x0000, 0x1280}, 0xFFFFFF00, X, 0xFFFFFF80, X | N, 8},
        {"ANDI.B to zero keeps X", {0x0200, 0x00F0}, 0x1234560F, X | N | V | C, 0x12345600, X | Z, 8},
        {"ANDI.L", {0x0280, 0xFFFF, 0x0000}, 0x80001234, X, 0x80000000, X | N, 14},
        {"EORI.W clears C", {0x0A40, 0xFFFF}, 0x0000FFFF, V | C, 0x00000000, Z, 8},
        {"ORI.L", {0x0080, 0x8000, 0x0000}, 0x00000001, 0, 0x80000001, N, 16},
        {"ADDI.W signed overflow", {0x0640, 0x0001}, 0xABCD7FFF, 0, 0xABCD8000, N | V, 8},
        {"ADDI.B carry", {0x0600, 0x0001}, 0x000000FF, 0, 0x00000000, X | Z | C, 8},
        {"ADDI.L carry", {0x0680, 0x0000, 0x0001}, 0xFFFFFFFF, 0, 0x00000000, X | Z | C, 16},
        {"SUBI.W signed overflow", {0x0440, 0x0001}, 0x00008000, X | C, 0x00007FFF, V, 8},
        {"SUBI.L borrow", {0x0480, 0x0000, 0x0001}, 0x00000000, 0, 0xFFFFFFFF, X | N | C, 16},
        {"CMPI.B keeps D0 and X", {0x0C00, 0x0080}, 0x0000007F, X, 0x0000007F, X | N | V | C, 8},
        {"CMPI.L equal", {0x0C80, 0x1234, 0x5678}, 0x12345678, 0, 0x12345678, Z, 14},
        {"CMPI.W on the low word only", {0x0C40, 0x0001}, 0x55550001, 0, 0x55550001, Z, 8},
    };
    for (const ImmediateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rebuilds the machine so no case sees the previous case's registers or memory.
        SetUp();
        for (size_t i = 0; i < c.Code.size(); ++i) SetWord(CodeAt + 2 * uint32_t(i), c.Code[i]);
        M->ctx.D[0] = c.D0;
        // 0x2700 keeps supervisor mode and mask 7 under the case's flags.
        M->ctx.Sr = uint16_t(0x2700 | c.CcrIn);
        EXPECT_EQ(Run(), c.Cycles);
        EXPECT_EQ(M->ctx.D[0], c.D0Out);
        EXPECT_EQ(Ccr(), c.CcrOut);
        EXPECT_EQ(M->ctx.Pc, CodeAt + 2 * c.Code.size());
    }
}

// Every instruction, size and destination against the published timing table, with the length
// of each form.
TEST_F(Machine, ImmediateCostsAndLengths) {
    // Field is the opcode's low six bits (mode and register). Extension holds the words after the
    // immediate, and Costs has one column per instruction group and size.
    struct Mode {
        const char* Name;
        uint32_t Field;
        std::vector<uint16_t> Extension;
        int Costs[5]; // logic/arith .B/.W, CMPI .B/.W, ORI/SUBI/ADDI/EORI .L, ANDI .L, CMPI .L
    };
    const Mode modes[] = {
        {"Dn", 0x00, {}, {8, 8, 16, 14, 14}},
        {"(An)", 0x10, {}, {16, 12, 28, 28, 20}},
        {"(An)+", 0x18, {}, {16, 12, 28, 28, 20}},
        {"-(An)", 0x20, {}, {18, 14, 30, 30, 22}},
        {"(d16,An)", 0x28, {0x0010}, {20, 16, 32, 32, 24}},
        {"(d8,An,Xn)", 0x30, {0x0010}, {22, 18, 34, 34, 26}},
        {"(xxx).W", 0x38, {0x2000}, {20, 16, 32, 32, 24}},
        {"(xxx).L", 0x39, {0x0000, 0x2000}, {24, 20, 36, 36, 28}},
    };
    const struct {
        const char* Name;
        uint32_t Base;
    } ops[] = {{"ORI", 0x0000},  {"ANDI", 0x0200}, {"SUBI", 0x0400},
               {"ADDI", 0x0600}, {"EORI", 0x0A00}, {"CMPI", 0x0C00}};
    for (const auto& op : ops) {
        for (uint32_t size = 0; size < 3; ++size) {
            for (const Mode& m : modes) {
                SCOPED_TRACE(std::string(op.Name) + " size " + std::to_string(size) + " " + m.Name);
                SetUp();
                // The opcode word is base | size << 6 | mode. For example, ADDI.W to (d16,An) is
                // 0x0600 | 0x40 | 0x28 = 0x0668. It is followed by immediate 0x0001 (twice for .L)
                // and the mode's extension.
                std::vector<uint16_t> code{uint16_t(op.Base | size << 6 | m.Field)};
                code.push_back(0x0001);
                if (size == 2) code.push_back(0x0001);
                code.insert(code.end(), m.Extension.begin(), m.Extension.end());
                for (size_t i = 0; i < code.size(); ++i) SetWord(CodeAt + 2 * uint32_t(i), code[i]);
                // A0 and the absolute addresses all point at DataAt, so every operand lands in
                // RAM.
                M->ctx.A[0] = DataAt;
                const bool cmp = op.Base == 0x0C00;
                // ANDI.L has size 2, is not CMPI and has base 0x0200, so it picks column 3; CMPI.B
                // picks column 1.
                const int column = size < 2 ? (cmp ? 1 : 0) : (cmp ? 4 : op.Base == 0x0200 ? 3 : 2);
                EXPECT_EQ(Run(), uint32_t(m.Costs[column]));
                // PC must pass the opcode, immediate and extension words, which checks each form's
                // length.
                EXPECT_EQ(M->ctx.Pc, CodeAt + 2 * code.size());
            }
        }
    }
}

TEST_F(Machine, ImmediateOnMemoryReadsOnceAndWritesOnce) {
    // ADDI.B #1,(A0) on 0xFF.
    Code({0x0610, 0x0001});
    M->ctx.A[0] = DataAt;
    SetByte(DataAt, 0xFF);
    // 0xFF + 1 wraps to 0, setting X Z C.
    EXPECT_EQ(Run(), 16u);
    EXPECT_EQ(Byte(DataAt), 0x00);
    EXPECT_EQ(Ccr(), X | Z | C);

    // ADDI.L to a device region: two word reads, then two word writes, high word first.
    SetUp();
    Code({0x0690, 0x0000, 0x0101});
    M->ctx.A[0] = DeviceFirst + 0x10;
    EXPECT_EQ(Run(), 28u);
    const std::vector<Access> expected{
        {'w', 0xF00010, 0}, {'w', 0xF00012, 0}, {'W', 0xF00010, 0xA510}, {'W', 0xF00012, 0xA613}};
    EXPECT_EQ(Log(), expected);

    // CMPI.W #imm,(A0)+ reads, writes nothing and steps A0 by 2.
    SetUp();
    Code({0x0C58, 0xA510});
    M->ctx.A[0] = DeviceFirst + 0x10;
    // CMPI.W compares the immediate 0xA510 with the device's 0xA510 at 0xF00010; they are equal,
    // so Z.
    EXPECT_EQ(Run(), 12u);
    EXPECT_EQ(Log(), (std::vector<Access>{{'w', 0xF00010, 0}}));
    EXPECT_EQ(M->ctx.A[0], DeviceFirst + 0x12);
    EXPECT_EQ(Ccr(), Z);
}

TEST_F(Machine, ImmediateByteStepsKeepA7Even) {
    const struct {
        uint16_t Opcode;
        int Register;
        int32_t Step;
    } cases[] = {{0x061F, 7, 2}, {0x0627, 7, -2}, {0x0618, 0, 1}, {0x0620, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Opcode);
        SetUp();
        Code({c.Opcode, 0x0001});
        M->ctx.A[0] = DataAt;
        M->ctx.A[7] = DataAt;
        Run();
        EXPECT_EQ(M->ctx.A[c.Register], DataAt + uint32_t(c.Step));
    }
}

TEST_F(Machine, SubiLongToAbsoluteLongIsFiveWords) {
    // SUBI.L #3 from (0x2000).L gives 0x00010000 - 3 = 0x0000FFFD across both words. The opcode,
    // two immediate words and two address words make 10 bytes.
    Code({0x04B9, 0x0000, 0x0003, 0x0000, DataAt});
    M->ctx.Pc = CodeAt;
    SetWord(DataAt, 0x0001);
    SetWord(DataAt + 2, 0x0000);
    EXPECT_EQ(Run(), 36u);
    EXPECT_EQ(M->ctx.Pc, CodeAt + 10);
    EXPECT_EQ(Word(DataAt), 0x0000);
    EXPECT_EQ(Word(DataAt + 2), 0xFFFD);
}

// --- ORI, ANDI, EORI to SR --------------------------------------------------------------------

TEST_F(Machine, ClearingSupervisorSwitchesStackAndMapsButNotTheFetchRegion) {
    // The user maps have no fetch region and read words through a handler over RAM. Leaving
    // supervisor mode must swap A7 with OtherSp (0x8000 and 0x9000) and make CurrentMaps the user
    // maps.
    FetchRegion noFetch[1] = {{MapEnd, MapEnd, 0}};
    MemoryRegion userRead[2] = {{0, RamSize - 1, TestMachine::ReadWordHandler(), 0},
                                {MapEnd, MapEnd, nullptr, 0}};
    M->ctx.UserMaps = {noFetch, userRead, userRead, M->writeByte, M->writeWord};
    Code({0x027C, 0xDFFF, 0x7005}); // ANDI #$DFFF,SR; MOVEQ #5,D0
    Run(24);
    EXPECT_EQ(M->ctx.Sr & 0x2000, 0);
    EXPECT_EQ(M->ctx.A[7], 0x9000u);
    EXPECT_EQ(M->ctx.OtherSp, 0x8000u);
    EXPECT_EQ(M->ctx.CurrentMaps.ReadWord, userRead);
    EXPECT_EQ(M->ctx.D[0], 5u); // still fetched from the region the run was in
}

TEST_F(Machine, LoweringTheMaskTakesAPendingInterrupt) {
    // 0xF8FF clears the three mask bits, so the mask drops to 0 and the pending level 3 is taken
    // before the MOVEQ #5.
    Code({0x027C, 0xF8FF, 0x7005});
    // The vector long at 0x6C is written as two words, high word first.
    Code({0x0000, 0x3000}, 27 * 4); // level 3 autovector
    Code({0x7007}, 0x3000);         // MOVEQ #7,D0
    CpuSetContext(&M->ctx);
    ASSERT_EQ(CpuRequestInterrupt(3, -1), 0);
    CpuGetContext(&M->ctx);
    Run(30);
    EXPECT_EQ(M->ctx.D[0], 7u);
    EXPECT_EQ(M->ctx.Sr & 0x0700, 0x0300);
    EXPECT_EQ(Word(0x8000 - 4), 0x0000); // stacked PC: the MOVEQ after ANDI
    EXPECT_EQ(Word(0x8000 - 2), CodeAt + 4);
}

// --- Bit instructions -------------------------------------------------------------------------

TEST_F(Machine, RegisterBitCostIsFixed) {
    const struct {
        std::vector<uint16_t> Code;
        uint32_t D0, Cycles;
    } cases[] = {
        {{0x0883, 3}, 0, 14}, {{0x0883, 20}, 0, 14}, {{0x0843, 3}, 0, 12},     {{0x08C3, 3}, 0, 12},
        {{0x0803, 3}, 0, 10}, {{0x0183}, 3, 10},     {{0x0183}, 20, 10},       {{0x0143}, 3, 8},
        {{0x01C3}, 3, 8},     {{0x0103}, 3, 6},      {{0x013C, 0x0100}, 8, 8}, // BTST D0,#data tests the low
                                                                               // byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code[0]);
        SetUp();
        for (size_t i = 0; i < c.Code.size(); ++i) SetWord(CodeAt + 2 * uint32_t(i), c.Code[i]);
        M->ctx.D[0] = c.D0;
        EXPECT_EQ(Run(), c.Cycles);
    }
    // The last case leaves Z: bit 8 from D0 selects bit 0 of the immediate byte 0x00.
    EXPECT_EQ(Ccr(), Z);
}

TEST_F(Machine, BitChangeWritesBackEvenWhenUnchanged) {
    Code({0x08D1, 0x0002}); // BSET #2,(A1) on a byte with bit 2 set
    M->ctx.A[1] = DeviceFirst + 0x04;
    M->ctx.Sr = 0x2700 | X | N | V | C;
    EXPECT_EQ(Run(), 16u);
    // The device byte at 0xF00004 is 0x04, the low byte of 0xA504, with bit 2 set, so Z clears and
    // X N V C stay as they were. BSET writes the byte back anyway.
    EXPECT_EQ(Log(), (std::vector<Access>{{'b', 0xF00004, 0}, {'B', 0xF00004, 0x04}}));
    EXPECT_EQ(Ccr(), X | N | V | C);
}

// PC-relative operands go through the read maps, not the fetch region.
TEST_F(Machine, PcRelativeOperandsUseTheReadMaps) {
    MemoryRegion deviceRead[2] = {{0, RamSize - 1, TestMachine::ReadByteHandler(), 0},
                                  {MapEnd, MapEnd, nullptr, 0}};
    // The byte handler now covers all of RAM in the current and supervisor maps. Instruction words
    // still come from the fetch region and are not logged.
    M->ctx.CurrentMaps.ReadByte = M->ctx.SupervisorMaps.ReadByte = deviceRead;
    Code({0x013A, 0x0010}); // BTST D0,(16,PC): the device byte at 0x1012 is 0x12
    M->ctx.D[0] = 1;
    // The effective address is the extension word's address plus 16: 0x1002 + 0x10 = 0x1012. Byte
    // 0x12 has bit 1 set, so Z stays clear.
    EXPECT_EQ(Run(), 12u);
    EXPECT_EQ(Log(), (std::vector<Access>{{'b', CodeAt + 2 + 0x10, 0}}));
    EXPECT_EQ(Ccr(), 0u);

    M->accesses.clear();
    Code({0x123B, 0x0006}); // MOVE.B (6,PC,D0.W),D1
    M->ctx.Pc = CodeAt;
    M->ctx.D[0] = 0x10;
    // The address is 0x1002 + 6 + D0.W 0x10 = 0x1018, whose byte is 0x18.
    EXPECT_EQ(Run(), 14u);
    EXPECT_EQ(M->ctx.D[1] & 0xFF, 0x18u);
    EXPECT_EQ(Log(), (std::vector<Access>{{'b', CodeAt + 2 + 0x16, 0}}));
}

// --- MOVEP ------------------------------------------------------------------------------------

TEST_F(Machine, MovepMovesOneByteAtATimeHighFirst) {
    Code({0x03C9, 0x0001}); // MOVEP.L D1,(1,A1)
    M->ctx.A[1] = DeviceFirst;
    M->ctx.D[1] = 0x11223344;
    // Four byte writes go to 0xF00001, 3, 5 and 7, D1's high byte first.
    EXPECT_EQ(Run(), 24u);
    EXPECT_EQ(
        Log(),
        (std::vector<Access>{
            {'B', 0xF00001, 0x11}, {'B', 0xF00003, 0x22}, {'B', 0xF00005, 0x33}, {'B', 0xF00007, 0x44}}));

    // MOVEP.W (0,A0),D0 keeps the upper word.
    SetUp();
    Code({0x0108, 0x0000});
    M->ctx.A[0] = DeviceFirst + 0x20;
    M->ctx.D[0] = 0x12345678;
    EXPECT_EQ(Run(), 16u);
    // The bytes 0x20 and 0x22, read from 0xF00020 and 0xF00022, fill D0's low word.
    EXPECT_EQ(M->ctx.D[0], 0x12342022u);
    EXPECT_EQ(Log(), (std::vector<Access>{{'b', 0xF00020, 0}, {'b', 0xF00022, 0}}));
}

TEST_F(Machine, MovepAddressesWrapAt24Bits) {
    // A handler over 0xFFFF00-0xFFFFFF comes before entries 1 and 2 of the machine's byte list, so
    // bytes 0, 2 and 4 still come from RAM.
    MemoryRegion top[3] = {
        {0xFFFF00, 0xFFFFFF, TestMachine::ReadByteHandler(), 0}, M->readByte[1], M->readByte[2]};
    M->ctx.CurrentMaps.ReadByte = M->ctx.SupervisorMaps.ReadByte = top;
    Code({0x0148, 0x0000}); // MOVEP.L (0,A0),D0
    M->ctx.A[0] = 0x00FFFFFE;
    SetByte(0, 0x11);
    SetByte(2, 0x22);
    SetByte(4, 0x33);
    Run();
    // Bytes at 0xFFFFFE and 0x1000000, 0x1000002, 0x1000004 become 0xFFFFFE, 0, 2 and 4 in 24
    // bits. The handler gives 0xFE and RAM gives 0x11, 0x22 and 0x33. A0 itself is left unchanged.
    EXPECT_EQ(M->ctx.D[0], 0xFE112233u);
    EXPECT_EQ(M->ctx.A[0], 0x00FFFFFEu);
}

// --- MOVE -------------------------------------------------------------------------------------

TEST_F(Machine, LongWriteToADeviceIsTwoWordsHighFirst) {
    Code({0x23CF, 0xFFF0, 0x0000}); // MOVE.L A7,($FFF00000).L
    M->ctx.A[7] = 0x12345678;
    // The absolute address 0xFFF00000 reaches the device as 0xF00000. The positive, nonzero
    // 0x12345678 clears the CCR.
    EXPECT_EQ(Run(), 20u);
    EXPECT_EQ(Log(), (std::vector<Access>{{'W', 0xF00000, 0x1234}, {'W', 0xF00002, 0x5678}}));
    EXPECT_EQ(Ccr(), 0u);
}

TEST_F(Machine, MoveRegistersKeepAll32Bits) {
    Code({0x1018}); // MOVE.B (A0)+,D0
    M->ctx.A[0] = 0x00FFFFFF;
    Run();
    // A0 keeps all 32 bits when stepped: 0xFFFFFF + 1 = 0x01000000, although memory sees 24 bits.
    EXPECT_EQ(M->ctx.A[0], 0x01000000u);

    SetUp();
    Code({0x2F00}); // MOVE.L D0,-(A7)
    M->ctx.A[7] = 0;
    M->ctx.D[0] = 0x80000000;
    Run();
    // -(A7) from 0 wraps the whole register to 0xFFFFFFFC; N comes from D0's sign.
    EXPECT_EQ(M->ctx.A[7], 0xFFFFFFFCu);
    EXPECT_EQ(Ccr(), N);
}

// MOVE.B (d8,An,Xn),Dn, an EXT.W of the same register and a MULS.W into it run as one step in
// the core; each must still cost, change and end a run as it does alone.
TEST_F(Machine, ByteMoveExtendAndMultiplyAreStillSeparateInstructions) {
    // The source address is 0x2000 + 2 + (-2) = 0x2000, holding byte 0x80. The move costs 14,
    // EXT.W 4 (total 18) and MULS 42 (total 60), and 0xFF80 (-128) × 3 = 0xFFFFFE80. Budget 14
    // stops after the move, 15-18 after the extend, 19 reaches the multiply. Into D3, 0xFF7F
    // (-129) × 3 gives 0xFFFFFE7D.
    const struct {
        const char* Name;
        uint16_t Extend, Multiply;
        int32_t Budget;
        uint32_t D2, D3, Ccr, Cycles, Pc;
    } cases[] = {
        {"budget spent by the move", 0x4882, 0xC5C4, 14, 0x12345680, 0x0000FF7F, N, 14, CodeAt + 4},
        {"extend of the moved register", 0x4882, 0x4E71, 15, 0x1234FF80, 0x0000FF7F, N, 18, CodeAt + 6},
        {"extend of another register", 0x4883, 0xC5C4, 15, 0x12345680, 0x0000007F, 0, 18, CodeAt + 6},
        {"budget spent by the extend", 0x4882, 0xC5C4, 18, 0x1234FF80, 0x0000FF7F, N, 18, CodeAt + 6},
        {"multiply by another register", 0x4882, 0xC5C4, 19, 0xFFFFFE80, 0x0000FF7F, N, 60, CodeAt + 8},
        {"multiply by itself", 0x4882, 0xC5C2, 19, 0x00004000, 0x0000FF7F, 0, 58, CodeAt + 8},
        {"multiply into another register", 0x4882, 0xC7C4, 19, 0x1234FF80, 0xFFFFFE7D, N, 60, CodeAt + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        // MOVE.B 2(A0,D1.W),D2 with D1.W = -2; EXT.W; MULS.W with D4 = 3 (2 bit changes)
        Code({0x1430, 0x1002, c.Extend, c.Multiply, 0x4E71});
        M->ctx.A[0] = DataAt;
        M->ctx.D[1] = 0x0001FFFE;
        M->ctx.D[2] = 0x12345678;
        M->ctx.D[3] = 0x0000FF7F;
        M->ctx.D[4] = 0xABCD0003;
        // V and C start set so that the move's clearing of them shows.
        M->ctx.Sr = 0x2700 | V | C;
        SetByte(DataAt, 0x80);
        EXPECT_EQ(Run(c.Budget), c.Cycles);
        EXPECT_EQ(M->ctx.D[2], c.D2);
        EXPECT_EQ(M->ctx.D[3], c.D3);
        EXPECT_EQ(Ccr(), c.Ccr);
        EXPECT_EQ(M->ctx.Pc, c.Pc);
    }
}

TEST_F(Machine, UnmappedSourceReadsAllOnes) {
    const struct {
        uint16_t Opcode;
        uint32_t D0;
    } cases[] = {{0x1010, 0x123456FF}, {0x3010, 0x1234FFFF}, {0x2010, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Opcode);
        SetUp();
        Code({c.Opcode});
        M->ctx.A[0] = 0x00800000;
        M->ctx.D[0] = 0x12345678;
        Run();
        EXPECT_EQ(M->ctx.D[0], c.D0);
        EXPECT_EQ(Ccr(), N);
    }
}

// --- Accesses at the end of a region ----------------------------------------------------------

// A 16-byte region inside a guarded host buffer: word and long accesses at odd addresses and
// across its end must neither read nor write a host byte outside it.
TEST_F(Machine, AccessesStayInsideTheirRegion) {
    constexpr uint32_t First = 0x20000, Size = 16, Guard = 64;
    // 64 guard bytes of 0xA5 lie on each side; any change to them means an access left the region.
    std::vector<uint8_t> host(Guard + Size + Guard, 0xA5);
    const uintptr_t memory = reinterpret_cast<uintptr_t>(host.data() + Guard);
    // With firstOffset 1 the region starts on an odd address while its last stays at First + 15.
    for (uint32_t firstOffset : {0u, 1u}) {
        MemoryRegion small[2] = {{First + firstOffset, First + Size - 1, nullptr, memory},
                                 {MapEnd, MapEnd, nullptr, 0}};
        const MapSet maps{M->fetch, small, small, small, small};
        const std::vector<std::vector<uint16_t>> programs = {
            {0x2080},         // MOVE.L D0,(A0)
            {0x2210},         // MOVE.L (A0),D1
            {0x3080},         // MOVE.W D0,(A0)
            {0x3210},         // MOVE.W (A0),D1
            {0x0690, 0, 1},   // ADDI.L #1,(A0)
            {0x0650, 1},      // ADDI.W #1,(A0)
            {0x01C8, 0},      // MOVEP.L D0,(0,A0)
            {0x0348, 0},      // MOVEP.L (0,A0),D1
            {0x08D0, 7},      // BSET #7,(A0)
            {0x21A8, 1, 0x0}, // MOVE.L (1,A0),(0,A0,D0.W)
        };
        // The offsets place A0 from six bytes before the region's end to one byte past it.
        for (uint32_t offset = Size - 6; offset < Size + 2; ++offset) {
            for (const auto& program : programs) {
                SCOPED_TRACE(std::to_string(firstOffset) + " " + std::to_string(offset) + " " +
                             std::to_string(program[0]));
                SetUp();
                // All three map sets point at the small region, so no mode switch reaches another
                // map.
                M->ctx.CurrentMaps = M->ctx.SupervisorMaps = M->ctx.UserMaps = maps;
                for (size_t i = 0; i < program.size(); ++i) SetWord(CodeAt + 2 * uint32_t(i), program[i]);
                M->ctx.A[0] = First + offset;
                // All ones also makes the last program's index D0.W = -1, so its destination is A0
                // - 1.
                M->ctx.D[0] = 0xFFFFFFFF;
                Run();
                // Each program must finish and advance PC by its length even when its operand lies
                // partly or wholly outside.
                EXPECT_EQ(M->ctx.Pc, CodeAt + 2 * program.size());
                // ASSERT stops at the first changed guard byte.
                for (uint32_t i = 0; i < Guard; ++i) {
                    ASSERT_EQ(host[i], 0xA5) << "below the region";
                    ASSERT_EQ(host[Guard + Size + i], 0xA5) << "above the region";
                }
            }
        }
    }
}

} // namespace
