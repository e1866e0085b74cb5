#include "plugins/sndh/IceDepack.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace {

uint32_t BigEndianLong(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Decodes one packed stream. Every read of the stream and every write or back-reference in
// the output is checked against the buffers; a damaged stream only sets Failed.
class Unpacker {
  public:
    Unpacker(const uint8_t* streamBegin, const uint8_t* streamEnd, uint8_t* out, size_t length)
        : InBegin(streamBegin), In(streamEnd), OutBegin(out), OutEnd(out + length), Out(out + length) {}

    bool Run() {
        Bits = NextByte();
        while (!Failed) {
            CopyLiterals();
            if (Failed || Out == OutBegin) break;
            CopyMatch();
        }
        if (Failed) return false;
        if (Bit()) Unscramble();
        return !Failed;
    }

  private:
    uint8_t NextByte() {
        if (In == InBegin) {
            Failed = true;
            return 0;
        }
        return *--In;
    }

    // The bit buffer holds a marker bit below its data bits; when only the marker is left the
    // next byte is loaded and the bit shifted out becomes that byte's marker.
    uint32_t Bit() {
        const uint32_t carry = Bits >> 7;
        Bits = uint8_t(Bits << 1);
        if (Bits != 0) return carry;
        const uint8_t next = NextByte();
        Bits = uint8_t(next << 1 | carry);
        return next >> 7;
    }

    uint32_t Read(int count) {
        uint32_t value = 0;
        while (count-- > 0) value = value << 1 | Bit();
        return value;
    }

    // Counts leading 1 bits, reading at most limit bits and stopping after a 0.
    int Ones(int limit) {
        int ones = 0;
        while (ones < limit && Bit()) ++ones;
        return ones;
    }

    size_t Written() const { return size_t(OutEnd - Out); }
    size_t Room() const { return size_t(Out - OutBegin); }

    void CopyLiterals() {
        if (!Bit()) return;
        size_t run = 1;
        if (Bit()) {
            struct Step {
                int Bits;
                uint32_t Escape;
                uint32_t Base;
            };
            static constexpr Step Steps[] = {{2, 3, 1}, {2, 3, 4}, {3, 7, 7}, {8, 255, 14}, {15, 0, 269}};
            for (size_t i = 0; i < std::size(Steps); ++i) {
                const uint32_t value = Read(Steps[i].Bits);
                if (i + 1 == std::size(Steps) || value != Steps[i].Escape) {
                    run = value + Steps[i].Base + 1;
                    break;
                }
            }
        }
        if (Failed || run > Room() || run > size_t(In - InBegin)) {
            Failed = true;
            return;
        }
        while (run-- > 0) *--Out = *--In;
    }

    void CopyMatch() {
        int32_t length;
        switch (Ones(4)) {
        case 0:
            length = 0;
            break;
        case 1:
            length = 1;
            break;
        case 2:
            length = 2 + int32_t(Read(1));
            break;
        case 3:
            length = 4 + int32_t(Read(2));
            break;
        default:
            length = 8 + int32_t(Read(10));
            break;
        }
        int32_t offset;
        if (length == 0) {
            offset = Bit() ? int32_t(Read(9)) + 63 : int32_t(Read(6)) - 1;
        } else {
            switch (Ones(2)) {
            case 0:
                offset = int32_t(Read(8)) + 31;
                break;
            case 1:
                offset = int32_t(Read(5)) - 1;
                break;
            default:
                offset = int32_t(Read(12)) + 287;
                break;
            }
            if (offset < 0) offset = -1 - length; // repeat the last byte written
        }
        const size_t count = size_t(length) + 2;
        // The source runs down from Out + count + offset; offset >= -1 - length keeps it above
        // the bytes being written, so only its top needs checking.
        const int64_t sourceTop = int64_t(Written()) - int64_t(count) - offset;
        if (Failed || count > Room() || sourceTop < 0) {
            Failed = true;
            return;
        }
        const uint8_t* source = Out + count + offset;
        for (size_t i = 0; i < count; ++i) *--Out = *--source;
    }

    // Turns groups of four interleaved bit-plane words back into planar words, from the end of
    // the output down.
    void Unscramble() {
        // The group count is the next two whole bytes of the stream, high byte first: a buffer
        // holding only its marker bit makes the next read load a fresh byte.
        Bits = 0x80;
        const size_t groups = size_t(Read(16)) + 1;
        if (Failed || groups > Written() / 8) {
            Failed = true;
            return;
        }
        uint8_t* group = OutEnd;
        for (size_t g = 0; g < groups; ++g) {
            group -= 8;
            uint16_t planes[4] = {0, 0, 0, 0};
            for (int w = 3; w >= 0; --w) {
                uint16_t word = uint16_t(group[2 * w] << 8 | group[2 * w + 1]);
                for (int i = 0; i < 4; ++i) {
                    for (uint16_t& plane : planes) {
                        plane = uint16_t(plane << 1 | word >> 15);
                        word = uint16_t(word << 1);
                    }
                }
            }
            for (int p = 0; p < 4; ++p) {
                group[2 * p] = uint8_t(planes[p] >> 8);
                group[2 * p + 1] = uint8_t(planes[p]);
            }
        }
    }

    const uint8_t* const InBegin;
    const uint8_t* In;
    uint8_t* const OutBegin;
    uint8_t* const OutEnd;
    uint8_t* Out;
    uint8_t Bits = 0;
    bool Failed = false;
};

} // namespace

int32_t IceDepack(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t destinationSize,
                  bool unpack) {
    if (block == nullptr || blockSize < 4 || std::memcmp(block, "ICE!", 4) != 0) return IceNotPacked;
    if (blockSize < IceHeaderSize) return IceCorrupt;
    const uint32_t packed = BigEndianLong(block + 4);
    const uint32_t unpacked = BigEndianLong(block + 8);
    if (packed < IceHeaderSize || packed > blockSize) return IceCorrupt;
    if (unpacked > uint32_t(std::numeric_limits<int32_t>::max())) return IceCorrupt;
    if (!unpack) return int32_t(unpacked);
    if (unpacked > destinationSize || (destination == nullptr && unpacked != 0)) return IceCorrupt;
    Unpacker unpacker(block + IceHeaderSize, block + packed, destination, unpacked);
    return unpacker.Run() ? int32_t(unpacked) : IceCorrupt;
}
