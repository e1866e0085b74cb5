// A small machine for core tests: 64 KB of RAM at address 0 and a device block at 0xFF0000
// whose handlers record every access.
#pragma once

#include "cpu68k.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

struct DeviceAccess {
    bool write;
    uint32_t address;
    uint32_t data;
    uint32_t a[8]; // the address registers while the device is reached
};

class TestMachine {
  public:
    static constexpr uint32_t RamSize = 0x10000;
    static constexpr uint32_t DeviceFirst = 0xFF0000, DeviceLast = 0xFF00FF;
    static constexpr uint32_t StepAt = 0x1000; // where Step places its instruction, the initial PC

    TestMachine();
    // The maps point into this object.
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    void Word(uint32_t address, uint16_t value) { ram[(address & (RamSize - 1)) / 2] = value; }
    void Long(uint32_t address, uint32_t value) {
        Word(address, uint16_t(value >> 16));
        Word(address + 2, uint16_t(value));
    }
    void Byte(uint32_t address, uint8_t value) {
        uint16_t& w = ram[(address & (RamSize - 1)) / 2];
        w = (address & 1) ? uint16_t((w & 0xFF00) | value) : uint16_t((w & 0x00FF) | value << 8);
    }
    // Writes consecutive words from address on.
    void Code(uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) Word(address, w), address += 2;
    }
    uint16_t WordAt(uint32_t address) const { return ram[(address & (RamSize - 1)) / 2]; }
    uint32_t LongAt(uint32_t address) const { return uint32_t(WordAt(address)) << 16 | WordAt(address + 2); }
    uint8_t ByteAt(uint32_t address) const {
        const uint16_t w = WordAt(address);
        return (address & 1) ? uint8_t(w) : uint8_t(w >> 8);
    }

    void SetFlags(uint32_t ccr) { ctx.Sr = uint16_t((ctx.Sr & 0xFF00) | ccr); }
    uint32_t Flags() const { return ctx.Sr & 0x1F; }

    // Runs the context for a budget and takes it back.
    uint32_t Run(int32_t budget);
    // Runs the one instruction placed at Code; returns the cycles it took.
    uint32_t Step(const std::vector<uint16_t>& words);

    CpuContext ctx{};
    std::vector<uint16_t> ram;
    std::vector<DeviceAccess> accesses;
    uint16_t deviceValue = 0x1234;        // device reads give it, with an upper half to be ignored
    std::function<void()> onDeviceAccess; // runs inside the handler, e.g. to end the slice

    FetchRegion fetch[2];
    MemoryRegion data[3];

    static TestMachine* current;

  private:
    MemoryRegion readMap[3], writeMap[3];
};
