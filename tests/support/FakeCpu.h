// A scripted stand-in for the 68000 core, for testing the machine without it.
//
// Context exchange and the cycle count behave as the core's interface describes; reset and
// PeekWord are the core's own map code. CpuRun runs a script instead of code: the script charges cycles,
// reaches the current maps through MapBus (so handlers run as they would inside a real instruction) and
// returns the run's result code.
#pragma once

#include "cpu68k/cpu68k.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace fakecpu {

using RunScript = std::function<uint32_t(int32_t budget)>;

// Clears all state: no script (a run then charges its whole budget and ends normally),
// no recorded budgets.
void Reset();
void SetRunScript(RunScript script);

CpuContext& Active();
void Charge(uint32_t cycles);
bool SliceEnded();
bool InRun();

struct Log {
    std::vector<int32_t> Budgets;
    int BuildTableCalls = 0;
    int ResetCalls = 0;
};
const Log& Calls();

} // namespace fakecpu
