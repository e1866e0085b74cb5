// The host operations that run instructions. This unit is built without the register
// reservation of the core's other units (it does not include core.h), so it can keep the
// registers the run takes over as the calling convention wants them kept (see
// run_registers.h).
#include "cpu68k.h"
#include "run_registers.h"

uint32_t CpuRunInside(int32_t budget);
void CpuTakeInterruptsInside();

namespace {

// Tells the compiler that the run's registers change here, so that the function saves and
// restores them for its caller.
inline void RunRegistersChanged() {
#if CPU_RUN_REGISTERS
    asm volatile("" ::: "r13", "r14", "r15");
#endif
}

} // namespace

uint32_t CpuRun(int32_t budget) {
    const uint32_t result = CpuRunInside(budget);
    RunRegistersChanged();
    return result;
}

void CpuTakeInterrupts() {
    CpuTakeInterruptsInside();
    RunRegistersChanged();
}
