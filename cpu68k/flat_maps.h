// One plain-memory region that serves fetches, reads and writes in both modes: the map set of
// a machine that is nothing but RAM (test programs, tools, benchmarks).
#pragma once

#include "cpu68k.h"

struct FlatMaps {
    FetchRegion Fetch[2];
    MemoryRegion Data[2];

    FlatMaps(const void* memory, uint32_t first, uint32_t last) {
        const uintptr_t host = reinterpret_cast<uintptr_t>(memory);
        Fetch[0] = {first, last, host - first};
        Fetch[1] = {MapEnd, MapEnd, 0};
        Data[0] = {first, last, nullptr, host};
        Data[1] = {MapEnd, MapEnd, nullptr, 0};
    }
    // The map set points into this object.
    FlatMaps(const FlatMaps&) = delete;
    FlatMaps& operator=(const FlatMaps&) = delete;

    MapSet Maps() const { return {Fetch, Data, Data, Data, Data}; }
    // Makes these the maps of every mode of a context.
    void Install(CpuContext& c) const { c.CurrentMaps = c.SupervisorMaps = c.UserMaps = Maps(); }
};
