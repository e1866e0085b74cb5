// Lines 8, 9, B, C and D: the opcode census, and the behaviour the test vectors cannot show
// (the defined decimal adjust on any byte, the fixed division times, the zero divisor, the
// multiply times per source word, and what a device sees in the middle of an instruction).
#include "TestMachine.h"
#include "core.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>
#include <vector>

namespace {

// A one-instruction machine whose divide-by-zero vector leads to ZeroDivide.
struct Machine : TestMachine {
    static constexpr uint32_t ZeroDivide = 0x3000;
    Machine() { Long(0x14, ZeroDivide); }
};

constexpr uint32_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// --- Census -------------------------------------------------------------------------------------

struct LineCensus {
    uint32_t line;
    int valid, illegal, handlers;
};

TEST(ArithCensus, WordsAndHandlersPerLine) {
    Machine m;
    EXPECT_EQ(OpcodeDoubleDefinitions(), 0);
    const LineCensus lines[] = {
        {0x8, 3256, 840, 848}, {0x9, 3768, 328, 1360}, {0xB, 3768, 328, 1360},
        {0xC, 3448, 648, 872}, {0xD, 3768, 328, 1360},
    };
    std::set<OpcodeHandler> all;
    for (const LineCensus& l : lines) {
        std::map<OpcodeHandler, int> words;
        int illegal = 0;
        for (uint32_t op = l.line << 12; op < (l.line + 1) << 12; ++op) {
            const OpcodeHandler h = OpcodeHandlerTable[op];
            if (h == &CpuIllegalInstruction)
                ++illegal;
            else
                ++words[h];
        }
        EXPECT_EQ(4096 - illegal, l.valid) << std::hex << "line " << l.line;
        EXPECT_EQ(illegal, l.illegal) << std::hex << "line " << l.line;
        EXPECT_EQ(int(words.size()), l.handlers) << std::hex << "line " << l.line;
        for (const auto& [h, n] : words) {
            EXPECT_TRUE(n == 8 || n == 1) << std::hex << "line " << l.line;
            EXPECT_TRUE(all.insert(h).second) << "a handler serves two lines";
        }
    }
}

// Per opmode (bits 8-6), over the eight register fields: e.g. line 8 opmode 4 is SBCD's register
// form (a handler per Dy), its memory form and OR.B's seven memory destinations, line C opmode 6
// is EXG Dx,Ay and AND.L's seven. A data or address register source or destination in the EA
// field has a handler of its own.
TEST(ArithCensus, WordsAndHandlersPerOpmode) {
    Machine m;
    struct Row {
        uint32_t line;
        int handlers[8], words[8];
    };
    const Row rows[] = {
        {0x8, {144, 144, 144, 88, 128, 56, 56, 88}, {424, 424, 424, 424, 464, 336, 336, 424}},
        {0x9, {144, 208, 208, 208, 128, 128, 128, 208}, {424, 488, 488, 488, 464, 464, 464, 488}},
        {0xB, {144, 208, 208, 208, 128, 128, 128, 208}, {424, 488, 488, 488, 464, 464, 464, 488}},
        {0xC, {144, 144, 144, 88, 128, 72, 64, 88}, {424, 424, 424, 424, 464, 464, 400, 424}},
        {0xD, {144, 208, 208, 208, 128, 128, 128, 208}, {424, 488, 488, 488, 464, 464, 464, 488}},
    };
    for (const Row& r : rows) {
        for (uint32_t opmode = 0; opmode < 8; ++opmode) {
            std::set<OpcodeHandler> handlers;
            int words = 0;
            for (uint32_t reg = 0; reg < 8; ++reg)
                for (uint32_t ea = 0; ea < 64; ++ea) {
                    const OpcodeHandler h = OpcodeHandlerTable[r.line << 12 | reg << 9 | opmode << 6 | ea];
                    if (h == &CpuIllegalInstruction) continue;
                    handlers.insert(h);
                    ++words;
                }
            EXPECT_EQ(int(handlers.size()), r.handlers[opmode]) << std::hex << r.line << " opmode " << opmode;
            EXPECT_EQ(words, r.words[opmode]) << std::hex << r.line << " opmode " << opmode;
        }
    }
}

TEST(ArithCensus, LinesCAndDHandlersByWordsServed) {
    Machine m;
    std::map<OpcodeHandler, int> words;
    for (uint32_t op = 0xC000; op < 0xE000; ++op)
        if (OpcodeHandlerTable[op] != &CpuIllegalInstruction) ++words[OpcodeHandlerTable[op]];
    int eight = 0, one = 0;
    for (const auto& [h, n] : words) (n == 8 ? eight : one) += 1;
    EXPECT_EQ(eight, 712);
    EXPECT_EQ(one, 1520);
}

TEST(ArithCensus, IllegalAndNeighbouringWords) {
    Machine m;
    auto illegal = [](uint32_t op) { return OpcodeHandlerTable[op] == &CpuIllegalInstruction; };
    const std::pair<uint32_t, uint32_t> illegalRanges[] = {
        {0x8008, 0x800F}, {0x803D, 0x803F}, {0x813A, 0x813F}, {0x8140, 0x814F}, {0x817A, 0x817F},
        {0x8180, 0x818F}, {0x81BA, 0x81BF}, {0x81C8, 0x81CF}, {0x81FD, 0x81FF}, {0x9008, 0x900F},
        {0x907D, 0x907F}, {0x90FD, 0x90FF}, {0x913A, 0x913F}, {0x91BA, 0x91BF}, {0xB008, 0xB00F},
        {0xB13A, 0xB13F}, {0xB0FD, 0xB0FF}, {0xB1FD, 0xB1FF}, {0xC0C8, 0xC0CF}, {0xC180, 0xC187},
        {0xC1C8, 0xC1CF}, {0xCFFD, 0xCFFF}, {0xCF3C, 0xCF3C}, {0xD008, 0xD00F}, {0xD03D, 0xD03F},
        {0xD13A, 0xD13C}, {0xDFFD, 0xDFFF},
    };
    for (const auto& [first, last] : illegalRanges)
        for (uint32_t op = first; op <= last; ++op) EXPECT_TRUE(illegal(op)) << std::hex << op;
    for (uint32_t op :
         {0x8100u, 0x8108u, 0x81FCu, 0x903Cu, 0x9048u, 0x9100u, 0x90C8u, 0xB048u, 0xB108u, 0xB1FCu,
          0xC140u, 0xC148u, 0xC188u, 0xC108u, 0xD048u, 0xD03Cu, 0xD1C8u, 0xDEFCu, 0xD139u, 0xB139u})
        EXPECT_FALSE(illegal(op)) << std::hex << op;
    // SBCD Dy,D0 has a handler for each Dy; SBCD -(Ay),-(A0) is one handler for its eight words.
    EXPECT_NE(OpcodeHandlerTable[0x8100], OpcodeHandlerTable[0x8107]);
    EXPECT_NE(OpcodeHandlerTable[0x8100], OpcodeHandlerTable[0x8108]);
    EXPECT_EQ(OpcodeHandlerTable[0x8108], OpcodeHandlerTable[0x810F]);
}

// --- Decimal arithmetic on the defined rows -----------------------------------------------------

struct DecimalRow {
    uint8_t d, s, x, r, carry, n;
};

// Runs ABCD or SBCD D1,D0 (opcode given) with Z set and with Z clear before it.
void CheckDecimal(uint16_t opcode, const DecimalRow& row) {
    for (const uint32_t zBefore : {0u, Z}) {
        Machine m;
        m.ctx.D[0] = 0x12345600 | row.d;
        m.ctx.D[1] = 0xFFFFFF00 | row.s;
        m.SetFlags((row.x ? X : 0) | zBefore | V);
        EXPECT_EQ(m.Step({opcode}), 6u);
        const uint32_t z = row.r == 0 ? zBefore : 0;
        EXPECT_EQ(m.ctx.D[0], 0x12345600u | row.r) << std::hex << int(row.d) << " " << int(row.s);
        EXPECT_EQ(m.Flags(), (row.carry ? X | C : 0) | (row.n ? N : 0) | z)
            << std::hex << int(row.d) << " " << int(row.s) << " x" << int(row.x);
    }
}

TEST(ArithDecimal, SubtractRows) {
    const DecimalRow rows[] = {
        {0x42, 0x17, 0, 0x25, 0, 0}, {0x42, 0x17, 1, 0x24, 0, 0}, {0x50, 0x01, 0, 0x49, 0, 0},
        {0x00, 0x01, 0, 0x99, 1, 1}, {0x00, 0x00, 1, 0x99, 1, 1}, {0x99, 0x99, 1, 0x99, 1, 1},
        {0x25, 0x25, 0, 0x00, 0, 0}, {0x1A, 0x00, 0, 0x14, 0, 0}, {0x9A, 0x00, 0, 0x34, 1, 0},
        {0xA0, 0x00, 0, 0x40, 1, 0}, {0x10, 0x0B, 0, 0xFF, 1, 1}, {0x00, 0xFF, 0, 0x9B, 1, 1},
    };
    for (const DecimalRow& row : rows) CheckDecimal(0x8101, row); // SBCD D1,D0
}

TEST(ArithDecimal, AddRows) {
    const DecimalRow rows[] = {
        {0x12, 0x34, 1, 0x47, 0, 0}, {0x99, 0x01, 0, 0x00, 1, 0}, {0x99, 0x00, 1, 0x00, 1, 0},
        {0x99, 0x99, 1, 0x99, 1, 1}, {0x45, 0x45, 0, 0x90, 0, 1}, {0x58, 0x42, 1, 0x01, 1, 0},
        {0x00, 0x00, 0, 0x00, 0, 0}, {0x00, 0x00, 1, 0x01, 0, 0}, {0x0F, 0x01, 0, 0x16, 0, 0},
        {0x0F, 0x00, 1, 0x16, 0, 0}, {0x0A, 0x00, 0, 0x10, 0, 0}, {0xA0, 0x00, 0, 0x00, 1, 0},
        {0x5A, 0x3F, 0, 0x9F, 0, 1}, {0x9A, 0x00, 0, 0x00, 1, 0}, {0xFF, 0x01, 0, 0x66, 1, 0},
        {0xFF, 0xFF, 1, 0x65, 1, 0},
    };
    for (const DecimalRow& row : rows) CheckDecimal(0xC101, row); // ABCD D1,D0
}

TEST(ArithDecimal, MemoryFormOnOneRegisterWalksTwoBytesDown) {
    Machine m;
    m.ctx.A[0] = 0x1000;
    m.Byte(0x0FFF, 0x17);             // source
    m.Byte(0x0FFE, 0x42);             // destination
    EXPECT_EQ(m.Step({0x8108}), 18u); // SBCD -(A0),-(A0)
    EXPECT_EQ(m.ByteAt(0x0FFE), 0x25);
    EXPECT_EQ(m.ctx.A[0], 0x0FFEu);

    m.ctx.A[7] = 0x8000;
    m.Byte(0x7FFE, 0x45);
    m.Byte(0x7FFC, 0x45);
    m.SetFlags(0);
    EXPECT_EQ(m.Step({0xCF0F}), 18u); // ABCD -(A7),-(A7)
    EXPECT_EQ(m.ByteAt(0x7FFC), 0x90);
    EXPECT_EQ(m.ctx.A[7], 0x7FFCu);
}

// --- Multiply times -------------------------------------------------------------------------------

TEST(ArithMultiply, SignedTimeCountsBitChangesOfTheSource) {
    const std::pair<uint16_t, int> rows[] = {
        {0x0000, 0}, {0x8000, 1}, {0xC000, 1}, {0xFFFE, 1}, {0xFFFF, 1},  {0x0001, 2},  {0x0002, 2},
        {0x00FF, 2}, {0x4000, 2}, {0x7FFF, 2}, {0x1234, 8}, {0xAAAA, 15}, {0x5555, 16},
    };
    Machine m;
    for (const auto& [s, n] : rows) {
        m.ctx.D[1] = 0xABCD0000 | s;
        m.ctx.D[0] = 0x7FFF;
        EXPECT_EQ(m.Step({0xC1C1}), uint32_t(38 + 2 * n)) << std::hex << s; // MULS D1,D0
    }
    // n = k for exactly (16 choose k) source words.
    std::map<uint32_t, int> byTime;
    for (uint32_t s = 0; s < 0x10000; ++s) {
        m.ctx.D[1] = s;
        ++byTime[m.Step({0xC1C1})];
    }
    int choose = 1;
    for (int k = 0; k <= 16; ++k) {
        EXPECT_EQ(byTime[38 + 2 * k], choose) << "n = " << k;
        choose = choose * (16 - k) / (k + 1);
    }
}

TEST(ArithMultiply, UnsignedTimeCountsOneBitsOfTheSourceOnly) {
    struct Row {
        uint16_t opcode, ext;
        uint32_t d0, d1, product, cycles;
    };
    const Row rows[] = {
        {0xC0C1, 0, 0x12340003, 0xABCD8000, 0x00018000, 40}, // MULU D1,D0
        {0xC0C1, 0, 0x12340003, 0xABCD0000, 0, 38},
        {0xC0C1, 0, 0x00000000, 0x0000FFFF, 0, 70}, // the time follows the source alone
        {0xC0C1, 0, 0x5555AAAA, 0x00005555, 0x38E31C72, 54},
        {0xC0FC, 0xFFFF, 0x00008001, 0, 0x80007FFF, 74}, // MULU #$FFFF,D0
        {0xC1FC, 0x5555, 0x00000001, 0, 0x5555, 74},     // MULS #$5555,D0
        {0xC1FC, 0x0002, 0x00005555, 0, 0xAAAA, 46},
    };
    for (const Row& r : rows) {
        Machine m;
        m.ctx.D[0] = r.d0;
        m.ctx.D[1] = r.d1;
        EXPECT_EQ(m.Step({r.opcode, r.ext}), r.cycles) << std::hex << r.opcode << " " << r.d1;
        EXPECT_EQ(m.ctx.D[0], r.product) << std::hex << r.opcode << " " << r.d1;
    }
}

// --- Division -------------------------------------------------------------------------------------

struct DivideRow {
    uint16_t opcode, divisor;
    uint32_t dividend, result, flags, cycles;
};

TEST(ArithDivide, ResultsFlagsAndFixedTimes) {
    const DivideRow rows[] = {
        // DIVU #imm,D0: 133 + 4 whatever the operands, overflow included.
        {0x80FC, 1, 0x00000000, 0x00000000, Z, 137},
        {0x80FC, 1, 0x0000FFFF, 0x0000FFFF, N, 137},
        {0x80FC, 1, 0x00010000, 0x00010000, V, 137},
        {0x80FC, 0xFFFF, 0xFFFEFFFF, 0xFFFEFFFF, N, 137},
        {0x80FC, 0xFFFF, 0xFFFF0000, 0xFFFF0000, V, 137},
        {0x80FC, 7, 0x00000005, 0x00050000, Z, 137},
        {0x80FC, 2, 0x00010000, 0x00008000, N, 137},
        // DIVS #imm,D0: 150 + 4.
        {0x81FC, 2, 7, 0x00010003, 0, 154},
        {0x81FC, 2, 0xFFFFFFF9, 0xFFFFFFFD, N, 154},
        {0x81FC, 0xFFFE, 7, 0x0001FFFD, N, 154},
        {0x81FC, 0xFFFE, 0xFFFFFFF9, 0xFFFF0003, 0, 154},
        {0x81FC, 2, 0xFFFFFFFF, 0xFFFF0000, Z, 154},
        {0x81FC, 1, 0x00008000, 0x00008000, V, 154},
        {0x81FC, 1, 0xFFFF8000, 0x00008000, N, 154},
        {0x81FC, 0x8000, 0x40000000, 0x00008000, N, 154},
        // 0x80000000 / -1 and / 1 overflow; the first must not trap the host.
        {0x81FC, 0xFFFF, 0x80000000, 0x80000000, V, 154},
        {0x81FC, 1, 0x80000000, 0x80000000, V, 154},
    };
    for (const DivideRow& r : rows) {
        Machine m;
        m.ctx.D[0] = r.dividend;
        m.SetFlags(X | N | Z | V | C);
        EXPECT_EQ(m.Step({r.opcode, r.divisor}), r.cycles) << std::hex << r.opcode << " " << r.dividend;
        EXPECT_EQ(m.ctx.D[0], r.result) << std::hex << r.opcode << " " << r.dividend << " / " << r.divisor;
        EXPECT_EQ(m.Flags(), X | r.flags) << std::hex << r.opcode << " " << r.dividend << " / " << r.divisor;
    }
}

TEST(ArithDivide, OverflowCostsTheNormalTimeInEveryMode) {
    Machine m;
    m.ctx.D[0] = 0x00010000;
    m.Word(0x2000, 1);
    EXPECT_EQ(m.Step({0x80F9, 0x0000, 0x2000}), 145u); // DIVU $2000.L,D0
    EXPECT_EQ(m.Flags(), V);
    m.ctx.D[0] = 0x00010000;
    m.ctx.D[1] = 1;
    EXPECT_EQ(m.Step({0x81C1}), 150u); // DIVS D1,D0
    EXPECT_EQ(m.Flags(), V);
}

struct ZeroDivideRow {
    std::vector<uint16_t> words; // DIVU or DIVS with a zero divisor, then its extension words
    uint32_t cycles, stackedPcOffset, a0After;
};

TEST(ArithDivide, ZeroDivisorTrapsWithTheFlagsAsTheyWere) {
    const ZeroDivideRow rows[] = {
        {{0x80C1}, 38, 2, 0x2000},                 // DIVU D1,D0
        {{0x81D8}, 42, 2, 0x2002},                 // DIVS (A0)+,D0
        {{0x80E0}, 44, 2, 0x1FFE},                 // DIVU -(A0),D0
        {{0x81E8, 0x0010}, 46, 4, 0x2000},         // DIVS 16(A0),D0
        {{0x80FC, 0x0000}, 42, 4, 0x2000},         // DIVU #0,D0
        {{0x81F9, 0x0000, 0x2400}, 50, 6, 0x2000}, // DIVS $2400.L,D0
    };
    for (const ZeroDivideRow& r : rows) {
        for (const uint32_t flags : {0u, X | N | Z | V | C}) {
            Machine m;
            m.ctx.D[0] = 0x12345678;
            m.ctx.D[1] = 0xABCD0000; // a zero low word divides by zero
            m.ctx.A[0] = 0x2000;
            m.SetFlags(flags);
            const uint32_t cycles = m.Step(r.words);
            EXPECT_EQ(cycles, r.cycles) << std::hex << r.words[0];
            EXPECT_EQ(m.ctx.Pc, Machine::ZeroDivide) << std::hex << r.words[0];
            EXPECT_EQ(m.ctx.D[0], 0x12345678u);
            EXPECT_EQ(m.ctx.A[0], r.a0After) << std::hex << r.words[0];
            EXPECT_EQ(m.Flags(), flags);
            EXPECT_EQ(m.ctx.A[7], 0x8000u - 6);
            EXPECT_EQ(m.WordAt(0x8000 - 6), 0x2700 | flags);
            EXPECT_EQ(m.LongAt(0x8000 - 4), Machine::StepAt + r.stackedPcOffset) << std::hex << r.words[0];
        }
    }
}

TEST(ArithDivide, ZeroDivisorFromBelowTheStackLowersA7ByEight) {
    Machine m;
    m.Word(0x8000 - 2, 0);
    EXPECT_EQ(m.Step({0x81E7}), 44u); // DIVS -(A7),D0
    EXPECT_EQ(m.ctx.A[7], 0x8000u - 8);
    EXPECT_EQ(m.LongAt(0x8000 - 6), Machine::StepAt + 2);
}

// --- What a device sees during an instruction -----------------------------------------------------

TEST(ArithDevice, SteppedRegistersAreStoredAfterTheAccess) {
    Machine m;
    // SUB.W -(A0),D0: the source read sees A0 unchanged; A0 is lowered afterwards.
    m.ctx.A[0] = 0xFF0010;
    m.deviceValue = 1;
    m.ctx.D[0] = 5;
    m.Step({0x9060});
    ASSERT_EQ(m.accesses.size(), 1u);
    EXPECT_EQ(m.accesses[0].address, 0xFF000Eu);
    EXPECT_EQ(m.accesses[0].a[0], 0xFF0010u);
    EXPECT_EQ(m.ctx.A[0], 0xFF000Eu);
    EXPECT_EQ(m.ctx.D[0], 4u);

    // AND.L D0,-(A1): read high, read low, write high, write low, all with A1 unchanged.
    m.accesses.clear();
    m.ctx.A[1] = 0xFF0020;
    m.deviceValue = 0xFFFF;
    m.ctx.D[0] = 0x12345678;
    EXPECT_EQ(m.Step({0xC1A1}), 22u);
    ASSERT_EQ(m.accesses.size(), 4u);
    const uint32_t order[][3] = {
        {0, 0xFF001C, 0}, {0, 0xFF001E, 0}, {1, 0xFF001C, 0x1234}, {1, 0xFF001E, 0x5678}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.accesses[i].write, order[i][0] != 0);
        EXPECT_EQ(m.accesses[i].address, order[i][1]);
        EXPECT_EQ(m.accesses[i].data, order[i][2]);
        EXPECT_EQ(m.accesses[i].a[1], 0xFF0020u);
    }
    EXPECT_EQ(m.ctx.A[1], 0xFF001Cu);
}

TEST(ArithDevice, ExtendedPairLowersTheSourceBetweenTheReads) {
    Machine m;
    // SUBX.W -(A2),-(A3): source read with neither register lowered, destination read and write
    // with A2 lowered and A3 not yet.
    m.ctx.A[2] = 0xFF0010;
    m.ctx.A[3] = 0xFF0040;
    m.deviceValue = 3;
    m.Step({0x974A});
    ASSERT_EQ(m.accesses.size(), 3u);
    EXPECT_EQ(m.accesses[0].a[2], 0xFF0010u);
    EXPECT_EQ(m.accesses[0].a[3], 0xFF0040u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(m.accesses[i].address, 0xFF003Eu);
        EXPECT_EQ(m.accesses[i].a[2], 0xFF000Eu);
        EXPECT_EQ(m.accesses[i].a[3], 0xFF0040u);
    }
    EXPECT_EQ(m.ctx.A[3], 0xFF003Eu);

    // CMPM.B (A7)+,(A7)+: source at A7, destination at A7 + 2, A7 up by 4.
    m.accesses.clear();
    m.ctx.A[7] = 0xFF0080;
    m.Step({0xBF0F});
    ASSERT_EQ(m.accesses.size(), 2u);
    EXPECT_EQ(m.accesses[0].address, 0xFF0080u);
    EXPECT_EQ(m.accesses[1].address, 0xFF0082u);
    EXPECT_EQ(m.accesses[1].a[7], 0xFF0082u);
    EXPECT_EQ(m.ctx.A[7], 0xFF0084u);
}

} // namespace
