// The parsers use the machine's memory and text helpers but never run 68000 code: this stands
// in for the processor core so that the fuzz targets need not build it. Running code stops the
// fuzzer, since a parser that starts to do so needs the real core here.
#include "cpu68k/cpu68k.h"

#include <cstdlib>

int CpuBuildTable() {
    return 0;
}
uint32_t CpuRun(int32_t) {
    std::abort();
}
int CpuGetContext(CpuContext*) {
    return 0;
}
int CpuSetContext(const CpuContext*) {
    return 0;
}
uint32_t CpuCycleTotal() {
    return 0;
}
uint32_t CpuTakeCycleTotal() {
    return 0;
}
void CpuEndSlice() {}
int32_t CpuPeekWord(uint32_t) {
    return -1;
}
int32_t CpuReset() {
    return 0;
}
// The machine raises Paula's interrupts when its registers are written; with no core they go nowhere.
int32_t CpuRequestInterrupt(int32_t, int32_t) {
    return 0;
}
