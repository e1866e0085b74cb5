// The machine's register handlers and the helpers they share. Internal to the machine.
//
// The handlers store the sound and timer registers with StoreShared: a develop window reads
// them on the interface thread while the audio thread runs the routines that write them.
#pragma once

#include "machine/EmuMachine.h"
#include "platform/win/SharedField.h"

#include <cstdint>

// Writes a 68000 long into memory held in word layout; bytes outside [0, size) are skipped.
void EmuPokeLong(uint8_t* memory, uint32_t size, uint32_t address, uint32_t value);

// Every handler finds its machine in the Memory field of the region that matched.
struct MachineHandlers {
    static EmuMachine& Of(const MemoryRegion* entry) { return *reinterpret_cast<EmuMachine*>(entry->Memory); }

    static uint32_t YmReadByte(uint32_t address, const MemoryRegion* entry);
    static uint32_t YmReadWord(uint32_t address, const MemoryRegion* entry);
    static void YmWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry);
    static void YmWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry);

    static uint32_t DmaSoundReadByte(uint32_t address, const MemoryRegion* entry);
    static uint32_t DmaSoundReadWord(uint32_t address, const MemoryRegion* entry);
    static void DmaSoundWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry);
    static void DmaSoundWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry);

    static uint32_t MicrowireReadByte(uint32_t address, const MemoryRegion* entry);
    static uint32_t MicrowireReadWord(uint32_t address, const MemoryRegion* entry);
    static void MicrowireWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry);
    static void MicrowireWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry);

    static uint32_t CustomChipReadByte(uint32_t address, const MemoryRegion* entry);
    static uint32_t CustomChipReadWord(uint32_t address, const MemoryRegion* entry);
    static void CustomChipWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry);
    static void CustomChipWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry);

    static uint32_t MfpReadByte(uint32_t address, const MemoryRegion* entry);
    static uint32_t MfpReadWord(uint32_t address, const MemoryRegion* entry);
    static void MfpWriteByte(uint32_t address, uint32_t data, const MemoryRegion* entry);
    static void MfpWriteWord(uint32_t address, uint32_t data, const MemoryRegion* entry);

    // The operating-system call port: the trap stubs' word writes, and the reads and byte
    // writes that nothing but a stray routine makes.
    static void OsCallPortAccess(uint32_t address, uint32_t data, const MemoryRegion* entry);
    static uint32_t OsCallPortRead(uint32_t address, const MemoryRegion* entry);
    static void OsCallPortIgnore(uint32_t address, uint32_t data, const MemoryRegion* entry);

    static void ServeGemdos(EmuMachine& machine, uint32_t stack, int32_t function);
    static void ServeBios(EmuMachine& machine, uint32_t stack, int32_t function);
    static void ServeXbios(EmuMachine& machine, uint32_t stack, int32_t function);
    static void RejectCall(EmuMachine& machine, const char* format, int32_t function);
};
