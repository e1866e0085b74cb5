// Builds the opcode table from the families' decoding rules.
#include "core.h"
#include "families.h"

namespace {
int DoubleDefinitions = 0;
}

void OpcodeDefine(uint32_t opcode, OpcodeHandler handler) {
    OpcodeHandler& slot = OpcodeHandlerTable[opcode & 0xFFFF];
    if (slot != &CpuIllegalInstruction) ++DoubleDefinitions;
    slot = handler;
}

int OpcodeDoubleDefinitions() {
    return DoubleDefinitions;
}

int CpuBuildTable() {
    DoubleDefinitions = 0;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        const uint32_t line = op >> 12;
        OpcodeHandlerTable[op] = line == 0xA ? &CpuLineA : line == 0xF ? &CpuLineF : &CpuIllegalInstruction;
    }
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
    return 0;
}
