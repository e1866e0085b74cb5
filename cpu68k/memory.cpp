// Memory maps: region lookup, plain memory and device handlers, and the plain-memory windows
// that let the common case skip the lookup.
//
// A plain region's memory is held as whole 16-bit words: (Last - First) / 2 + 1 of them. No
// access ever touches a host byte outside that, whatever the address: a word or long that
// would reach past it reads the missing bytes as all ones and drops them on writes.
#include "core.h"
#include "regions.h"

#include <algorithm>

namespace {

constexpr uint32_t Low24(uint32_t a) {
    return a & 0xFFFFFF;
}

// Host word at byte offset off of a plain region, host byte order; bytes past the region's
// memory read as 0xFF.
uint32_t PlainLoadWord(const MemoryRegion* r, uint32_t off) {
    const uint32_t extent = RegionExtent(r->First, r->Last);
    const uint8_t* mem = reinterpret_cast<const uint8_t*>(r->Memory);
    if (off + 2 <= extent) {
        uint16_t v;
        std::memcpy(&v, mem + off, 2);
        return v;
    }
    return off < extent ? (0xFF00u | mem[off]) : 0xFFFFu;
}

void PlainStoreWord(const MemoryRegion* r, uint32_t off, uint32_t data) {
    const uint32_t extent = RegionExtent(r->First, r->Last);
    uint8_t* mem = reinterpret_cast<uint8_t*>(r->Memory);
    if (off + 2 <= extent) {
        uint16_t v = uint16_t(data);
        std::memcpy(mem + off, &v, 2);
    } else if (off < extent) {
        mem[off] = uint8_t(data);
    }
}

uint32_t CallRead(const MemoryRegion* r, uint32_t a) {
    return reinterpret_cast<MemoryReadHandler>(r->Handler)(a, r);
}
void CallWrite(const MemoryRegion* r, uint32_t a, uint32_t data) {
    reinterpret_cast<MemoryWriteHandler>(r->Handler)(a, data, r);
}

uint32_t HandlerRead(const MemoryRegion* r, uint32_t a) {
    CpuParkedRun parked;
    return CallRead(r, a);
}
void HandlerWrite(const MemoryRegion* r, uint32_t a, uint32_t data) {
    CpuParkedRun parked;
    CallWrite(r, a, data);
}

// The window ends at the region's end or at 0xFFFFFF, whichever comes first, so that an address
// with any of bits 24-31 set is never inside it (the fast paths test the whole address).
PlainWindow WindowFor(const MemoryRegion* map) {
    PlainWindow w;
    if (!map || (map->First == MapEnd && map->Last == MapEnd) || map->Handler || map->First > map->Last ||
        map->First > 0xFFFFFF)
        return w;
    const uint32_t last = std::min(map->Last, 0xFFFFFFu);
    const uint32_t extent = RegionExtent(map->First, last);
    w.Memory = map->Memory;
    w.First = map->First;
    w.ByteLimit = last - map->First + 1;
    w.WordLimit = extent >= 2 ? std::min(extent - 1, w.ByteLimit) : 0;
    w.LongLimit = extent >= 4 ? std::min(extent - 3, w.ByteLimit) : 0;
    return w;
}

// What a window was built from: its map and a copy of the map's first region, the only one it
// looks at. A map set made current again (every run, every change between user and supervisor
// mode) rebuilds only the windows whose source changed.
struct WindowSource {
    const MemoryRegion* Map = nullptr;
    MemoryRegion Head{};
    bool Valid = false;
};
// The core of each thread keeps its own.
thread_local WindowSource ReadByteSource, ReadWordSource, WriteByteSource, WriteWordSource;

CPU_INLINE bool SameRegion(const MemoryRegion& a, const MemoryRegion& b) {
    return a.First == b.First && a.Last == b.Last && a.Handler == b.Handler && a.Memory == b.Memory;
}

CPU_INLINE void Refresh(PlainWindow& window, WindowSource& source, const MemoryRegion* map) {
    if (source.Valid && source.Map == map && (!map || SameRegion(source.Head, *map))) return;
    window = WindowFor(map);
    source.Map = map;
    if (map) source.Head = *map;
    source.Valid = true;
}

} // namespace

void CpuSetCurrentMaps(const MapSet& maps) {
    ThreadCore().Context.CurrentMaps = maps;
    Refresh(CpuState.ReadByteWindow, ReadByteSource, maps.ReadByte);
    Refresh(CpuState.ReadWordWindow, ReadWordSource, maps.ReadWord);
    Refresh(CpuState.WriteByteWindow, WriteByteSource, maps.WriteByte);
    Refresh(CpuState.WriteWordWindow, WriteWordSource, maps.WriteWord);
}

uint32_t CpuReadByteSlow(uint32_t address) {
    const uint32_t a = Low24(address);
    const MemoryRegion* r = FindRegion(ActiveCpuContext().CurrentMaps.ReadByte, a);
    if (!r) return 0xFF;
    if (r->Handler) return HandlerRead(r, a) & 0xFF;
    return reinterpret_cast<const uint8_t*>(r->Memory)[(a - r->First) ^ 1];
}

static uint32_t ReadWordIn(const MemoryRegion* r, uint32_t a) {
    if (r->Handler) return HandlerRead(r, a) & 0xFFFF;
    return PlainLoadWord(r, a - r->First);
}

uint32_t CpuReadWordSlow(uint32_t address) {
    const uint32_t a = Low24(address);
    const MemoryRegion* r = FindRegion(ActiveCpuContext().CurrentMaps.ReadWord, a);
    return r ? ReadWordIn(r, a) : 0xFFFF;
}

uint32_t CpuReadLongSlow(uint32_t address) {
    const uint32_t a = Low24(address);
    const MemoryRegion* r = FindRegion(ActiveCpuContext().CurrentMaps.ReadWord, a);
    if (!r) return 0xFFFFFFFF;
    const uint32_t hi = ReadWordIn(r, a);
    const uint32_t a2 = Low24(a + 2);
    const uint32_t lo = (a + 2 <= r->Last) ? ReadWordIn(r, a2) : CpuReadWordSlow(a2);
    return (hi << 16) | lo;
}

void CpuWriteByteSlow(uint32_t address, uint32_t data) {
    const uint32_t a = Low24(address);
    const MemoryRegion* r = FindRegion(ActiveCpuContext().CurrentMaps.WriteByte, a);
    if (!r) return;
    if (r->Handler)
        HandlerWrite(r, a, data & 0xFF);
    else
        reinterpret_cast<uint8_t*>(r->Memory)[(a - r->First) ^ 1] = uint8_t(data);
}

static void WriteWordIn(const MemoryRegion* r, uint32_t a, uint32_t data) {
    if (r->Handler)
        HandlerWrite(r, a, data & 0xFFFF);
    else
        PlainStoreWord(r, a - r->First, data);
}

void CpuWriteWordSlow(uint32_t address, uint32_t data) {
    const uint32_t a = Low24(address);
    const MemoryRegion* r = FindRegion(ActiveCpuContext().CurrentMaps.WriteWord, a);
    if (r) WriteWordIn(r, a, data);
}

void CpuWriteLongSlow(uint32_t address, uint32_t data) {
    const uint32_t a = Low24(address);
    const uint32_t a2 = Low24(a + 2);
    const MemoryRegion* r = FindRegion(ActiveCpuContext().CurrentMaps.WriteWord, a);
    if (!r) {
        CpuWriteWordSlow(a2, data & 0xFFFF);
        return;
    }
    WriteWordIn(r, a, data >> 16);
    if (a + 2 <= r->Last)
        WriteWordIn(r, a2, data & 0xFFFF);
    else
        CpuWriteWordSlow(a2, data & 0xFFFF);
}

int32_t CpuPeekWord(uint32_t address) {
    return PeekFetchMap(ThreadCore().Context.SupervisorMaps.Fetch, address);
}

#if CPU_KEEPS_REGISTERS
uint32_t CpuKeepReadByte(uint32_t address) {
    return CpuReadByteSlow(address);
}
uint32_t CpuKeepReadWord(uint32_t address) {
    return CpuReadWordSlow(address);
}
uint32_t CpuKeepReadLong(uint32_t address) {
    return CpuReadLongSlow(address);
}
void CpuKeepWriteByte(uint32_t address, uint32_t data) {
    CpuWriteByteSlow(address, data);
}
void CpuKeepWriteWord(uint32_t address, uint32_t data) {
    CpuWriteWordSlow(address, data);
}
void CpuKeepWriteLong(uint32_t address, uint32_t data) {
    CpuWriteLongSlow(address, data);
}
#endif
