/*
 * Reads a binary test-vector file into VectorTest records. The file is a header, a record count,
 * then records that each hold a length, a tag, a name block, the initial and final state blocks
 * and a bus block. Reader is a bounds-checked little-endian cursor over the shared byte buffer,
 * and its ok flag stays false once any read runs short, so callers check it once after several
 * reads. Each record gets its own Reader that ends at the record's end, so no field can run into
 * the next record. A bad tag, length or short read stops the load with a message naming the
 * record, and records read before it stay in tests.
 */
#include "vector_file.h"

#include "platform/files/RegularFile.h"

#include <cstring>

namespace {

struct Reader {
    const std::vector<uint8_t>& data;
    size_t pos;
    size_t end;
    bool ok = true;
    uint32_t U32() {
        // A short read returns 0 and leaves pos where it was; ok stays false from then on.
        if (pos + 4 > end) {
            ok = false;
            return 0;
        }
        // Little-endian: the bytes 78 56 34 12 give 0x12345678.
        uint32_t v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
                     uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    uint16_t U16() {
        if (pos + 2 > end) {
            ok = false;
            return 0;
        }
        uint16_t v = uint16_t(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint8_t U8() {
        if (pos + 1 > end) {
            ok = false;
            return 0;
        }
        return data[pos++];
    }
};

bool ReadState(Reader& r, VectorState& s) {
    // Kept so that pos can move to the block's stated end however many bytes its fields took.
    const size_t start = r.pos;
    const uint32_t length = r.U32();
    if (r.U32() != 0x01234567u) return false;
    for (auto& d : s.D) d = r.U32();
    for (auto& a : s.A) a = r.U32();
    s.Usp = r.U32();
    s.Ssp = r.U32();
    s.Sr = r.U32();
    s.Pc = r.U32();
    s.Prefetch[0] = r.U32();
    s.Prefetch[1] = r.U32();
    const uint32_t n = r.U32();
    // Each memory entry takes 6 bytes (a 4-byte address and a 2-byte word), so a count that cannot
    // fit in what is left is refused before the resize; with 60 bytes left, at most 10 entries
    // pass.
    if (!r.ok || n > (r.end - r.pos) / 6) return false;
    s.Memory.resize(n);
    for (auto& [address, word] : s.Memory) {
        address = r.U32();
        word = r.U16();
    }
    r.pos = start + length;
    // A block must at least hold its length and tag.
    return r.ok && length >= 8;
}

} // namespace

bool ReadVectorFile(const std::string& path, std::vector<VectorTest>& tests, std::string& error) {
    const RegularFile in(path);
    std::vector<uint8_t> data;
    if (in) data.resize(size_t(in.Size()));
    // A failed open reports the file's refusal; an open file that fails to read reports "cannot
    // read".
    if (!in || !in.ReadAll(data.data())) {
        error = in ? "cannot read" : FileRefusalText(in.Refusal());
        return false;
    }
    Reader file{data, 0, data.size()};
    if (file.U32() != 0x1A3F5D71u) {
        error = "not a test-vector file";
        return false;
    }
    const uint32_t count = file.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t start = file.pos;
        const uint32_t length = file.U32();
        // The record must hold its own length and tag and must end inside the file.
        if (!file.ok || file.U32() != 0xABC12367u || length < 8 || start + length > data.size()) {
            error = "bad record " + std::to_string(i);
            return false;
        }
        // This Reader ends at the record's end, so a short read inside the record sets r.ok
        // instead of reading the next record.
        Reader r{data, file.pos, start + length};
        VectorTest t;
        const size_t nameStart = r.pos;
        const uint32_t nameBlock = r.U32();
        if (r.U32() != 0x89ABCDEFu) {
            error = "bad name block in record " + std::to_string(i);
            return false;
        }
        const uint32_t nameLength = r.U32();
        // The name must fit inside the record.
        if (!r.ok || nameLength > r.end - r.pos) {
            error = "bad name in record " + std::to_string(i);
            return false;
        }
        t.Name.assign(reinterpret_cast<const char*>(data.data() + r.pos), nameLength);
        // Skips to the name block's stated end; any bytes after the name are passed over.
        r.pos = nameStart + nameBlock;
        if (!ReadState(r, t.Initial) || !ReadState(r, t.Final)) {
            error = "bad state in record " + std::to_string(i);
            return false;
        }
        r.U32(); // block length
        if (r.U32() != 0x456789ABu) {
            error = "bad bus block in record " + std::to_string(i);
            return false;
        }
        t.Cycles = r.U32();
        const uint32_t transactions = r.U32();
        // Stops at the first short read. Idle entries (kind 0) carry only a cycle count, and the
        // others carry five more fields.
        for (uint32_t k = 0; k < transactions && r.ok; ++k) {
            VectorTransaction x{};
            x.Kind = r.U8();
            x.Cycles = r.U32();
            if (x.Kind != 0) {
                x.FunctionCode = r.U32();
                x.Address = r.U32();
                x.Data = r.U32();
                r.U32(); // UDS
                r.U32(); // LDS
            }
            t.Transactions.push_back(x);
        }
        if (!r.ok) {
            error = "record " + std::to_string(i) + " cut short";
            return false;
        }
        tests.push_back(std::move(t));
        // The next record starts at this record's stated end, whatever this record's fields used.
        file.pos = start + length;
    }
    return true;
}
