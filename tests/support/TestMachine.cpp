#include "TestMachine.h"

#include "core.h"

#include <algorithm>

TestMachine* TestMachine::current = nullptr;

namespace {

DeviceAccess Record(bool write, uint32_t address, uint32_t data) {
    DeviceAccess access{write, address, data, {}};
    std::copy(std::begin(ActiveCpuContext.A), std::end(ActiveCpuContext.A), access.a);
    return access;
}

uint32_t DeviceRead(uint32_t address, const MemoryRegion*) {
    TestMachine& m = *TestMachine::current;
    m.accesses.push_back(Record(false, address, 0));
    if (m.onDeviceAccess) m.onDeviceAccess();
    return 0xABCD0000u | m.deviceValue;
}

void DeviceWrite(uint32_t address, uint32_t data, const MemoryRegion*) {
    TestMachine& m = *TestMachine::current;
    m.accesses.push_back(Record(true, address, data));
    if (m.onDeviceAccess) m.onDeviceAccess();
}

} // namespace

TestMachine::TestMachine() : ram(RamSize / 2) {
    static bool built = (CpuBuildTable(), true);
    (void)built;
    current = this;
    const uintptr_t base = reinterpret_cast<uintptr_t>(ram.data());
    fetch[0] = {0, RamSize - 1, base};
    fetch[1] = {MapEnd, MapEnd, 0};
    data[0] = {0, RamSize - 1, nullptr, base};
    data[1] = {DeviceFirst, DeviceLast, nullptr, 0};
    data[2] = {MapEnd, MapEnd, nullptr, 0};
    std::copy(std::begin(data), std::end(data), readMap);
    std::copy(std::begin(data), std::end(data), writeMap);
    readMap[1].Handler = reinterpret_cast<void*>(&DeviceRead);
    writeMap[1].Handler = reinterpret_cast<void*>(&DeviceWrite);
    const MapSet maps{fetch, readMap, readMap, writeMap, writeMap};
    ctx.CurrentMaps = ctx.SupervisorMaps = ctx.UserMaps = maps;
    ctx.Sr = 0x2700;
    ctx.A[7] = 0x8000;
    ctx.Pc = StepAt;
}

uint32_t TestMachine::Run(int32_t budget) {
    current = this;
    CpuSetContext(&ctx);
    const uint32_t result = CpuRun(budget);
    CpuGetContext(&ctx);
    return result;
}

uint32_t TestMachine::Step(const std::vector<uint16_t>& words) {
    uint32_t a = StepAt;
    for (uint16_t w : words) Word(a, w), a += 2;
    ctx.Pc = StepAt;
    ctx.CycleTotal = 0;
    Run(1);
    return ctx.CycleTotal;
}
