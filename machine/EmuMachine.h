// The emulated computer every replay routine runs on.
//
// One object holds two 68000 machines that share the one processor core:
//  - the main machine: 1 MB of RAM at address 0, the sound and timer registers of the Atari ST
//    and STE (YM2149, MFP, DMA sound, microwire, sync mode), the Amiga audio registers and the
//    first CIA's port bytes, and a port through which a routine's operating-system traps reach
//    the host;
//  - the second machine: 1 MB of RAM and nothing else, for routines that must run apart from
//    the main machine's memory (a depacker, a loader's helper routine).
//
// The plug-ins drive it through the virtual operations (they call them through the object's
// table, so they need no link-time symbols of the player) and read and write the public fields
// directly: they place code and data in the RAMs, set registers in the context images and read
// the register files after a run. Emulated memory holds 16-bit words in host order: the byte at
// 68000 address A is at host offset A ^ 1, a long is two words, high word first.
//
// The player constructs exactly one instance for the whole process and publishes it in
// PluginHostInfo; the register handlers find it through the map entry that matched. The chips'
// register layouts are in YmRegisters.h, MfpRegisters.h, DmaSoundRegisters.h and
// PaulaRegisters.h.
#pragma once

#include "cpu68k/cpu68k.h"
#include "machine/DmaSoundRegisters.h"
#include "machine/MfpRegisters.h"
#include "machine/PaulaRegisters.h"
#include "machine/YmRegisters.h"
#include "platform/win/CriticalSection.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

class MachineReports;

// One Amiga audio channel as the custom-chip registers leave it and the Paula mixers use it.
struct PaulaChannel {
    uint32_t Address;       // 68000 address being played; copied from Latch when DMA starts
    uint32_t Latch;         // AUDxLC as written, 19 bits
    uint32_t CurrentLength; // words still to play; copied from Length when DMA starts
    uint32_t Length;        // AUDxLEN as written, in words
    uint32_t Period;        // AUDxPER as written
    int16_t Volume;         // 0-64
    double Position;        // the mixer's fractional position; 0.0 when DMA starts
};
static_assert(sizeof(PaulaChannel) == 32);

class EmuMachine {
  public:
    static constexpr uint32_t RamSize = 0x100000;
    // Run budgets are milliseconds of 8 MHz time.
    static constexpr uint32_t CyclesPerMillisecond = 8000;
    // The largest budget the core's signed cycle count holds, and the largest total a
    // second-machine run counts in 32 bits.
    static constexpr uint32_t MaxRunMainMilliseconds = 268435;
    static constexpr uint32_t MaxRunSecondMilliseconds = 536870;
    static constexpr uint32_t SecondSliceCycles = 16000;
    // The system area's default exception handler (an RTE), and the vector number of the first
    // interrupt autovector (level n uses AutovectorBase + n).
    static constexpr uint32_t DefaultHandler = 0x500;
    static constexpr int AutovectorBase = 24;

    EmuMachine();
    EmuMachine(const EmuMachine&) = delete;
    // A machine made with new takes zeroed storage from calloc, so that the constructor need not
    // clear the two RAMs: large blocks come as fresh pages from the system, and a page that is
    // never touched is never faulted in. Any other machine has its RAMs cleared by the
    // constructor.
    static void* operator new(std::size_t size);
    static void operator delete(void* storage) noexcept;
    EmuMachine& operator=(const EmuMachine&) = delete;

    // The virtual operations, in the order of their table slots.

    // Writes the low-memory system area (vectors, default handler, trap stubs, cookie jar) into
    // an image in 68000 byte order. Needs 0x102C bytes (0x502 when MachineType is 1).
    virtual void WriteSystemArea(uint8_t* image);
    // Installs the maps and reset vectors of both machines, builds the opcode table and resets
    // both contexts. Called once by the player at start-up.
    virtual void ResetMachine();
    // Resets the main context (which == 0) or the second context from its RAM's reset vectors.
    virtual void ResetContext(uint8_t which);
    // Writes the system area into an image in 68000 byte order, then turns its first length
    // bytes into the word layout (an odd length also swaps the byte at offset length).
    virtual void PrepareMemory(uint8_t* image, uint32_t length);
    // Runs the main context until its routine returns or the budget is spent. False (with the
    // failure reported to the player) when the routine did not return in time.
    virtual bool RunMain(uint32_t milliseconds);
    // Runs the second context in slices until its stack pointer rises above its start value.
    virtual bool RunSecond(uint32_t milliseconds);
    // Stores value into four bytes, most significant first (68000 byte order).
    virtual void StoreBigEndianLong(uint8_t* destination, uint32_t value);
    // Reads the 68000 long held in word layout at source (an even 68000 address).
    virtual uint32_t LoadEmuLong(const uint8_t* source);
    // Replace the German letters of the Atari ST character set by their ANSI codes and back.
    virtual std::string AtariToAnsi(std::string_view text);
    virtual std::string AnsiToAtari(std::string_view text);
    // The first place in data[0, length) where tag's bytes occur in full, or null.
    virtual const uint8_t* FindTag(const char* tag, const uint8_t* data, uint32_t length);

    virtual ~EmuMachine();

    // Where the machine reports failures. The player sets it at start-up, before ResetMachine;
    // without it failures are only returned.
    void AttachHost(MachineReports* reports) { Reports = reports; }

    // Starts playing the DMA sound frame that the frame address registers give. Frames are
    // played from MainRam only, so addresses beyond it are taken as its end.
    void StartDmaFrame() {
        DmaPosition = 0;
        DmaFrameStart = MainRam + std::min(dma::FrameStart(DmaRegisters), RamSize);
        DmaFrameEnd = MainRam + std::min(dma::FrameEnd(DmaRegisters), RamSize);
    }
    // Sets Amiga interrupt request bits, as a channel's DMA does when it starts a block. True
    // when that makes an enabled audio interrupt pending that was not pending before; inside a
    // run of the main machine the processor then takes it (level 4) as soon as its mask allows.
    bool RaiseInterruptRequests(uint16_t bits) {
        const uint16_t before = paula::PendingAudioInterrupts(Intena, Intreq);
        Intreq = uint16_t(Intreq | (bits & paula::InterruptBits));
        return (paula::PendingAudioInterrupts(Intena, Intreq) & ~before) != 0;
    }
    // Runs the handler of an interrupt of level 1-7 while the main machine is idle between
    // routine calls. The idle processor sits in supervisor mode with mask 0 at the default
    // handler's RTE, with a frame whose return address is the long at the top of RAM, which no
    // map holds; the interrupt is pending in its context as CpuRequestInterrupt leaves it (the
    // autovector). The run takes it at once, the handler's RTE comes back to the idle RTE, and
    // that ends the run as a routine's final RTS does. Fails, and reports, as RunMain does.
    // Inline, so that the plug-ins, which reach the machine through its table, can call it.
    bool RunInterrupt(int level, uint32_t milliseconds) {
        constexpr uint16_t IdleSr = 0x2000;
        constexpr uint8_t Stopped = 1;
        if (level < 1 || level > 7 || RamTop < 2 || RamTop > RamSize) return false;
        const uint16_t idleSr = IdleSr;
        std::memcpy(MainRam + RamTop - 2, &idleSr, 2);
        MainContext.Sr = IdleSr;
        MainContext.A[7] = RamTop - 2;
        MainContext.Pc = DefaultHandler;
        MainContext.InterruptState[0] = uint8_t((MainContext.InterruptState[0] | 1u << level) & ~Stopped);
        MainContext.InterruptState[level] = uint8_t(AutovectorBase + level);
        return RunMain(milliseconds);
    }

    // Bytes of the DMA sound frame being played: 0 before the first start and for a frame that
    // ends where or before it starts.
    uint32_t DmaFrameBytes() const {
        return DmaFrameStart != nullptr && DmaFrameEnd > DmaFrameStart ? uint32_t(DmaFrameEnd - DmaFrameStart)
                                                                       : 0;
    }

    CriticalSection MachineLock;
    CpuContext MainContext{};
    CpuContext SecondContext{};
    FetchRegion MainFetchMap[4];
    MemoryRegion MainWriteByteMap[10];
    MemoryRegion MainWriteWordMap[10];
    MemoryRegion MainReadByteMap[10];
    MemoryRegion MainReadWordMap[10];
    FetchRegion SecondFetchMap[4];
    MemoryRegion SecondWriteByteMap[4];
    MemoryRegion SecondWriteWordMap[4];
    MemoryRegion SecondReadByteMap[4];
    MemoryRegion SecondReadWordMap[4];
    uint32_t MachineType = 0;             // 1: vectors only (Amiga tunes); else the Atari ST system area
    alignas(16) uint8_t MainRam[RamSize]; // zero at construction (see operator new)
    alignas(16) uint8_t SecondRam[RamSize];
    uint32_t CycleCounter = 0; // cycles used by RunMain; a renderer reads and clears it
    uint32_t MallocTop = 0xFF000;
    uint32_t RamTop = 0x100000;
    uint32_t LoadAddress = 0x10000;
    uint32_t DataAddress = 0x40000;
    uint8_t YmRegisters[ym::RegisterCount]{};   // the ports store with ym::Store
    uint8_t YmEnvelopeRestart = 0;              // set whenever 68000 code writes the envelope shape
    uint8_t MfpRegisters[mfp::BlockSize]{};     // see mfp::IndexOf
    uint8_t DmaRegisters[dma::RegisterBytes]{}; // byte k is the register byte at dma::Base + k
    uint8_t SyncMode[2] = {2, 2};
    uint8_t YmSelect = 0;
    uint16_t MicrowireData = 0;
    uint16_t MicrowireMask = 0;
    // The DMA sound frame being played, as locations in MainRam (never outside it, end
    // exclusive); null until DMA is first switched on.
    const uint8_t* DmaFrameStart = nullptr;
    const uint8_t* DmaFrameEnd = nullptr;
    uint32_t DmaPosition = 0; // bytes of the frame played; the renderers advance it
    uint8_t CiaA[2]{};        // byte 0 is 0xBFE001, byte 1 is 0xBFE000
    uint16_t Dmacon = 0;
    uint16_t Adkcon = 0;
    // Amiga interrupt enable and request bits (bits 0-14). The master bit starts set, as the
    // operating system leaves it: a tune enables its own sources.
    uint16_t Intena = paula::InterruptMaster;
    uint16_t Intreq = 0;
    PaulaChannel PaulaChannels[paula::ChannelCount]{};

  private:
    friend struct MachineHandlers;

    void BuildMaps();
    void ReportFailure();

    MachineReports* Reports = nullptr;
    // Handler state that lives as long as the machine.
    uint16_t MicrowireWordToggle = 0;
    uint8_t MicrowireByteToggle = 0;
    uint8_t BeamCounter = 0;
    uint32_t PortStackPointer = 0;
    // An unsupported call's message, shown once the run has given the lock back.
    std::string PendingTrapMessage;
};
