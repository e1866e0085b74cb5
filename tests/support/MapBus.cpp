/*
 * Serves bus accesses over a MapSet. Each access masks the address to 24 bits, takes the region
 * FindRegion gives from the map for its size and direction, and then either calls that region's
 * handler or reads or writes its memory directly. Longs use the word maps and are done as a high
 * word, then a low word. The low word is looked up again through the maps when it lies past the
 * end of the first region.
 */
#include "MapBus.h"

#include "cpu68k/regions.h"

#include <cstring>
#include <stdexcept>

namespace {

// Plain memory: the host word at offset A - First. The machine's plain regions are word
// aligned; anything else would be a fault in the maps.
uint8_t* PlainWord(const MemoryRegion* region, uint32_t address) {
    // The whole word, offset and offset + 1, must lie within First..Last. A word with offset equal
    // to Last - First would spill one byte past the region.
    const uint32_t offset = address - region->First;
    if (offset % 2 != 0 || offset + 1 > region->Last - region->First)
        throw std::logic_error("word access that is not a whole word of its region");
    return reinterpret_cast<uint8_t*>(region->Memory) + offset;
}

uint8_t* PlainByte(const MemoryRegion* region, uint32_t address) {
    // Flipping the lowest bit of the offset swaps the two bytes of each word. So a byte at offset
    // 0x100 is stored at host offset 0x101, matching how PlainWord copies whole words.
    return reinterpret_cast<uint8_t*>(region->Memory) + ((address - region->First) ^ 1);
}

uint32_t CallRead(const MemoryRegion* region, uint32_t address) {
    // The stored handler is cast back to the read signature and gets the masked address and its
    // own region.
    return reinterpret_cast<MemoryReadHandler>(region->Handler)(address, region);
}

void CallWrite(const MemoryRegion* region, uint32_t address, uint32_t data) {
    reinterpret_cast<MemoryWriteHandler>(region->Handler)(address, data, region);
}

uint16_t ReadWordIn(const MemoryRegion* region, uint32_t address) {
    if (region->Handler) return uint16_t(CallRead(region, address));
    uint16_t word;
    std::memcpy(&word, PlainWord(region, address), 2);
    return word;
}

void WriteWordIn(const MemoryRegion* region, uint32_t address, uint16_t value) {
    if (region->Handler)
        CallWrite(region, address, value);
    else
        std::memcpy(PlainWord(region, address), &value, 2);
}

} // namespace

uint8_t BusReadByte(const MapSet& maps, uint32_t address) {
    // Only 24 address lines are honoured, so 0x01FF0000 reaches the region holding 0xFF0000.
    address &= 0xFFFFFF;
    const MemoryRegion* region = FindRegion(maps.ReadByte, address);
    if (!region) return 0xFF;
    return region->Handler ? uint8_t(CallRead(region, address)) : *PlainByte(region, address);
}

uint16_t BusReadWord(const MapSet& maps, uint32_t address) {
    address &= 0xFFFFFF;
    const MemoryRegion* region = FindRegion(maps.ReadWord, address);
    return region ? ReadWordIn(region, address) : 0xFFFF;
}

uint32_t BusReadLong(const MapSet& maps, uint32_t address) {
    address &= 0xFFFFFF;
    const MemoryRegion* region = FindRegion(maps.ReadWord, address);
    if (!region) return 0xFFFFFFFF;
    const uint32_t high = ReadWordIn(region, address);
    const uint32_t next = (address + 2) & 0xFFFFFF;
    // At address 0xFFFFFE the low word wraps to 0x000000, and it is found through the maps rather
    // than in the first region.
    const uint32_t low = address + 2 <= region->Last ? ReadWordIn(region, next) : BusReadWord(maps, next);
    return high << 16 | low;
}

void BusWriteByte(const MapSet& maps, uint32_t address, uint8_t value) {
    address &= 0xFFFFFF;
    const MemoryRegion* region = FindRegion(maps.WriteByte, address);
    if (!region) return;
    if (region->Handler)
        CallWrite(region, address, value);
    else
        *PlainByte(region, address) = value;
}

void BusWriteWord(const MapSet& maps, uint32_t address, uint16_t value) {
    address &= 0xFFFFFF;
    const MemoryRegion* region = FindRegion(maps.WriteWord, address);
    if (region) WriteWordIn(region, address, value);
}

void BusWriteLong(const MapSet& maps, uint32_t address, uint32_t value) {
    address &= 0xFFFFFF;
    const uint32_t next = (address + 2) & 0xFFFFFF;
    const MemoryRegion* region = FindRegion(maps.WriteWord, address);
    if (!region) {
        // With no region for the high word, that half is dropped, yet the low word is still
        // written wherever it maps.
        BusWriteWord(maps, next, uint16_t(value));
        return;
    }
    WriteWordIn(region, address, uint16_t(value >> 16));
    if (address + 2 <= region->Last)
        WriteWordIn(region, next, uint16_t(value));
    else
        BusWriteWord(maps, next, uint16_t(value));
}
