// The sound-chip and timer registers of the main machine. The handlers only keep what 68000
// code writes (the YM2149 only the bits each register has); the renderers turn the register
// files into sound between runs.
#include "machine/DmaSoundRegisters.h"
#include "machine/MachineHandlers.h"
#include "machine/MfpRegisters.h"
#include "machine/PaulaRegisters.h"
#include "machine/YmRegisters.h"

namespace {

constexpr uint32_t DmaRegisterCount = sizeof(EmuMachine::DmaRegisters);

void WriteYmRegister(EmuMachine& machine, uint8_t value) {
    const unsigned r = machine.YmSelect & ym::SelectMask;
    ym::Store(machine.YmRegisters, r, value);
    if (r == ym::EnvelopeShape) machine.YmEnvelopeRestart = 1;
}

uint8_t YmSelected(const EmuMachine& machine) {
    return machine.YmRegisters[machine.YmSelect & ym::SelectMask];
}

// The control register's play bit: a rising bit latches the frame addresses.
void DmaControl(EmuMachine& machine, bool play) {
    if (play && (machine.DmaRegisters[dma::Control] & dma::Play) == 0) {
        machine.StartDmaFrame();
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

// Bit 6 set means full volume, whatever the bits below it say.
int16_t PaulaVolume(uint32_t value) {
    return value & 0x40 ? 64 : int16_t(value & 0x3F);
}

} // namespace

// YM2149: only address bit 1 is decoded, selecting the register-select or the data port.

uint32_t MachineHandlers::YmReadByte(uint32_t address, const MemoryRegion* entry) {
    return ym::IsDataPort(address) ? 0xFF : YmSelected(Of(entry));
}

uint32_t MachineHandlers::YmReadWord(uint32_t address, const MemoryRegion* entry) {
    return ym::IsDataPort(address) ? 0xFFFF : YmSelected(Of(entry)) << 8 | 0xFF;
}

void MachineHandlers::YmWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    if (ym::IsDataPort(address))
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
    const uint32_t o = dma::OffsetOf(address);
    switch (o) {
    case dma::CounterHigh:
        return (DmaCounter(machine) >> 16) & 0xFF;
    case dma::CounterMiddle:
        return (DmaCounter(machine) >> 8) & 0xFF;
    case dma::CounterLow:
        return DmaCounter(machine) & 0xFF;
    default:
        return LoadDmaByte(machine, o);
    }
}

uint32_t MachineHandlers::DmaSoundReadWord(uint32_t address, const MemoryRegion* entry) {
    const EmuMachine& machine = Of(entry);
    const uint32_t o = dma::OffsetOf(address);
    switch (o) {
    case dma::CounterHigh - 1:
        return (DmaCounter(machine) >> 16) & 0xFF;
    case dma::CounterMiddle - 1:
        return (DmaCounter(machine) >> 8) & 0xFF;
    case dma::CounterLow - 1:
        return DmaCounter(machine) & 0xFF;
    default:
        return uint32_t(LoadDmaByte(machine, o)) << 8 | LoadDmaByte(machine, o + 1);
    }
}

void MachineHandlers::DmaSoundWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const uint32_t o = dma::OffsetOf(address);
    if (o == dma::Control) DmaControl(machine, data & dma::Play);
    StoreDmaByte(machine, o, uint8_t(data));
}

void MachineHandlers::DmaSoundWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const uint32_t o = dma::OffsetOf(address);
    if (o == dma::Control - 1) DmaControl(machine, data & dma::Play);
    StoreDmaByte(machine, o, uint8_t(data >> 8));
    StoreDmaByte(machine, o + 1, uint8_t(data));
}

// Microwire: nothing is ever shifted out; a routine that waits for the transfer to finish by
// watching the mask rotate sees it change on every read.

uint32_t MachineHandlers::MicrowireReadByte(uint32_t address, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    switch (address & 7) {
    case microwire::Data:
        return machine.MicrowireData >> 8;
    case microwire::Data + 1:
        return machine.MicrowireData & 0xFF;
    case microwire::Mask:
        machine.MicrowireByteToggle = uint8_t(~machine.MicrowireByteToggle);
        return uint8_t(machine.MicrowireMask >> 8) ^ machine.MicrowireByteToggle;
    default:
        return 0xFF;
    }
}

uint32_t MachineHandlers::MicrowireReadWord(uint32_t address, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    if ((address & 6) == microwire::Data) return machine.MicrowireData;
    machine.MicrowireWordToggle = uint16_t(~machine.MicrowireWordToggle);
    return uint16_t(machine.MicrowireMask ^ machine.MicrowireWordToggle);
}

void MachineHandlers::MicrowireWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const auto byte = uint16_t(data & 0xFF);
    switch (address & 7) {
    case microwire::Data:
        machine.MicrowireData = uint16_t(byte << 8);
        break;
    case microwire::Data + 1:
        machine.MicrowireData = byte;
        break;
    case microwire::Mask:
        machine.MicrowireMask = uint16_t(byte << 8);
        break;
    }
}

void MachineHandlers::MicrowireWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    if ((address & 6) == microwire::Data)
        machine.MicrowireData = uint16_t(data);
    else if ((address & 6) == microwire::Mask)
        machine.MicrowireMask = uint16_t(data);
}

// Amiga custom chips: the audio registers of the four channels, DMACON and ADKCON.

namespace {

// The interrupt bits as INTENAR and INTREQR read them; -1 for the other registers.
int32_t InterruptRegister(const EmuMachine& machine, uint32_t offset) {
    if ((offset & ~1u) == paula::Intenar) return machine.Intena;
    if ((offset & ~1u) == paula::Intreqr) return machine.Intreq;
    return -1;
}

// Interrupts that a register write made pending go to the processor, which takes them as soon
// as its mask allows (the handlers run inside a run of the main machine).
void RequestAudioInterrupt(bool newlyPending) {
    if (newlyPending) CpuRequestInterrupt(paula::AudioInterruptLevel, -1);
}

} // namespace

uint32_t MachineHandlers::CustomChipReadByte(uint32_t address, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const uint32_t o = paula::OffsetOf(address);
    // The vertical beam position moves on every read, so routines that wait for it to change
    // never wait for long.
    if (o == paula::Vhposr) return ++machine.BeamCounter;
    const int32_t bits = InterruptRegister(machine, o);
    if (bits >= 0) return (o & 1) ? uint32_t(bits) & 0xFF : uint32_t(bits) >> 8;
    return 0;
}

uint32_t MachineHandlers::CustomChipReadWord(uint32_t address, const MemoryRegion* entry) {
    const int32_t bits = InterruptRegister(Of(entry), paula::OffsetOf(address));
    return bits >= 0 ? uint32_t(bits) : 0xFFFF;
}

void MachineHandlers::CustomChipWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    const uint32_t o = paula::OffsetOf(address);
    if (paula::IsAudio(o) && paula::RegisterOf(o) == paula::AudVol + 1)
        Of(entry).PaulaChannels[paula::ChannelOf(o)].Volume = PaulaVolume(data & 0xFF);
}

void MachineHandlers::CustomChipWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    EmuMachine& machine = Of(entry);
    const uint32_t o = paula::OffsetOf(address);
    const uint32_t w = data & 0xFFFF;
    if (o == paula::Dmacon) {
        if (w & paula::SetClear) {
            // Only a channel whose own enable bit goes from 0 to 1 restarts from its latches.
            const uint32_t newly = ~uint32_t(machine.Dmacon) & w & paula::AudioDmaMask;
            machine.Dmacon = uint16_t(machine.Dmacon | (w & paula::DmaconWritable));
            uint16_t requests = 0;
            for (unsigned x = 0; x < paula::ChannelCount; ++x) {
                if (!(newly & (1u << x))) continue;
                PaulaChannel& channel = machine.PaulaChannels[x];
                channel.Address = channel.Latch;
                channel.CurrentLength = channel.Length;
                channel.Position = 0.0;
                requests |= paula::AudioInterruptBit(x); // the first block starts
            }
            if (requests != 0) RequestAudioInterrupt(machine.RaiseInterruptRequests(requests));
        } else {
            machine.Dmacon = uint16_t(machine.Dmacon & ~w);
        }
        return;
    }
    if (o == paula::Intena || o == paula::Intreq) {
        uint16_t& bits = o == paula::Intena ? machine.Intena : machine.Intreq;
        const uint16_t before = paula::PendingAudioInterrupts(machine.Intena, machine.Intreq);
        if (w & paula::SetClear)
            bits = uint16_t(bits | (w & paula::InterruptBits));
        else
            bits = uint16_t(bits & ~w);
        RequestAudioInterrupt((paula::PendingAudioInterrupts(machine.Intena, machine.Intreq) & ~before) != 0);
        return;
    }
    if (o == paula::Adkcon) {
        if (w & paula::SetClear)
            machine.Adkcon = uint16_t(machine.Adkcon | (w & paula::AdkconAudioMask));
        else
            machine.Adkcon = uint16_t(machine.Adkcon & ~(w & paula::AdkconAudioMask));
        return;
    }
    if (!paula::IsAudio(o)) return;
    PaulaChannel& channel = machine.PaulaChannels[paula::ChannelOf(o)];
    switch (paula::RegisterOf(o)) {
    case paula::AudLch:
        channel.Latch = (w & 7) << 16 | (channel.Latch & 0xFFFF);
        break;
    case paula::AudLcl:
        channel.Latch = (channel.Latch & 0xFFFF0000) | w;
        break;
    case paula::AudLen:
        channel.Length = w;
        if (w == 0) channel.Volume = 0;
        break;
    case paula::AudPer:
        channel.Period = w;
        break;
    case paula::AudVol:
        channel.Volume = PaulaVolume(w);
        break;
    }
}

// MC68901 MFP: a block of bytes that 68000 code reads back as it wrote them. Words are the
// two bytes at the address and the one after it, so no access leaves the block.

uint32_t MachineHandlers::MfpReadByte(uint32_t address, const MemoryRegion* entry) {
    const int index = mfp::IndexOf(address);
    return index < 0 ? 0xFF : Of(entry).MfpRegisters[index];
}

uint32_t MachineHandlers::MfpReadWord(uint32_t address, const MemoryRegion* entry) {
    return MfpReadByte(address, entry) << 8 | MfpReadByte(address + 1, entry);
}

void MachineHandlers::MfpWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    const int index = mfp::IndexOf(address);
    if (index >= 0) StoreShared(Of(entry).MfpRegisters[index], data);
}

void MachineHandlers::MfpWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry) {
    MfpWriteByte(address, (data >> 8) & 0xFF, entry);
    MfpWriteByte(address + 1, data & 0xFF, entry);
}
