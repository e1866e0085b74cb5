/*
 * Reads one zip central-directory record, taking sizes and offset from its Zip64 extra field where
 * needed, then copies that entry's data into a file, inflating raw deflate data with zlib.
 * readCentralRecord yields the Zip64Entry that copyZip64Entry consumes. The copy checks the
 * running total against the limit first, jumps from the local header past its name and extra
 * field, and keeps the output only when the stream ended, the size matches exactly and the CRC-32
 * agrees, unlinking it otherwise.
 */
#include "Zip64Entry.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace tarnolux {

namespace {

uint64_t little(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    // Little-endian: the last byte is shifted in first, so bytes 0x34 0x12 read as 0x1234.
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

bool readAt(std::ifstream& in, uint64_t position, uint8_t* bytes, size_t count) {
    // clear() drops an earlier eof or fail state so the seek can take effect; a short read returns
    // false.
    in.clear();
    in.seekg(std::streamoff(position));
    in.read(reinterpret_cast<char*>(bytes), std::streamsize(count));
    return size_t(in.gcount()) == count;
}

} // namespace

std::optional<Zip64Entry> readCentralRecord(const std::string& archive, uint64_t position) {
    std::ifstream in(archive, std::ios::binary);
    uint8_t header[46];
    if (!readAt(in, position, header, sizeof header) || little(header, 4) != 0x02014b50) return std::nullopt;
    Zip64Entry entry;
    entry.method = uint16_t(little(header + 10, 2));
    entry.crc = uint32_t(little(header + 16, 4));
    entry.compressed = little(header + 20, 4);
    entry.uncompressed = little(header + 24, 4);
    entry.localOffset = little(header + 42, 4);
    const size_t nameLength = little(header + 28, 2), extraLength = little(header + 30, 2);
    std::vector<uint8_t> extra(extraLength);
    if (!readAt(in, position + 46 + nameLength, extra.data(), extra.size())) return std::nullopt;
    // The Zip64 field holds, in this order, each of the three values that reads as 0xFFFFFFFF.
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint64_t id = little(&extra[at], 2), size = little(&extra[at + 2], 2);
        // end is clamped to the buffer, so a size field running past the extra data cannot make
        // the loop read beyond it.
        const size_t end = std::min(extra.size(), at + 4 + size_t(size));
        size_t field = at + 4;
        if (id == 1) {
            for (uint64_t* value : {&entry.uncompressed, &entry.compressed, &entry.localOffset}) {
                // Only values that read as 0xFFFFFFFF in the fixed record take an 8-byte slot; if
                // only compressed is marked, it takes the field's first 8 bytes.
                if (*value != 0xFFFFFFFFu) continue;
                if (field + 8 > end) return std::nullopt;
                *value = little(&extra[field], 8);
                field += 8;
            }
        }
        at = end;
    }
    return entry;
}

EntryCopy copyZip64Entry(const std::string& archive, const Zip64Entry& entry, const std::string& target,
                         uint64_t& total, uint64_t limit) {
    // Written as limit - total so that total + uncompressed cannot overflow; this holds only while
    // total does not exceed limit.
    if (entry.uncompressed > limit - total) return EntryCopy::TooLarge;
    if (entry.method != 0 && entry.method != Z_DEFLATED) return EntryCopy::Failed;
    std::ifstream in(archive, std::ios::binary);
    uint8_t local[30];
    if (!readAt(in, entry.localOffset, local, sizeof local) || little(local, 4) != 0x04034b50)
        return EntryCopy::Failed;
    // The data starts after the 30-byte local header plus the local header's own name and extra
    // lengths, which may differ from the central record's.
    in.seekg(std::streamoff(entry.localOffset + 30 + little(local + 26, 2) + little(local + 28, 2)));

    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return EntryCopy::Failed;
    z_stream stream{};
    const bool deflated = entry.method == Z_DEFLATED;
    // Negative window bits select raw deflate without a zlib header, the form zip stores.
    if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        ::close(fd);
        ::unlink(target.c_str());
        return EntryCopy::Failed;
    }
    std::vector<uint8_t> input(16384), output(65536);
    uint64_t left = entry.compressed, produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    // A stored entry of zero bytes counts as finished before any read.
    bool ok = true, ended = !deflated && left == 0;
    while (ok && !ended && left > 0) {
        in.read(reinterpret_cast<char*>(input.data()),
                std::streamsize(std::min<uint64_t>(left, input.size())));
        const size_t got = size_t(in.gcount());
        if (got == 0) break;
        left -= got;
        auto emit = [&](const uint8_t* bytes, size_t count) {
            produced += count;
            crc = crc32(crc, bytes, uInt(count));
            // Once output passes the declared size, ok turns false and nothing more is written.
            ok = ok && produced <= entry.uncompressed && ::write(fd, bytes, count) == ssize_t(count);
        };
        if (!deflated) {
            emit(input.data(), got);
            ended = left == 0;
            continue;
        }
        stream.next_in = input.data();
        stream.avail_in = uInt(got);
        do {
            stream.next_out = output.data();
            stream.avail_out = uInt(output.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) ok = false;
            emit(output.data(), output.size() - stream.avail_out);
            ended = status == Z_STREAM_END;
        } while (ok && !ended && (stream.avail_in > 0 || stream.avail_out == 0));
    }
    if (deflated) inflateEnd(&stream);
    ok = ::close(fd) == 0 && ok && ended && produced == entry.uncompressed && crc == entry.crc;
    if (!ok) {
        ::unlink(target.c_str());
        return EntryCopy::Failed;
    }
    total += produced;
    return EntryCopy::Done;
}

} // namespace tarnolux
