// The opcode table of lines 4, 5 and E against the counts of valid and illegal words and of
// handlers that the decoding rules of these lines give.
#include "core.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Fixture over the global opcode handler table, which the whole suite shares and builds only once.
class ControlCensus : public ::testing::Test {
  protected:
    // Every test reads OpcodeHandlerTable, so a nonzero result from CpuBuildTable stops the suite
    // before any test runs.
    static void SetUpTestSuite() { ASSERT_EQ(CpuBuildTable(), 0); }

    // A word is counted as valid when its table slot points anywhere other than
    // CpuIllegalInstruction.
    static bool Valid(uint32_t word) { return OpcodeHandlerTable[word] != &CpuIllegalInstruction; }
    // Counts valid words over an inclusive range. For example, 0x4E80..0x4EBF covers 64 words.
    static int ValidIn(uint32_t first, uint32_t last) {
        int n = 0;
        for (uint32_t w = first; w <= last; ++w) n += Valid(w);
        return n;
    }
    // Counts distinct handler pointers among the valid words that pass the optional filter. The
    // set collapses words that share a handler, so the result is the number of separate routines,
    // not the number of words.
    static size_t HandlersIn(uint32_t first, uint32_t last, bool (*select)(uint32_t) = nullptr) {
        std::set<OpcodeHandler> handlers;
        for (uint32_t w = first; w <= last; ++w)
            if (Valid(w) && (!select || select(w))) handlers.insert(OpcodeHandlerTable[w]);
        return handlers.size();
    }
};

TEST_F(ControlCensus, NoWordIsDefinedTwice) {
    EXPECT_EQ(OpcodeDoubleDefinitions(), 0);
}

// An inclusive word range, its expected count of valid words, and a label that is printed when the
// check fails.
struct Block {
    uint32_t First, Last;
    int Valid;
    const char* What;
};

TEST_F(ControlCensus, Line4BlocksHoldTheirValidWords) {
    const Block blocks[] = {
        {0x4000, 0x40BF, 150, "NEGX"},
        {0x40C0, 0x40FF, 50, "MOVE from SR"},
        {0x4200, 0x42BF, 150, "CLR"},
        {0x42C0, 0x42FF, 0, "CLR size 11"},
        {0x4400, 0x44BF, 150, "NEG"},
        {0x44C0, 0x44FF, 53, "MOVE to CCR"},
        {0x4600, 0x46BF, 150, "NOT"},
        {0x46C0, 0x46FF, 53, "MOVE to SR"},
        {0x4800, 0x483F, 50, "NBCD"},
        {0x4840, 0x487F, 36, "SWAP, PEA"},
        {0x4880, 0x48BF, 42, "EXT.W, MOVEM.W to memory"},
        {0x48C0, 0x48FF, 42, "EXT.L, MOVEM.L to memory"},
        {0x4A00, 0x4ABF, 150, "TST"},
        {0x4AC0, 0x4AFF, 50, "TAS"},
        {0x4C00, 0x4C8F, 0, "undefined"},
        {0x4C90, 0x4CBF, 36, "MOVEM.W to registers"},
        {0x4CC0, 0x4CFF, 36, "MOVEM.L to registers"},
        {0x4E00, 0x4E3F, 0, "undefined"},
        {0x4E40, 0x4E7F, 55, "TRAP .. RTR"},
        {0x4E80, 0x4EBF, 28, "JSR"},
        {0x4EC0, 0x4EFF, 28, "JMP"},
    };
    int total = 0;
    for (const Block& b : blocks) {
        EXPECT_EQ(ValidIn(b.First, b.Last), b.Valid) << b.What;
        total += b.Valid;
    }
    // These blocks repeat every 0x200, once for each value of bits 11-9 with bit 8 set. For n = 2
    // the base is 0x4500: 0x4500-0x457F holds no valid word, 0x4580-0x45BF is CHK and
    // 0x45C0-0x45FF is LEA.
    for (uint32_t n = 0; n < 8; ++n) {
        const uint32_t base = 0x4100 + 0x200 * n;
        EXPECT_EQ(ValidIn(base, base + 0x7F), 0) << "register field " << n;
        EXPECT_EQ(ValidIn(base + 0x80, base + 0xBF), 53) << "CHK, register field " << n;
        EXPECT_EQ(ValidIn(base + 0xC0, base + 0xFF), 28) << "LEA, register field " << n;
        total += 53 + 28;
    }
    EXPECT_EQ(ValidIn(0x4000, 0x4FFF), total);
}

TEST_F(ControlCensus, Line5HasItsIllegalWords) {
    // Illegal words are the 4096 words of the line minus the valid ones.
    EXPECT_EQ(0x1000 - ValidIn(0x5000, 0x5FFF), 512);
    // ADDQ/SUBQ.B with An: 128; ADDQ/SUBQ with mode 7 register 2-7: 288; Scc likewise: 96.
    int byteAn = 0, quickMode7 = 0, sccMode7 = 0;
    for (uint32_t w = 0x5000; w <= 0x5FFF; ++w) {
        // Size is bits 7-6, mode is bits 5-3 and register is bits 2-0.
        const uint32_t size = (w >> 6) & 3, mode = (w >> 3) & 7, reg = w & 7;
        if (Valid(w)) continue;
        if (size == 0 && mode == 1) ++byteAn;
        if (size != 3 && mode == 7 && reg >= 2) ++quickMode7;
        if (size == 3 && mode == 7 && reg >= 2) ++sccMode7;
    }
    EXPECT_EQ(byteAn, 128);
    EXPECT_EQ(quickMode7, 288);
    EXPECT_EQ(sccMode7, 96);
}

TEST_F(ControlCensus, LineEHasItsIllegalWords) {
    // The line has 4096 - 688 = 3408 valid words, which the two checks below split as 3072 + 336.
    EXPECT_EQ(0x1000 - ValidIn(0xE000, 0xEFFF), 688);
    int registerForms = 0, memoryForms = 0;
    for (uint32_t w = 0xE000; w <= 0xEFFF; ++w) {
        if (!Valid(w)) continue;
        ((w >> 6) & 3) == 3 ? ++memoryForms : ++registerForms;
    }
    // Register forms (size bits not 3) make up 3 × 1024 = 3072 words, so every one of them must be
    // valid.
    EXPECT_EQ(registerForms, 3072);
    EXPECT_EQ(memoryForms, 336);
}

TEST_F(ControlCensus, NamedWordsAreIllegal) {
    // Each word here must map to the illegal handler. The hex manipulator makes a failure print
    // the word in hex.
    for (uint32_t w :
         {0x4008u, 0x403Au, 0x4208u, 0x42C0u, 0x4808u, 0x4A3Cu, 0x4AFAu, 0x4AFCu, 0x40C8u, 0x40FCu,
          0x46FDu, 0x4898u, 0x4CA0u, 0x4C00u, 0x4100u, 0x4E00u, 0x4E74u, 0x4E7Au, 0x4E80u, 0x4ED8u,
          0x41C0u, 0x5008u, 0x513Cu, 0x57FBu, 0xE0C0u, 0xE0C8u, 0xE8C0u, 0xE0FAu, 0xE0FCu})
        EXPECT_FALSE(Valid(w)) << std::hex << w;
    // Each word here must have a real handler.
    for (uint32_t w :
         {0x4180u, 0x4E71u, 0x4E72u, 0x4E76u, 0x5040u, 0x51C8u, 0xE108u, 0xE7F9u, 0x4CFBu, 0x44FCu})
        EXPECT_TRUE(Valid(w)) << std::hex << w;
}

TEST_F(ControlCensus, OneHandlerPerPattern) {
    // Line E: operation x direction x size x count form x bits 11-9 x data register; memory:
    // operation x mode.
    EXPECT_EQ(HandlersIn(0xE000, 0xEFFF, [](uint32_t w) { return ((w >> 6) & 3) != 3; }), 3072u);
    // The 336 valid memory-form words share 56 handlers.
    EXPECT_EQ(HandlersIn(0xE000, 0xEFFF, [](uint32_t w) { return ((w >> 6) & 3) == 3; }), 56u);
    // Line 5: ADDQ/SUBQ 976 (one per data and address register, one per memory mode), Scc 128,
    // DBcc 128 (one per register).
    EXPECT_EQ(HandlersIn(0x5000, 0x5FFF, [](uint32_t w) { return ((w >> 6) & 3) != 3; }), 976u);
    // Scc is size 3 with any mode but 1. Mode 1 is DBcc, which the next check counts separately.
    EXPECT_EQ(
        HandlersIn(0x5000, 0x5FFF, [](uint32_t w) { return ((w >> 6) & 3) == 3 && ((w >> 3) & 7) != 1; }),
        128u);
    EXPECT_EQ(
        HandlersIn(0x5000, 0x5FFF, [](uint32_t w) { return ((w >> 6) & 3) == 3 && ((w >> 3) & 7) == 1; }),
        128u);
    // Line 4: CHK 88, LEA 224 and JSR 28 (one per address register of (An), d16(An) and
    // d8(An,Xn)), JMP 7, and one each for the fixed words.
    EXPECT_EQ(HandlersIn(0x4000, 0x4FFF, [](uint32_t w) { return (w & 0x1C0) == 0x180; }), 88u);
    // The mask 0x1C0 picks bits 8-6. Pattern 0x180 selects CHK words and 0x1C0 selects LEA words.
    EXPECT_EQ(HandlersIn(0x4000, 0x4FFF, [](uint32_t w) { return (w & 0x1C0) == 0x1C0; }), 224u);
    // Every one of the 28 valid JSR words has its own handler, while the 28 JMP words share 7.
    EXPECT_EQ(HandlersIn(0x4E80, 0x4EBF), 28u);
    EXPECT_EQ(HandlersIn(0x4EC0, 0x4EFF), 7u);
    // Each of these ranges must be served by a single shared handler. For example, all 16 words of
    // 0x4E40-0x4E4F share one.
    for (auto [first, last] : {std::pair{0x4E40u, 0x4E4Fu},
                               {0x4E50u, 0x4E57u},
                               {0x4E58u, 0x4E5Fu},
                               {0x4E60u, 0x4E67u},
                               {0x4E68u, 0x4E6Fu}})
        EXPECT_EQ(HandlersIn(first, last), 1u) << std::hex << first;
    EXPECT_EQ(HandlersIn(0x4E70, 0x4E7F), 7u);
}

} // namespace
