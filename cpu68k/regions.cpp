/*
 * Reads a fetch map's memory directly, not through the read maps: PeekFetchMap returns one word
 * for the host, and ResetContext loads the stack pointer and PC from the four words at addresses
 * 0-7. Both rely on FetchRegionWord, which refuses any word that would run past the region's host
 * bytes.
 */
#include "regions.h"

#include <cstring>

namespace {

// Word of a fetch region's memory, not through the read maps.
bool FetchRegionWord(const FetchRegion* f, uint32_t a, uint32_t& word) {
    // An address below First wraps off to a huge value, but the a < First test rejects it first.
    // With First 0 and Last 5 the extent is 6, so address 5 gives off + 2 = 7 > 6 and no whole
    // word is available.
    const uint32_t off = a - f->First;
    if (a < f->First || a > f->Last || off + 2 > RegionExtent(f->First, f->Last)) return false;
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(f->HostOffset + f->First) + off, 2);
    word = v;
    return true;
}

} // namespace

int32_t PeekFetchMap(const FetchRegion* map, uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    const FetchRegion* f = FindRegion(map, a);
    if (!f) return -1;
    uint32_t word;
    if (FetchRegionWord(f, a, word)) return int32_t(word);
    // This is the odd last byte refused above: its word reads as 0xFF00 | byte.
    return int32_t(0xFF00u | reinterpret_cast<const uint8_t*>(f->HostOffset + f->First)[a - f->First]);
}

int32_t ResetContext(CpuContext& c) {
    if (!c.SupervisorMaps.Fetch) return 1;
    for (auto& d : c.D) d = 0;
    for (auto& a : c.A) a = 0;
    c.OtherSp = 0;
    c.Sr = 0x2700;
    c.CurrentMaps = c.SupervisorMaps;
    // PC 1 and the stopped bit are set before the vectors are read, so an early return of 1 leaves
    // a context that CpuRunInside reports as halted.
    c.Pc = 1;
    c.InterruptState[0] = 1;
    const FetchRegion* f = FindRegion(c.SupervisorMaps.Fetch, 0);
    if (!f) return 1;
    uint32_t w[4];
    for (uint32_t i = 0; i < 4; ++i)
        if (!FetchRegionWord(f, i * 2, w[i])) return 1;
    c.A[7] = (w[0] << 16) | w[1];
    c.Pc = (w[2] << 16) | w[3];
    // An odd vector PC keeps the context stopped, and the result is -1.
    c.InterruptState[0] = uint8_t(c.Pc & 1);
    return (c.Pc & 1) ? -1 : 0;
}
