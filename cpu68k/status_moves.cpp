// MOVE from SR, MOVE to CCR and MOVE to SR.
#include "ea_define.h"
#include "families.h"

namespace {

// Not privileged on the 68000. The destination is written without being read.
template <EaMode M>
void MoveFromSr(uint32_t opcode) {
    EaWrite<M, 2>(opcode & 7, CpuGetSr());
    CpuComplete(M == EaDn ? 6 : 8 + EaTime<M, 2>);
}

template <EaMode M>
void MoveToCcr(uint32_t opcode) {
    CpuUnpackCcr(EaRead<M, 2>(opcode & 7));
    CpuComplete(12 + EaTime<M, 2>);
}

// The source is read (and its address register stepped) before the stacks are switched, so
// MOVE (A7)+,SR pops from the supervisor stack.
template <EaMode M>
void MoveToSr(uint32_t opcode) {
    if (!CpuSupervisor()) {
        CpuPrivilegeViolation(opcode);
        return;
    }
    CpuLoadSr(EaRead<M, 2>(opcode & 7));
    CpuCharge(12 + EaTime<M, 2>);
    CpuResumeAfterSrChange();
}

} // namespace

void RegisterStatusMoves() {
    DefineEaModes<EaIsDataAlterable>(0x40C0, []<EaMode M>() { return &MoveFromSr<M>; });
    DefineEaModes<EaIsData>(0x44C0, []<EaMode M>() { return &MoveToCcr<M>; });
    DefineEaModes<EaIsData>(0x46C0, []<EaMode M>() { return &MoveToSr<M>; });
}
