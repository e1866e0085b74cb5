/*
 * Writes and reads the byte format of playlist files. ArchiveWriter appends little-endian bytes
 * through Put, which adds each byte to a running sum. ArchiveReader walks a borrowed view and
 * checks the bytes left before each read. VerifyChecksum compares a whole file's byte sum with its
 * stored checksum.
 */
#include "winplayer/playlist/PlaylistArchive.h"

uint32_t ByteSum(uint32_t value) {
    // Example: 0x01020304 gives 4 + 3 + 2 + 1 = 10.
    return (value & 0xFF) + (value >> 8 & 0xFF) + (value >> 16 & 0xFF) + (value >> 24);
}

void ArchiveWriter::Put(uint8_t byte) {
    Data.push_back(static_cast<char>(byte));
    Sum += byte;
}

void ArchiveWriter::WriteDword(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) Put(static_cast<uint8_t>(value >> shift));
}

void ArchiveWriter::WriteString(std::string_view text) {
    const size_t length = text.size();
    if (length < 0xFF) {
        Put(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        Put(0xFF);
        Put(static_cast<uint8_t>(length));
        Put(static_cast<uint8_t>(length >> 8));
    } else {
        Put(0xFF);
        Put(0xFF);
        Put(0xFF);
        WriteDword(static_cast<uint32_t>(length));
    }
    for (char c : text) Put(static_cast<uint8_t>(c));
}

void ArchiveWriter::PatchDword(size_t offset, uint32_t value) {
    // Bypasses Put, so Sum keeps the value it had.
    for (int i = 0; i < 4; ++i) Data[offset + i] = static_cast<char>(value >> (8 * i));
}

bool ArchiveReader::ReadRaw(size_t size, uint32_t& value) {
    if (Remaining() < size) return false;
    value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(Data[Position + i])) << (8 * i);
    Position += size;
    return true;
}

bool ArchiveReader::ReadDword(uint32_t& value) {
    return ReadRaw(4, value);
}

bool ArchiveReader::ReadString(std::string& text) {
    uint32_t length = 0;
    if (!ReadRaw(1, length)) return false;
    // 0xFF in the first byte means a 16-bit length follows; 0xFFFF in those 16 bits means a 32-bit
    // length follows.
    if (length == 0xFF) {
        if (!ReadRaw(2, length)) return false;
        // 0xFFFE marks a wide-character string, which playlist files never hold.
        if (length == 0xFFFE) return false;
        if (length == 0xFFFF && (!ReadRaw(4, length) || length == 0xFFFFFFFF)) return false;
    }
    if (Remaining() < length) return false;
    text.assign(Data.substr(Position, length));
    Position += length;
    return true;
}

bool VerifyChecksum(std::string_view file, uint32_t stored) {
    uint32_t sum = 0;
    for (char c : file) sum += static_cast<uint8_t>(c);
    // Example: a stored 100 has a byte sum of 100, so the file's bytes must sum to 200. Like the
    // sum, the subtraction wraps modulo 2^32.
    return sum - ByteSum(stored) == stored;
}
