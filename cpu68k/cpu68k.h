// The 68000 interpreter's host interface: the processor context, memory maps and the
// operations through which a host (the emulated machine) runs the processor.
//
// Emulated memory is held as 16-bit words in host byte order: the word at 68000 address A
// is the host word at offset A - First, the byte at A is the host byte at (A - First) ^ 1,
// and a long is two words, high word first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "emulated memory layout assumes a little-endian host");

struct MemoryRegion;

// Device register handlers. Addresses are always the low 24 bits; data is the byte or word,
// zero-extended. A byte read uses the low 8 bits of the result, a word read the low 16.
using MemoryReadHandler = uint32_t (*)(uint32_t address, const MemoryRegion* entry);
using MemoryWriteHandler = void (*)(uint32_t address, uint32_t data, const MemoryRegion* entry);

// One region of a fetch map. The host location of address A is HostOffset + A.
struct FetchRegion {
    uint32_t First;
    uint32_t Last; // inclusive
    uintptr_t HostOffset;
};

// One region of a data map: plain memory when Handler is none, else a device region whose
// handler receives the whole entry (so one handler can serve several regions).
struct MemoryRegion {
    uint32_t First;
    uint32_t Last;    // inclusive
    void* Handler;    // MemoryReadHandler or MemoryWriteHandler, or nullptr for plain memory
    uintptr_t Memory; // plain memory: host location of the byte pair holding First
};

// Maps end with an entry whose First and Last are both 0xFFFFFFFF (and Handler none).
constexpr uint32_t MapEnd = 0xFFFFFFFFu;

struct MapSet {
    const FetchRegion* Fetch;
    const MemoryRegion* ReadByte;
    const MemoryRegion* ReadWord; // also serves long reads
    const MemoryRegion* WriteByte;
    const MemoryRegion* WriteWord; // also serves long writes
};

using ResetCallbackFn = void (*)();

struct CpuContext {
    MapSet CurrentMaps;
    MapSet SupervisorMaps;
    MapSet UserMaps;
    ResetCallbackFn ResetCallback;
    uint32_t D[8];
    uint32_t A[8];    // A[7] is the active stack pointer
    uint32_t OtherSp; // the inactive stack pointer
    uint32_t Pc;
    uint32_t CycleTotal;
    uint8_t InterruptState[8]; // byte 0: pending levels (bits 1-7) and stopped flag (bit 0)
    uint16_t Sr;
};

// CpuRun results.
constexpr uint32_t CpuRunNormal = 0x80000000u;
constexpr uint32_t CpuRunFetchFailed = 0x80000001u;
constexpr uint32_t CpuRunHalted = 0xFFFFFFFFu;
// Any value 0x000000-0xFFFFFF: a RESET instruction at that address with no reset callback.

// Host operations. None may be called while a run is in progress unless noted.
int CpuBuildTable();
uint32_t CpuRun(int32_t budget);
size_t CpuContextSize();
int CpuGetContext(CpuContext* destination);
int CpuSetContext(const CpuContext* source);
uint32_t CpuCycleTotal();     // allowed inside a handler
uint32_t CpuTakeCycleTotal(); // allowed inside a handler
uint32_t CpuQueryCycles(int32_t take);
void CpuEndSlice();                    // for use inside a handler
uint32_t CpuGetPc();                   // inside a handler: the next instruction word to fetch
int32_t CpuPeekWord(uint32_t address); // supervisor fetch map; -1 when unmapped; allowed inside a handler
int32_t CpuReset();
int32_t CpuRequestInterrupt(int32_t level, int32_t vector); // also allowed inside a handler
void CpuTakeInterrupts();
