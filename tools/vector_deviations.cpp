#include "vector_deviations.h"

namespace {

bool HasAddressError(const VectorTest& t) {
    for (const auto& x : t.Transactions)
        if (x.Kind == 4 || x.Kind == 5) return true;
    return false;
}

const Deviation Table[] = {
    {"*", HasAddressError, DeviationSkip, 0, "address error (the emulated machine has none)"},

    // Control, single-operand, quick, shift and rotate instructions.

    // Immediate, bit, MOVEP and MOVE instructions.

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
