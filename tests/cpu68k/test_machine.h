// A small machine for core tests: 64 KB of RAM at address 0 and a device block at 0xFF0000
// whose handlers record every access.
#pragma once

#include "cpu68k.h"

#include <cstdint>
#include <functional>
#include <vector>

struct DeviceAccess {
    bool write;
    uint32_t address;
    uint32_t data;
};

class TestMachine {
  public:
    static constexpr uint32_t RamSize = 0x10000;
    static constexpr uint32_t DeviceFirst = 0xFF0000, DeviceLast = 0xFF00FF;

    TestMachine();

    void Word(uint32_t address, uint16_t value) { ram[(address & (RamSize - 1)) / 2] = value; }
    void Long(uint32_t address, uint32_t value) {
        Word(address, uint16_t(value >> 16));
        Word(address + 2, uint16_t(value));
    }
    // Writes consecutive words from address on.
    void Code(uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) Word(address, w), address += 2;
    }
    uint16_t WordAt(uint32_t address) const { return ram[(address & (RamSize - 1)) / 2]; }
    uint32_t LongAt(uint32_t address) const { return uint32_t(WordAt(address)) << 16 | WordAt(address + 2); }

    // Runs the context for a budget and takes it back.
    uint32_t Run(int32_t budget);

    CpuContext ctx{};
    std::vector<uint16_t> ram;
    std::vector<DeviceAccess> accesses;
    uint16_t deviceValue = 0x1234;
    std::function<void()> onDeviceAccess; // runs inside the handler, e.g. to end the slice

    FetchRegion fetch[2];
    MemoryRegion data[3];

    static TestMachine* current;
};
