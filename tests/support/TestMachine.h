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
    int size;      // 1 through the byte maps, 2 through the word maps
};

class TestMachine {
  public:
    static constexpr uint32_t RamSize = 0x10000;
    static constexpr uint32_t StepAt = 0x1000; // where Step places its instruction, the initial PC

    // Where the device block lies, and whether the maps list it before the RAM (so that no
    // access takes the first region's fast path).
    struct Layout {
        uint32_t deviceFirst = 0xFF0000;
        bool deviceBeforeRam = false;
    };

    TestMachine();
    explicit TestMachine(const Layout& layout);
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
    // Runs the one instruction placed at StepAt; returns the cycles it took.
    uint32_t Step(const std::vector<uint16_t>& words);

    // The device's handlers, for maps a test builds itself; they record into the current machine.
    static void* ReadByteHandler();
    static void* ReadWordHandler();
    static void* WriteByteHandler();
    static void* WriteWordHandler();

    const uint32_t deviceFirst, deviceLast;
    CpuContext ctx{};
    std::vector<uint16_t> ram;
    std::vector<DeviceAccess> accesses;
    // Device reads give deviceRead(address) when it is set, else deviceValue with an upper half
    // the core must ignore.
    uint16_t deviceValue = 0x1234;
    std::function<uint32_t(uint32_t address)> deviceRead;
    std::function<void()> onDeviceAccess; // runs inside the handler, e.g. to end the slice

    FetchRegion fetch[2];
    MemoryRegion readByte[3], readWord[3], writeByte[3], writeWord[3];

    static TestMachine* current;
};
