// The operating-system call port. The trap stubs of the system area push D0 and hand the stack
// pointer over with one long write (two word writes, high word first); the port reads the call
// from the stack, serves it on the host and leaves the result in the pushed D0.
//
// Stack as the port sees it, S being the stack pointer written:
//   S       long  D0 at the trap; the result slot
//   S + 4   word  SR at the trap
//   S + 6   long  return address
//   S + 10  word  function number
//   S + 12  the arguments, longs high word first
#include "machine/MachineHandlers.h"
#include "machine/MachineReports.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t RamSize = EmuMachine::RamSize;
// The pool Malloc hands out: downwards from MallocTop, never below this.
constexpr uint32_t PoolBottom = 0x80000;
constexpr uint32_t BlockOverhead = 0x100;

// A word of the call, or 0xFFFFFFFF where nothing can be read.
uint32_t Word(uint32_t address) {
    return uint32_t(CpuPeekWord(address));
}
uint32_t Long(uint32_t address) {
    return Word(address) * 65536 + Word(address + 2);
}

// The result goes straight into RAM; a slot that is not wholly inside it is left alone.
void WriteResult(EmuMachine& machine, uint32_t stack, uint32_t result) {
    const uint32_t slot = stack & 0xFFFFFF;
    if (slot <= RamSize - 4) EmuPokeLong(machine.MainRam, RamSize, slot, result);
}

uint32_t Malloc(EmuMachine& machine, uint32_t amount) {
    const uint32_t ceiling = std::min(machine.MallocTop, RamSize);
    // An odd amount (-1 among them) asks for the largest block there is.
    if (amount & 1) return ceiling > PoolBottom + BlockOverhead ? ceiling - PoolBottom - BlockOverhead : 0;
    const uint64_t need = uint64_t(amount) + BlockOverhead;
    if (need > ceiling || ceiling - need < PoolBottom) return 0xFFFFFFFF; // the pool stays as it was
    machine.MallocTop = uint32_t(ceiling - need) & ~1u;
    return machine.MallocTop;
}

struct TimerRow {
    uint8_t Enable; // IERA or IERB
    uint8_t Mask;   // IMRA or IMRB
    uint8_t Bit;    // the timer's bit in both
    uint8_t Data;   // data register
    uint32_t Vector;
};
// Xbtimer's timers A, B, C and D.
constexpr TimerRow TimerRows[] = {
    {mfp::Iera, mfp::Imra, mfp::TimerABit, mfp::Tadr, mfp::TimerAVector},
    {mfp::Iera, mfp::Imra, mfp::TimerBBit, mfp::Tbdr, mfp::TimerBVector},
    {mfp::Ierb, mfp::Imrb, mfp::TimerCBit, mfp::Tcdr, mfp::TimerCVector},
    {mfp::Ierb, mfp::Imrb, mfp::TimerDBit, mfp::Tddr, mfp::TimerDVector},
};

void Xbtimer(EmuMachine& machine, uint32_t timer, uint8_t control, uint8_t data, uint32_t vector) {
    if (timer > 3) return;
    const TimerRow& row = TimerRows[timer];
    uint8_t* regs = machine.MfpRegisters;
    auto set = [regs](unsigned index, unsigned value) { StoreShared(regs[index], uint8_t(value)); };
    set(row.Enable, regs[row.Enable] | row.Bit);
    set(row.Mask, regs[row.Mask] | row.Bit);
    switch (timer) {
    case 0:
        set(mfp::Tacr, regs[mfp::Tacr] | control);
        break;
    case 1:
        set(mfp::Tbcr, regs[mfp::Tbcr] | control);
        break;
    case 2: // Timer C owns the upper half of TCDCR, Timer D the lower
        set(mfp::Tcdcr, (regs[mfp::Tcdcr] & 0x0F) | ((control * 16) & 0xFF));
        break;
    case 3:
        set(mfp::Tcdcr, (regs[mfp::Tcdcr] & 0xF0) | control);
        break;
    }
    set(row.Data, data);
    EmuPokeLong(machine.MainRam, RamSize, row.Vector, vector);
}

// Sets Timer C to 200 Hz with its routine at 0x2000, where the plug-in places the sound-command
// player; the player finds the command list through the pointer at 0x2004.
void Dosound(EmuMachine& machine, uint32_t commands) {
    EmuPokeLong(machine.MainRam, RamSize, 0x2004, commands);
    EmuPokeLong(machine.MainRam, RamSize, mfp::TimerCVector, 0x2000);
    mfp::StartSystemTimerC(machine.MfpRegisters);
}

} // namespace

void MachineHandlers::OsCallPortAccess(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    if ((address & 0x0F) == 0) {
        machine.PortStackPointer = (data & 0xFFFF) << 16;
        return;
    }
    machine.PortStackPointer += data & 0xFFFF;
    const uint32_t stack = machine.PortStackPointer;
    const int32_t function = CpuPeekWord(stack + 10);
    switch (address & 0xFF) {
    case 0x02:
        ServeGemdos(machine, stack, function);
        break;
    case 0x12:
        ServeBios(machine, stack, function);
        break;
    case 0x22:
        ServeXbios(machine, stack, function);
        break;
    }
    machine.PortStackPointer = 0;
}

uint32_t MachineHandlers::OsCallPortRead(uint32_t, const MemoryRegion*) {
    return 0xFFFFFFFF;
}

void MachineHandlers::OsCallPortIgnore(uint32_t, uint32_t, const MemoryRegion*) {}

void MachineHandlers::ServeGemdos(EmuMachine& machine, uint32_t stack, int32_t function) {
    switch (function) {
    case 0x30: // Sversion
        WriteResult(machine, stack, 0x00001500);
        break;
    case 0x44: // Mxalloc; its mode word is ignored
    case 0x48: // Malloc
        WriteResult(machine, stack, Malloc(machine, Long(stack + 12)));
        break;
    case 0x49: // Mfree
    case 0x50:
        WriteResult(machine, stack, 0);
        break;
    default:
        RejectCall(machine, "GEMDOS TRAP #1 !!!\nUnsupported function #%1!d! called", function);
    }
}

void MachineHandlers::ServeBios(EmuMachine& machine, uint32_t, int32_t function) {
    if (function != 0xFF)
        RejectCall(machine, "BIOS TRAP #13 !!!\nUnsupported function #%1!d! called", function);
}

void MachineHandlers::ServeXbios(EmuMachine& machine, uint32_t stack, int32_t function) {
    switch (function) {
    case 0x1C: { // Giaccess
        const uint32_t data = Word(stack + 12);
        const uint32_t reg = Word(stack + 14);
        // Unlike a write through the chip's ports, this keeps the whole byte and does not
        // restart the envelope.
        if (reg & 0x80)
            StoreShared(machine.YmRegisters[reg & ym::SelectMask], data);
        else
            WriteResult(machine, stack, machine.YmRegisters[reg & ym::SelectMask]);
        break;
    }
    case 0x1F: // Xbtimer
        Xbtimer(machine, Word(stack + 12), uint8_t(Word(stack + 14)), uint8_t(Word(stack + 16)),
                Long(stack + 18));
        break;
    case 0x20: // Dosound
        Dosound(machine, Long(stack + 12));
        break;
    default:
        RejectCall(machine, "XBIOS TRAP #14 !!!\nUnsupported function #%1!d! called", function);
    }
}

// Stops the run after the stub's write and stops playback. The message itself is shown by
// RunMain once the run is over and the lock is free again.
void MachineHandlers::RejectCall(EmuMachine& machine, const char* format, int32_t function) {
    CpuEndSlice();
    if (machine.Reports) machine.Reports->StopPlaying();
    std::string text = format;
    const std::string insert = "%1!d!";
    text.replace(text.find(insert), insert.size(), std::to_string(function));
    if (machine.PendingTrapMessage.empty()) machine.PendingTrapMessage = std::move(text);
}
