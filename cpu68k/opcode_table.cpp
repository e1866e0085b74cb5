// Builds the opcode table from the families' decoding rules.
#include "core.h"
#include "families.h"

#include <mutex>

// Indexed by the whole 16-bit opcode word; BuildTable fills every entry before any registration
// runs.
OpcodeHandler OpcodeHandlerTable[65536];

namespace {
int DoubleDefinitions = 0;
} // namespace

void OpcodeDefine(uint32_t opcode, OpcodeHandler handler) {
    OpcodeHandler& slot = OpcodeHandlerTable[opcode & 0xFFFF];
    // Only the illegal handler marks a free slot, so overwriting a line A or F default also counts
    // as a double definition.
    if (slot != &CpuIllegalInstruction) ++DoubleDefinitions;
    slot = handler;
}

namespace {

void BuildTable() {
    DoubleDefinitions = 0;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        const uint32_t line = op >> 12;
        // Opcodes 0xA000-0xAFFF go to CpuLineA and 0xF000-0xFFFF to CpuLineF; every other opcode
        // starts illegal until a family claims it.
        OpcodeHandlerTable[op] = line == 0xA ? &CpuLineA : line == 0xF ? &CpuLineF : &CpuIllegalInstruction;
    }
    // When two families define the same opcode, the later call here wins and the clash is counted.
    RegisterBranches();
    RegisterSingleOperand();
    RegisterStatusMoves();
    RegisterMovemPea();
    RegisterJumps();
    RegisterControl();
    RegisterQuick();
    RegisterShifts();
    RegisterImmediate();
    RegisterBitOps();
    RegisterMovep();
    RegisterMoves();
    RegisterLine8();
    RegisterLine9();
    RegisterLineB();
    RegisterLineC();
    RegisterLineD();
}

} // namespace

int OpcodeDoubleDefinitions() {
    return DoubleDefinitions;
}

// Built once, by whichever thread comes first; the others wait for it.
int CpuBuildTable() {
    static std::once_flag built;
    std::call_once(built, BuildTable);
    return 0;
}
