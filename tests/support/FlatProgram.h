// A small 68000 machine for tests: 64 KB of RAM at 0x000000 for code, vectors and supervisor
// data, a second 64 KB that user-mode data accesses see instead (instruction fetch is shared),
// and nothing else mapped. Programs are placed as words straight into the host buffers.
#pragma once

#include "cpu68k.h"

#include <cstring>
#include <initializer_list>
#include <vector>

struct FlatProgram {
    static constexpr uint32_t RamSize = 0x10000;

    std::vector<uint16_t> Ram = std::vector<uint16_t>(RamSize / 2);
    std::vector<uint16_t> UserRam = std::vector<uint16_t>(RamSize / 2);
    FetchRegion Fetch[2];
    MemoryRegion SupervisorData[2];
    MemoryRegion UserData[2];
    CpuContext Context{};

    FlatProgram() {
        const uintptr_t ram = reinterpret_cast<uintptr_t>(Ram.data());
        Fetch[0] = {0, RamSize - 1, ram};
        Fetch[1] = {MapEnd, MapEnd, 0};
        SupervisorData[0] = {0, RamSize - 1, nullptr, ram};
        SupervisorData[1] = {MapEnd, MapEnd, nullptr, 0};
        UserData[0] = {0, RamSize - 1, nullptr, reinterpret_cast<uintptr_t>(UserRam.data())};
        UserData[1] = {MapEnd, MapEnd, nullptr, 0};
        Context.SupervisorMaps = {Fetch, SupervisorData, SupervisorData, SupervisorData, SupervisorData};
        Context.UserMaps = {Fetch, UserData, UserData, UserData, UserData};
        Context.CurrentMaps = Context.SupervisorMaps;
        Context.Sr = 0x2700;
        Context.A[7] = 0x8000;
        Context.OtherSp = 0x3000;
        Context.Pc = 0x1000;
    }
    // The maps point into this object.
    FlatProgram(const FlatProgram&) = delete;
    FlatProgram& operator=(const FlatProgram&) = delete;

    // Starts in user mode with the stacks arranged accordingly.
    void EnterUserMode() {
        Context.Sr = 0x0000;
        std::swap(Context.A[7], Context.OtherSp);
        Context.CurrentMaps = Context.UserMaps;
    }

    static uint16_t& WordAt(std::vector<uint16_t>& memory, uint32_t address) {
        return memory[(address & 0xFFFF) / 2];
    }
    void SetWord(uint32_t address, uint16_t w) { WordAt(Ram, address) = w; }
    void SetLong(uint32_t address, uint32_t v) {
        SetWord(address, uint16_t(v >> 16));
        SetWord(address + 2, uint16_t(v));
    }
    uint16_t Word(uint32_t address) { return WordAt(Ram, address); }
    uint32_t Long(uint32_t address) { return uint32_t(Word(address)) << 16 | Word(address + 2); }
    uint16_t UserWord(uint32_t address) { return WordAt(UserRam, address); }
    uint8_t Byte(const std::vector<uint16_t>& memory, uint32_t address) {
        return reinterpret_cast<const uint8_t*>(memory.data())[(address & 0xFFFF) ^ 1];
    }

    // Places words from the address on; returns the address after them.
    uint32_t Place(uint32_t address, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) SetWord(address, w), address += 2;
        return address;
    }
    // A vector is read through the maps of the mode the exception interrupts: both RAMs hold it.
    void SetVector(uint32_t n, uint32_t handler) {
        SetLong(n * 4, handler);
        WordAt(UserRam, n * 4) = uint16_t(handler >> 16);
        WordAt(UserRam, n * 4 + 2) = uint16_t(handler);
    }

    uint32_t Run(int32_t budget) {
        CpuSetContext(&Context);
        const uint32_t result = CpuRun(budget);
        CpuGetContext(&Context);
        return result;
    }
};
