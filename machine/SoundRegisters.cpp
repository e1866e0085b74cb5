// The sound-chip and timer registers of the main machine. The handlers only keep what 68000
// code writes; the renderers turn the register files into sound between runs.
#include "machine/MachineHandlers.h"

#include <algorithm>

namespace {

constexpr uint32_t DmaRegisterCount = sizeof(EmuMachine::DmaRegisters);

void WriteYmRegister(EmuMachine& machine, uint8_t value) {
    const unsigned r = machine.YmSelect & 0x0F;
    StoreShared(machine.YmRegisters[r], value);
    if (r == 13) machine.YmEnvelopeRestart = 1; // a write of the envelope shape restarts it
}

uint8_t YmSelected(const EmuMachine& machine) {
    return machine.YmRegisters[machine.YmSelect & 0x0F];
}

// The control register's play bit: a rising bit latches the frame addresses. Frames are played
// from MainRam only, so addresses beyond it are taken as its end.
void DmaControl(EmuMachine& machine, bool play) {
    if (play && (machine.DmaRegisters[1] & 1) == 0) {
        const uint8_t* r = machine.DmaRegisters;
        const uint32_t start = uint32_t(r[0x03]) << 16 | r[0x05] << 8 | r[0x07];
        const uint32_t end = uint32_t(r[0x0F]) << 16 | r[0x11] << 8 | r[0x13];
        machine.DmaPosition = 0;
        machine.DmaFrameStart = machine.MainRam + std::min(start, EmuMachine::RamSize);
        machine.DmaFrameEnd = machine.MainRam + std::min(end, EmuMachine::RamSize);
    } else if (!play) {
        machine.DmaPosition = 0;
    }
}

// The frame counter: where the frame being played has got to. Before any frame was started it
// counts from address 0.
uint32_t DmaCounter(const EmuMachine& machine) {
    const uint32_t start = machine.DmaFrameStart ? uint32_t(machine.DmaFrameStart - machine.MainRam) : 0;
    return start + machine.DmaPosition;
}

void StoreDmaByte(EmuMachine& machine, uint32_t offset, uint8_t value) {
    if (offset < DmaRegisterCount) StoreShared(machine.DmaRegisters[offset], value);
}

uint8_t LoadDmaByte(const EmuMachine& machine, uint32_t offset) {
    return offset < DmaRegisterCount ? machine.DmaRegisters[offset] : 0xFF;
}

// MFP registers sit at the odd addresses; the block pairs each with the even address after it.
int MfpIndex(uint32_t address) {
    if (address < 0xFFFA01 || address > 0xFFFA30) return -1;
    return int(address & 1 ? address - 0xFFFA00 : address - 0xFFFA02);
}

int16_t PaulaVolume(uint32_t value) {
    return value & 0x40 ? 64 : int16_t(value & 0x3F);
}

} // namespace

// YM2149: only address bit 1 is decoded, selecting the register-select or the data port.

uint32_t MachineHandlers::YmReadByte(uint32_t address, const MemoryRegion* entry) {
    return address & 2 ? 0xFF : YmSelected(Of(entry));
}

uint32_t MachineHandlers::YmReadWord(uint32_t address, const MemoryRegion* entry) {
    return address & 2 ? 0xFFFF : YmSelected(Of(entry)) << 8 | 0xFF;
}

void MachineHandlers::YmWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    if (address & 2)
        WriteYmRegister(machine, uint8_t(data));
    else
        machine.YmSelect = uint8_t(data);
}

void MachineHandlers::YmWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    YmWriteByte(address, (data >> 8) & 0xFF, entry); // the chip sits on the upper byte lane
}

// STE DMA sound.

uint32_t MachineHandlers::DmaSoundReadByte(uint32_t address, const MemoryRegion* entry) {
    const EmuMachine& machine = Of(entry);
    const uint32_t o = address & 0x3F;
    switch (o) {
    case 0x09:
        return (DmaCounter(machine) >> 16) & 0xFF;
    case 0x0B:
        return (DmaCounter(machine) >> 8) & 0xFF;
    case 0x0D:
        return DmaCounter(machine) & 0xFF;
    default:
        return LoadDmaByte(machine, o);
    }
}

uint32_t MachineHandlers::DmaSoundReadWord(uint32_t address, const MemoryRegion* entry) {
    const EmuMachine& machine = Of(entry);
    const uint32_t o = address & 0x3F;
    switch (o) {
    case 0x08:
        return (DmaCounter(machine) >> 16) & 0xFF;
    case 0x0A:
        return (DmaCounter(machine) >> 8) & 0xFF;
    case 0x0C:
        return DmaCounter(machine) & 0xFF;
    default:
        return uint32_t(LoadDmaByte(machine, o)) << 8 | LoadDmaByte(machine, o + 1);
    }
}

void MachineHandlers::DmaSoundWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const uint32_t o = address & 0x3F;
    if (o == 1) DmaControl(machine, data & 1);
    StoreDmaByte(machine, o, uint8_t(data));
}

void MachineHandlers::DmaSoundWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const uint32_t o = address & 0x3F;
    if (o == 0) DmaControl(machine, data & 1);
    StoreDmaByte(machine, o, uint8_t(data >> 8));
    StoreDmaByte(machine, o + 1, uint8_t(data));
}

// Microwire: nothing is ever shifted out; a routine that waits for the transfer to finish by
// watching the mask rotate sees it change on every read.

uint32_t MachineHandlers::MicrowireReadByte(uint32_t address, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    switch (address & 7) {
    case 2:
        return machine.MicrowireData >> 8;
    case 3:
        return machine.MicrowireData & 0xFF;
    case 4:
        machine.MicrowireByteToggle = uint8_t(~machine.MicrowireByteToggle);
        return uint8_t(machine.MicrowireMask >> 8) ^ machine.MicrowireByteToggle;
    default:
        return 0xFF;
    }
}

uint32_t MachineHandlers::MicrowireReadWord(uint32_t address, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    if ((address & 6) == 2) return machine.MicrowireData;
    machine.MicrowireWordToggle = uint16_t(~machine.MicrowireWordToggle);
    return uint16_t(machine.MicrowireMask ^ machine.MicrowireWordToggle);
}

void MachineHandlers::MicrowireWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const auto byte = uint16_t(data & 0xFF);
    switch (address & 7) {
    case 2:
        machine.MicrowireData = uint16_t(byte << 8);
        break;
    case 3:
        machine.MicrowireData = byte;
        break;
    case 4:
        machine.MicrowireMask = uint16_t(byte << 8);
        break;
    }
}

void MachineHandlers::MicrowireWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    if ((address & 6) == 2)
        machine.MicrowireData = uint16_t(data);
    else if ((address & 6) == 4)
        machine.MicrowireMask = uint16_t(data);
}

// Amiga custom chips: the audio registers of the four channels, DMACON and ADKCON.

uint32_t MachineHandlers::CustomChipReadByte(uint32_t address, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    // The vertical beam position moves on every read, so routines that wait for it to change
    // never wait for long.
    if ((address & 0xFF) == 0x06) return ++machine.BeamCounter;
    return 0;
}

uint32_t MachineHandlers::CustomChipReadWord(uint32_t, const MemoryRegion*) {
    return 0xFFFF;
}

void MachineHandlers::CustomChipWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    const uint32_t o = address & 0xFF;
    if (o >= 0xA0 && o <= 0xDF && (o & 0x0F) == 0x09)
        Of(entry).PaulaChannels[(o - 0xA0) >> 4].Volume = PaulaVolume(data & 0xFF);
}

void MachineHandlers::CustomChipWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const uint32_t o = address & 0xFF;
    const uint32_t w = data & 0xFFFF;
    if (o == 0x96) {
        if (w & 0x8000) {
            // Only a channel whose own enable bit goes from 0 to 1 restarts from its latches.
            const uint32_t newly = ~uint32_t(machine.Dmacon) & w & 0x000F;
            machine.Dmacon = uint16_t(machine.Dmacon | (w & 0x7FFF));
            for (unsigned x = 0; x < 4; ++x) {
                if (!(newly & (1u << x))) continue;
                PaulaChannel& channel = machine.PaulaChannels[x];
                channel.Address = channel.Latch;
                channel.CurrentLength = channel.Length;
                channel.Position = 0.0;
            }
        } else {
            machine.Dmacon = uint16_t(machine.Dmacon & ~w);
        }
        return;
    }
    if (o == 0x9E) {
        if (w & 0x8000)
            machine.Adkcon = uint16_t(machine.Adkcon | (w & 0x00FF));
        else
            machine.Adkcon = uint16_t(machine.Adkcon & ~(w & 0x00FF));
        return;
    }
    if (o < 0xA0 || o > 0xDF) return;
    PaulaChannel& channel = machine.PaulaChannels[(o - 0xA0) >> 4];
    switch (o & 0x0F) {
    case 0x0: // AUDxLCH
        channel.Latch = (w & 7) << 16 | (channel.Latch & 0xFFFF);
        break;
    case 0x2: // AUDxLCL
        channel.Latch = (channel.Latch & 0xFFFF0000) | w;
        break;
    case 0x4: // AUDxLEN
        channel.Length = w;
        if (w == 0) channel.Volume = 0;
        break;
    case 0x6: // AUDxPER
        channel.Period = w;
        break;
    case 0x8: // AUDxVOL
        channel.Volume = PaulaVolume(w);
        break;
    }
}

// MC68901 MFP: a block of bytes that 68000 code reads back as it wrote them. Words are the
// two bytes at the address and the one after it, so no access leaves the block.

uint32_t MachineHandlers::MfpReadByte(uint32_t address, const MemoryRegion* entry) {
    const int index = MfpIndex(address);
    return index < 0 ? 0xFF : Of(entry).MfpRegisters[index];
}

uint32_t MachineHandlers::MfpReadWord(uint32_t address, const MemoryRegion* entry) {
    return MfpReadByte(address, entry) << 8 | MfpReadByte(address + 1, entry);
}

void MachineHandlers::MfpWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    const int index = MfpIndex(address);
    if (index >= 0) StoreShared(Of(entry).MfpRegisters[index], data);
}

void MachineHandlers::MfpWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    MfpWriteByte(address, (data >> 8) & 0xFF, entry);
    MfpWriteByte(address + 1, data & 0xFF, entry);
}
