// The byte level of playlist files: little-endian 32-bit numbers and length-prefixed 8-bit
// strings, with the running byte sum the file's checksum is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The sum of the four bytes of a value.
uint32_t ByteSum(uint32_t value);

class ArchiveWriter {
  public:
    void WriteDword(uint32_t value);
    // A length below 255 in one byte; up to 65533 as 0xFF and 16 bits; longer as 0xFF, 0xFFFF
    // and 32 bits.
    void WriteString(std::string_view text);
    // Overwrites four bytes already written, outside the checksum.
    void PatchDword(size_t offset, uint32_t value);

    uint32_t Checksum() const { return Sum; }
    size_t Size() const { return Data.size(); }
    const std::string& Bytes() const { return Data; }

  private:
    void Put(uint8_t byte);
    std::string Data;
    uint32_t Sum = 0;
};

// Reads what ArchiveWriter writes; every read checks the bytes left and fails rather than
// reading past the end.
class ArchiveReader {
  public:
    explicit ArchiveReader(std::string_view bytes) : Data(bytes) {}
    bool ReadDword(uint32_t& value);
    bool ReadString(std::string& text);
    size_t Remaining() const { return Data.size() - Position; }

  private:
    bool ReadRaw(size_t size, uint32_t& value);
    std::string_view Data;
    size_t Position = 0;
};

// True when the sum of every byte of the file, less the byte sum of the stored value, equals it.
bool VerifyChecksum(std::string_view file, uint32_t stored);
