#include "vector_deviations.h"

namespace {

// --- Predicates of the arithmetic and logic instructions ---

// DIVU/DIVS that completes (a zero divisor reads vector 5 at 0x14).
bool DivisionCompletes(const VectorTest& t) {
    for (const auto& x : t.Transactions)
        if (x.Kind == 2 && x.FunctionCode == 5 && x.Address == 0x14) return false;
    return true;
}

// A quotient too large for 16 bits: the core clears N, the chip sets it.
bool DivisionOverflows(const VectorTest& t) {
    return DivisionCompletes(t) && (t.Final.Sr & 2);
}

// ABCD and SBCD leave V set on the chip in some cases; the core always clears it.
bool DecimalSetsV(const VectorTest& t) {
    return t.Final.Sr & 2;
}

// The byte at a 24-bit address of a state's memory list, or -1 when it is not listed.
int StateByte(const VectorState& s, uint32_t address) {
    address &= 0xFFFFFF;
    for (const auto& [a, w] : s.Memory)
        if ((a & 0xFFFFFE) == (address & 0xFFFFFE)) return (address & 1) ? (w & 0xFF) : (w >> 8);
    return -1;
}

// SBCD whose result byte or borrow on the chip differs from the core's decimal adjust, which
// corrects the plain difference b = dst - src - X by 6 when its low digit is above 9 or the low
// digits borrow (borrowing out when b < 6), and by 0x60 when b > 0x99 or the bytes borrow. The
// two agree on every pair of decimal bytes; they part on some bytes with a digit above 9.
bool SbcdAdjustDiffers(const VectorTest& t) {
    const VectorState &in = t.Initial, &out = t.Final;
    const uint32_t op = in.Prefetch[0], x = (op >> 9) & 7, y = op & 7, xin = (in.Sr >> 4) & 1;
    int dst, src, result;
    if (op & 8) {
        auto a = [](const VectorState& st, uint32_t r) {
            return r < 7 ? st.A[r] : (st.Sr & 0x2000) ? st.Ssp : st.Usp;
        };
        const uint32_t source = a(in, y) - (y == 7 ? 2 : 1);
        const uint32_t destination = (x == y ? source : a(in, x)) - (x == 7 ? 2 : 1);
        src = StateByte(in, source);
        dst = StateByte(in, destination);
        result = StateByte(out, destination);
        if (src < 0 || dst < 0 || result < 0) return false;
    } else {
        dst = in.D[x] & 0xFF;
        src = in.D[y] & 0xFF;
        result = out.D[x] & 0xFF;
    }
    const int b = (dst - src - int(xin)) & 0xFF;
    int r = b, borrow = 0;
    if ((b & 15) > 9 || (dst & 15) < (src & 15) + int(xin)) {
        r -= 6;
        borrow = b < 6;
    }
    if (b > 0x99 || dst < src + int(xin)) {
        r -= 0x60;
        borrow = 1;
    }
    return (r & 0xFF) != result || borrow != int(out.Sr & 1);
}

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
    // A trace exception after an instruction that left the supervisor stack pointer odd: a 68000
    // would take an address error while stacking the frame, which the expected frame cannot show.
    {"*", [](const VectorTest& t) { return (t.Initial.Sr & 0x8000) && (t.Final.Ssp & 1); }, DeviationSkip, 0,
     "trace frame on an odd supervisor stack (the 68000 takes an address error)"},

    // Control, single-operand, quick, shift and rotate instructions.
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
    {"AND.l", [](const VectorTest& t) { return (t.Initial.Prefetch[0] & 0xFFF8) == 0x0280; },
     DeviationIgnoreCycles, 0, "ANDI.L #,Dn: charged the published 14 cycles, the chip takes 16"},
    {"BTST", [](const VectorTest& t) { return (t.Initial.Prefetch[0] & 0xF1FF) == 0x013C; },
     DeviationIgnoreCycles, 0, "BTST Dn,#data: charged the published 8 cycles, the chip takes 10"},

    // Arithmetic and logic instructions.
    {"DIVU", DivisionCompletes, DeviationIgnoreCycles, 0, "fixed division time 133 + EA"},
    {"DIVS", DivisionCompletes, DeviationIgnoreCycles, 0, "fixed division time 150 + EA"},
    {"DIVU", DivisionOverflows, DeviationIgnoreFlags, 0x08, "overflow clears N (the chip sets it)"},
    {"DIVS", DivisionOverflows, DeviationIgnoreFlags, 0x08, "overflow clears N (the chip sets it)"},
    {"ABCD", DecimalSetsV, DeviationIgnoreFlags, 0x02, "V always cleared (undefined on the 68000)"},
    {"SBCD", DecimalSetsV, DeviationIgnoreFlags, 0x02, "V always cleared (undefined on the 68000)"},
    {"SBCD", SbcdAdjustDiffers, DeviationSkip, 0, "non-decimal digit: the core's decimal adjust differs"},
};

} // namespace

std::vector<const Deviation*> DeviationsFor(const std::string& instruction, const VectorTest& test) {
    std::vector<const Deviation*> out;
    for (const Deviation& d : Table)
        if ((std::string(d.Instruction) == "*" || instruction == d.Instruction) && d.Applies(test))
            out.push_back(&d);
    return out;
}
