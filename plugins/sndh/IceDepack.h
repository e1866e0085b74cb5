// The ICE! depacker.
//
// A packed block starts with a 12-byte header ("ICE!", the packed length of the whole block
// with its header, the unpacked length; both big-endian) followed by the packed stream, which
// is read backwards from its last byte while the output is written backwards from its end.
#pragma once

#include <cstddef>
#include <cstdint>

// Results besides a length.
constexpr int32_t IceNotPacked = -1; // the block does not start with "ICE!"
constexpr int32_t IceCorrupt = -2;   // the header or the stream does not fit its buffers

constexpr size_t IceHeaderSize = 12;

// With unpack false: the unpacked length the header announces (IceCorrupt when the packed
// length does not fit blockSize or the unpacked length does not fit an int32_t); nothing is
// written. With unpack true: unpacks exactly that many bytes into destination and returns the
// length, or IceCorrupt when the length exceeds destinationSize or the stream is damaged
// (then the destination holds a partial result). Never reads outside block[0, blockSize) nor
// writes outside destination[0, unpacked length).
int32_t IceDepack(const uint8_t* block, size_t blockSize, uint8_t* destination, size_t destinationSize,
                  bool unpack);
