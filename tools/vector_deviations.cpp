#include "vector_deviations.h"

namespace {

bool HasAddressError(const VectorTest& t) {
    for (const auto& x : t.Transactions)
        if (x.Kind == 4 || x.Kind == 5) return true;
    return false;
}

// Whether the instruction took the exception of vector n: it read the vector's high word and
// went on at the handler (the final PC lies 4 beyond it).
bool TakesVector(const VectorTest& t, uint32_t n) {
    for (const auto& x : t.Transactions)
        if (x.Kind == 2 && x.FunctionCode == 5 && x.Address == n * 4 && x.Data == (t.Final.Pc - 4) >> 16)
            return true;
    return false;
}

const Deviation Table[] = {
    {"*", HasAddressError, DeviationSkip, 0, "address error (the emulated machine has none)"},

    // Control, single-operand, quick, shift and rotate instructions.
    {"*", [](const VectorTest& t) { return (t.Initial.Sr & 0x8000) && (t.Final.Ssp & 1); }, DeviationSkip, 0,
     "trace frame on an odd supervisor stack (the 68000 takes an address error)"},
    {"CLR.b", [](const VectorTest& t) { return (t.Initial.Prefetch[0] & 0x38) != 0; }, DeviationIgnoreCycles,
     0, "CLR.B to memory costs 6 + ea, not the 68000's 8 + ea"},
    {"CLR.w", [](const VectorTest& t) { return (t.Initial.Prefetch[0] & 0x38) != 0; }, DeviationIgnoreCycles,
     0, "CLR.W to memory costs 6 + ea, not the 68000's 8 + ea"},
    {"CLR.l", [](const VectorTest& t) { return (t.Initial.Prefetch[0] & 0x38) == 0; }, DeviationIgnoreCycles,
     0, "CLR.L Dn costs 8, not the 68000's 6"},
    {"TAS", [](const VectorTest& t) { return (t.Initial.Prefetch[0] & 0x38) != 0; }, DeviationIgnoreCycles, 0,
     "TAS to memory costs the timing table's 14 + ea; the vectors do not model its read-modify-write cycle"},
    {"NBCD", [](const VectorTest&) { return true; }, DeviationIgnoreFlags, 0x02,
     "V is undefined after NBCD on the 68000; the core clears it"},
    {"CHK", [](const VectorTest& t) { return TakesVector(t, 6); }, DeviationIgnoreCycles, 0,
     "a CHK trap costs 40 + ea; the 68000 takes 38 + ea for some operands"},
    {"TRAPV", [](const VectorTest& t) { return TakesVector(t, 7); }, DeviationIgnoreCycles, 0,
     "a TRAPV trap costs 38 cycles, not the 68000's 34"},

    // Immediate, bit, MOVEP and MOVE instructions.
    // BCHG, BCLR and BSET on a data register with a bit number below 16 (an immediate's low byte,
    // or the register named in bits 11-9): the 68000 is 2 cycles faster there than for bits 16-31,
    // which the core charges for every bit.
    {"*",
     [](const VectorTest& t) {
         const uint32_t op = t.Initial.Prefetch[0];
         const bool isStatic = (op & 0xFF00) == 0x0800, isDynamic = (op & 0xF100) == 0x0100;
         if ((op & 0x38) != 0 || (op & 0xC0) == 0 || !(isStatic || isDynamic)) return false;
         const uint32_t bit = isStatic ? t.Initial.Prefetch[1] : t.Initial.D[(op >> 9) & 7];
         return (bit & 31) < 16;
     },
     DeviationIgnoreCycles, 0, "bit change on a register, bit 0-15: charged the cost of bits 16-31"},
    {"BTST", [](const VectorTest& t) { return (t.Initial.Prefetch[0] & 0xF1FF) == 0x013C; },
     DeviationIgnoreCycles, 0, "BTST Dn,#data: charged the published 8 cycles, the chip takes 10"},
    // A trace exception after an instruction that left the supervisor stack pointer odd: a 68000
    // would take an address error while stacking the frame, which the expected frame cannot show.
    {"*", [](const VectorTest& t) { return (t.Initial.Sr & 0x8000) && (t.Final.Ssp & 1); }, DeviationSkip, 0,
     "trace frame at an odd SSP (address error on a 68000)"},

    // Arithmetic and logic instructions.
};

} // namespace

std::vector<const Deviation*> DeviationsFor(const std::string& instruction, const VectorTest& test) {
    std::vector<const Deviation*> out;
    for (const Deviation& d : Table)
        if ((std::string(d.Instruction) == "*" || instruction == d.Instruction) && d.Applies(test))
            out.push_back(&d);
    return out;
}
