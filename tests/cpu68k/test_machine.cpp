/*
 * Builds a small machine around the 68000 core. The constructor sets up a fetch map and data maps
 * that send RAM accesses straight into the ram vector and device-block accesses to two handlers.
 * Run copies ctx into the core, runs it and copies it back. The handlers have no machine
 * parameter, so they reach their machine through the static current pointer. Both the constructor
 * and Run set that pointer, so only the machine set last receives device accesses.
 */
#include "test_machine.h"

TestMachine* TestMachine::current = nullptr;

namespace {

// Logs the read before the hook runs, so a hook that ends the slice still leaves the access
// recorded.
uint32_t DeviceRead(uint32_t address, const MemoryRegion*) {
    TestMachine& m = *TestMachine::current;
    m.accesses.push_back({false, address, 0});
    if (m.onDeviceAccess) m.onDeviceAccess();
    return 0xABCD0000u | m.deviceValue; // the upper half must be ignored
}

void DeviceWrite(uint32_t address, uint32_t data, const MemoryRegion*) {
    TestMachine& m = *TestMachine::current;
    m.accesses.push_back({true, address, data});
    if (m.onDeviceAccess) m.onDeviceAccess();
}

} // namespace

TestMachine::TestMachine() : ram(RamSize / 2) {
    // The static's initialiser runs on the first construction only, so the core's table is built
    // once per process.
    static bool built = (CpuBuildTable(), true);
    (void)built;
    current = this;
    const uintptr_t base = reinterpret_cast<uintptr_t>(ram.data());
    fetch[0] = {0, RamSize - 1, base};
    // An entry whose bounds are both MapEnd closes each map.
    fetch[1] = {MapEnd, MapEnd, 0};
    data[0] = {0, RamSize - 1, nullptr, base};
    data[1] = {DeviceFirst, DeviceLast, nullptr, 0};
    data[2] = {MapEnd, MapEnd, nullptr, 0};
    // The maps are static, so they outlive the constructor. Each new machine rewrites them with
    // its own RAM base.
    static MemoryRegion readMap[3], writeMap[3];
    readMap[0] = writeMap[0] = data[0];
    readMap[1] = data[1];
    readMap[1].Handler = reinterpret_cast<void*>(&DeviceRead);
    writeMap[1] = data[1];
    writeMap[1].Handler = reinterpret_cast<void*>(&DeviceWrite);
    readMap[2] = writeMap[2] = data[2];
    const MapSet maps{fetch, readMap, readMap, writeMap, writeMap};
    ctx.CurrentMaps = ctx.SupervisorMaps = ctx.UserMaps = maps;
    // Starts in supervisor mode with interrupt mask 7. The stack sits at 0x8000 and the code at
    // 0x1000, both inside the 64 KB of RAM.
    ctx.Sr = 0x2700;
    ctx.A[7] = 0x8000;
    ctx.Pc = 0x1000;
}

uint32_t TestMachine::Run(int32_t budget) {
    current = this;
    CpuSetContext(&ctx);
    const uint32_t result = CpuRun(budget);
    CpuGetContext(&ctx);
    return result;
}
