// Region maps read outside an instruction: the region that holds an address, a word peeked
// through a fetch map and the reset vectors. Functions of a map or a context image only, so a
// stand-in for the core can share them.
#pragma once

#include "cpu68k.h"

// Host bytes behind a region: its size rounded up to whole words.
constexpr uint32_t RegionExtent(uint32_t first, uint32_t last) {
    return ((last - first) | 1) + 1;
}

// The first region of a map (fetch or data) that holds the 24-bit address; null when none does
// or there is no map.
template <class Region>
inline const Region* FindRegion(const Region* map, uint32_t address) {
    if (!map) return nullptr;
    for (; !(map->First == MapEnd && map->Last == MapEnd); ++map)
        if (map->First <= address && address <= map->Last) return map;
    return nullptr;
}

// The word at the address's low 24 bits as a fetch map holds it (a region's last odd byte reads
// as 0xFF00 | byte), or -1 when no region holds it.
int32_t PeekFetchMap(const FetchRegion* map, uint32_t address);

// What CpuReset does to a context once no run is in progress: registers cleared, supervisor
// mode with mask 7 and the supervisor maps current, stack pointer and PC from the vectors of the
// region holding address 0. The result is CpuReset's.
int32_t ResetContext(CpuContext& c);
