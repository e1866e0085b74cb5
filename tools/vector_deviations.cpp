#include "vector_deviations.h"

namespace {

bool HasAddressError(const VectorTest& t) {
    for (const auto& x : t.Transactions)
        if (x.Kind == 4 || x.Kind == 5) return true;
    return false;
}

// Bit number of a BTST/BCHG/BCLR/BSET case: the extension word's low byte (0x08xx) or the data
// register named in bits 11-9.
uint32_t BitNumber(const VectorTest& t) {
    const uint32_t op = t.Initial.Prefetch[0];
    return (op & 0xFF00) == 0x0800 ? (t.Initial.Prefetch[1] & 0xFF) : t.Initial.D[(op >> 9) & 7];
}

// BCHG, BCLR or BSET on a data register with a bit number below 16: the 68000 is 2 cycles faster
// there than for bits 16-31, which the core charges for every bit.
bool RegisterBitBelow16(const VectorTest& t) {
    return (t.Initial.Prefetch[0] & 0x38) == 0 && (BitNumber(t) & 31) < 16;
}

// BTST Dn,#data: the core charges the published time, 8; the chip takes 10.
bool BitTestImmediate(const VectorTest& t) {
    return (t.Initial.Prefetch[0] & 0xF13F) == 0x013C;
}

// A trace exception follows an instruction that left A7 odd: a 68000 would take an address
// error while stacking its frame, which the runner's expected frame does not model.
bool TraceWithOddStack(const VectorTest& t) {
    const uint32_t sp = (t.Final.Sr & 0x2000) ? t.Final.Ssp : t.Final.Usp;
    return (t.Initial.Sr & 0x8000) && (sp & 1);
}

const Deviation Table[] = {
    {"*", HasAddressError, DeviationSkip, 0, "address error (the emulated machine has none)"},

    // Control, single-operand, quick, shift and rotate instructions.

    // Immediate, bit, MOVEP and MOVE instructions.
    {"BCHG", RegisterBitBelow16, DeviationIgnoreCycles, 0, "register bit 0-15: fixed cost of bits 16-31"},
    {"BCLR", RegisterBitBelow16, DeviationIgnoreCycles, 0, "register bit 0-15: fixed cost of bits 16-31"},
    {"BSET", RegisterBitBelow16, DeviationIgnoreCycles, 0, "register bit 0-15: fixed cost of bits 16-31"},
    {"BTST", BitTestImmediate, DeviationIgnoreCycles, 0, "BTST Dn,#data: published time 8, chip 10"},
    {"MOVEA.w", TraceWithOddStack, DeviationSkip, 0, "trace frame at an odd A7 (address error on a 68000)"},
    {"MOVEA.l", TraceWithOddStack, DeviationSkip, 0, "trace frame at an odd A7 (address error on a 68000)"},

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
