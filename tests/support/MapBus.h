// Memory accesses through a map set, by the core's rules: 24-bit addresses, the first region
// that holds the address serves it, unmapped reads give all ones and unmapped writes are
// dropped, a long is two word accesses (high word first) that may fall into two regions.
#pragma once

#include "cpu68k/cpu68k.h"

#include <cstdint>

uint8_t BusReadByte(const MapSet& maps, uint32_t address);
uint16_t BusReadWord(const MapSet& maps, uint32_t address);
uint32_t BusReadLong(const MapSet& maps, uint32_t address);
void BusWriteByte(const MapSet& maps, uint32_t address, uint8_t value);
void BusWriteWord(const MapSet& maps, uint32_t address, uint16_t value);
void BusWriteLong(const MapSet& maps, uint32_t address, uint32_t value);
