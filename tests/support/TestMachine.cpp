/*
 * Builds a test machine whose CPU context maps 64 KB of RAM at address 0 and a 256-byte device
 * block, then runs the core on it. The device handlers are free functions that reach the machine
 * through the static current pointer, so the constructor and Run set current before the core can
 * call them. Every device access is appended to accesses together with the active address
 * registers, and onDeviceAccess runs inside the handler.
 */
#include "TestMachine.h"

#include "core.h"

#include <algorithm>

TestMachine* TestMachine::current = nullptr;

namespace {

void Record(bool write, int size, uint32_t address, uint32_t data) {
    TestMachine& m = *TestMachine::current;
    DeviceAccess access{write, address, data, {}, size};
    std::copy(std::begin(ActiveCpuContext().A), std::end(ActiveCpuContext().A), access.a);
    m.accesses.push_back(access);
    if (m.onDeviceAccess) m.onDeviceAccess();
}

template <int Size>
uint32_t DeviceRead(uint32_t address, const MemoryRegion*) {
    Record(false, Size, address, 0);
    const TestMachine& m = *TestMachine::current;
    // Without deviceRead, a read of the default value returns 0xABCD1234; the upper half is
    // filler.
    return m.deviceRead ? m.deviceRead(address) : 0xABCD0000u | m.deviceValue;
}

template <int Size>
void DeviceWrite(uint32_t address, uint32_t data, const MemoryRegion*) {
    Record(true, Size, address, data);
}

} // namespace

void* TestMachine::ReadByteHandler() {
    return reinterpret_cast<void*>(&DeviceRead<1>);
}
void* TestMachine::ReadWordHandler() {
    return reinterpret_cast<void*>(&DeviceRead<2>);
}
void* TestMachine::WriteByteHandler() {
    return reinterpret_cast<void*>(&DeviceWrite<1>);
}
void* TestMachine::WriteWordHandler() {
    return reinterpret_cast<void*>(&DeviceWrite<2>);
}

TestMachine::TestMachine() : TestMachine(Layout{}) {}

TestMachine::TestMachine(const Layout& layout)
    : deviceFirst(layout.deviceFirst), deviceLast(layout.deviceFirst + 0xFF), ram(RamSize / 2) {
    // The static local calls CpuBuildTable only once per process, however many machines are built.
    static bool built = (CpuBuildTable(), true);
    (void)built;
    current = this;
    const uintptr_t base = reinterpret_cast<uintptr_t>(ram.data());
    fetch[0] = {0, RamSize - 1, base};
    fetch[1] = {MapEnd, MapEnd, 0};
    // With deviceBeforeRam set, the device takes slot 0 and RAM takes slot 1. Slot 2 ends every
    // map with MapEnd.
    const size_t ramAt = layout.deviceBeforeRam ? 1 : 0;
    auto fill = [&](MemoryRegion* map, void* handler) {
        map[ramAt] = {0, RamSize - 1, nullptr, base};
        map[1 - ramAt] = {deviceFirst, deviceLast, handler, 0};
        map[2] = {MapEnd, MapEnd, nullptr, 0};
    };
    fill(readByte, ReadByteHandler());
    fill(readWord, ReadWordHandler());
    fill(writeByte, WriteByteHandler());
    fill(writeWord, WriteWordHandler());
    const MapSet maps{fetch, readByte, readWord, writeByte, writeWord};
    // All three map sets share the same arrays, so every mode sees the same memory.
    ctx.CurrentMaps = ctx.SupervisorMaps = ctx.UserMaps = maps;
    ctx.Sr = 0x2700;
    ctx.A[7] = 0x8000;
    ctx.Pc = StepAt;
}

uint32_t TestMachine::Run(int32_t budget) {
    current = this;
    CpuSetContext(&ctx);
    const uint32_t result = CpuRun(budget);
    // Copying the context back lets tests read the registers as they stood after the run.
    CpuGetContext(&ctx);
    return result;
}

uint32_t TestMachine::Step(const std::vector<uint16_t>& words) {
    uint32_t a = StepAt;
    for (uint16_t w : words) Word(a, w), a += 2;
    ctx.Pc = StepAt;
    // Zeroing the total makes the returned count cover only this run.
    ctx.CycleTotal = 0;
    Run(1);
    return ctx.CycleTotal;
}
