#include "plugins/sndh/IceDepack.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace {

struct ExpectedUnpacking {
    std::string File;
    size_t PackedSize;
    std::optional<size_t> UnpackedSize; // none: not an ICE! block
    std::string Sha256;
};

// The reference table of the shared ICE! files: file, packed size, unpacked size, sha256.
std::vector<ExpectedUnpacking> ExpectedUnpackings() {
    std::vector<ExpectedUnpacking> rows;
    std::istringstream table(ReadText(TestData("sndh/ice/EXPECTED_UNPACKED.tsv")));
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("file\t", 0) == 0) continue;
        std::istringstream fields(line);
        std::string file, packed, unpacked, sha;
        std::getline(fields, file, '\t');
        std::getline(fields, packed, '\t');
        std::getline(fields, unpacked, '\t');
        std::getline(fields, sha, '\t');
        rows.push_back({file, std::stoul(packed),
                        unpacked == "-" ? std::nullopt : std::optional<size_t>(std::stoul(unpacked)), sha});
    }
    return rows;
}

std::vector<uint8_t> PackedFile(const std::string& relative) {
    return ReadFile(TestData(relative));
}

int32_t Unpack(const std::vector<uint8_t>& block, std::vector<uint8_t>& out) {
    const int32_t length = IceDepack(block.data(), block.size(), nullptr, 0, false);
    if (length < 0) return length;
    out.assign(size_t(length), 0); // exactly the announced size, so that a sanitizer sees any overrun
    return IceDepack(block.data(), block.size(), out.data(), out.size(), true);
}

std::vector<uint8_t> WithHeader(const std::vector<uint8_t>& stream, uint32_t unpacked) {
    std::vector<uint8_t> block(IceHeaderSize + stream.size());
    std::copy_n("ICE!", 4, block.begin());
    std::copy(stream.begin(), stream.end(), block.begin() + IceHeaderSize);
    PutBigEndianLong(block, 4, uint32_t(block.size()));
    PutBigEndianLong(block, 8, unpacked);
    return block;
}

// Writes a packed stream in the order the depacker reads it: bits from bit buffer bytes,
// literal bytes straight from the input. The first buffer byte holds seven bits and the end
// marker; each later one holds eight.
class StreamWriter {
  public:
    StreamWriter& Bits(uint32_t value, int count) {
        while (count-- > 0) PutBit((value >> count) & 1);
        return *this;
    }
    StreamWriter& Literal(uint8_t byte) {
        Consumed.push_back(byte);
        return *this;
    }
    // The block with its header; the stream is stored backwards.
    std::vector<uint8_t> Block(uint32_t unpacked) const {
        return WithHeader(std::vector<uint8_t>(Consumed.rbegin(), Consumed.rend()), unpacked);
    }

  private:
    void PutBit(uint32_t bit) {
        if (Consumed.empty()) {
            Consumed.push_back(0x01); // the end marker below the first byte's seven bits
            BufferAt = 0;
            Free = 7;
        } else if (Free == 0) {
            BufferAt = Consumed.size();
            Consumed.push_back(0);
            Free = 8;
        }
        --Free;
        const int position = BufferAt == 0 ? Free + 1 : Free;
        if (bit) Consumed[BufferAt] |= uint8_t(1u << position);
    }

    std::vector<uint8_t> Consumed;
    size_t BufferAt = 0;
    int Free = 0;
};

} // namespace

TEST(IceDepack, EveryReferenceFileUnpacksToItsSizeAndHash) {
    const std::vector<ExpectedUnpacking> rows = ExpectedUnpackings();
    // The table covers every packed tune of the shared data.
    for (const std::string& file : TestFilesIn("sndh/ice", ".sndh")) {
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.File == file; }))
            << file;
    }
    for (const ExpectedUnpacking& row : rows) {
        SCOPED_TRACE(row.File);
        const std::vector<uint8_t> block = PackedFile(row.File);
        ASSERT_EQ(block.size(), row.PackedSize);
        std::vector<uint8_t> out;
        if (!row.UnpackedSize) {
            EXPECT_EQ(Unpack(block, out), IceNotPacked);
            continue;
        }
        ASSERT_EQ(Unpack(block, out), int32_t(*row.UnpackedSize));
        EXPECT_EQ(Sha256(out.data(), out.size()), row.Sha256);
    }
}

TEST(IceDepack, HeaderThatDoesNotFitIsRejected) {
    const std::vector<uint8_t> good = PackedFile("sndh/ice/Mad_Max__Hexer.ice.sndh");
    std::vector<uint8_t> out(18400);
    struct Case {
        const char* What;
        std::vector<uint8_t> Block;
        size_t Room;
        int32_t Expected;
    };
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> block = good;
        PutBigEndianLong(block, at, value);
        return block;
    };
    const Case cases[] = {
        {"not packed", {'I', 'c', 'e', '!', 0, 0, 0, 12, 0, 0, 0, 0}, out.size(), IceNotPacked},
        {"shorter than the tag", {'I', 'C', 'E'}, out.size(), IceNotPacked},
        {"shorter than the header", {'I', 'C', 'E', '!', 0, 0, 0}, out.size(), IceCorrupt},
        {"packed length past the file", patched(4, uint32_t(good.size() + 1)), out.size(), IceCorrupt},
        {"packed length inside the header", patched(4, 11), out.size(), IceCorrupt},
        {"unpacked length beyond int32", patched(8, 0x80000000u), out.size(), IceCorrupt},
        {"destination too small", good, out.size() - 1, IceCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(IceDepack(c.Block.data(), c.Block.size(), out.data(), c.Room, true), c.Expected);
        if (c.Expected == IceCorrupt && c.Room == out.size()) {
            EXPECT_EQ(IceDepack(c.Block.data(), c.Block.size(), nullptr, 0, false), IceCorrupt);
        }
    }
    // A packed length shorter than the file is fine: the block ends there.
    std::vector<uint8_t> padded = good;
    padded.resize(good.size() + 100, 0xAA);
    EXPECT_EQ(IceDepack(padded.data(), padded.size(), out.data(), out.size(), true), 18400);
}

// Every real file cut short, with the header left as it was (the block no longer fits) and with
// the packed length fixed up to the cut (the stream loses its last bytes to be read).
TEST(IceDepack, TruncatedFilesFailCleanly) {
    for (const ExpectedUnpacking& row : ExpectedUnpackings()) {
        if (!row.UnpackedSize) continue;
        SCOPED_TRACE(row.File);
        const std::vector<uint8_t> whole = PackedFile(row.File);
        const size_t step = std::max<size_t>(1, whole.size() / 150);
        std::vector<uint8_t> out;
        for (size_t cut = 0; cut < whole.size(); cut += (cut < 16 || whole.size() - cut < 16) ? 1 : step) {
            SCOPED_TRACE(cut);
            const std::vector<uint8_t> head(whole.begin(), whole.begin() + ptrdiff_t(cut));
            EXPECT_EQ(IceDepack(head.data(), head.size(), nullptr, 0, false),
                      cut < 4 ? IceNotPacked : IceCorrupt);
            if (cut <= IceHeaderSize) continue;
            // The stream is read from its end: dropping bytes at its start starves the depacker.
            std::vector<uint8_t> starved(whole.begin(), whole.begin() + IceHeaderSize);
            starved.insert(starved.end(), whole.begin() + ptrdiff_t(whole.size() - cut + IceHeaderSize),
                           whole.end());
            PutBigEndianLong(starved, 4, uint32_t(starved.size()));
            EXPECT_EQ(Unpack(starved, out), IceCorrupt);
            // Dropping bytes at its end makes the depacker start in the middle of the stream.
            std::vector<uint8_t> shifted = head;
            PutBigEndianLong(shifted, 4, uint32_t(shifted.size()));
            const int32_t result = Unpack(shifted, out);
            EXPECT_TRUE(result == IceCorrupt || result == int32_t(*row.UnpackedSize)) << result;
        }
    }
}

// Damaged streams and lying lengths: whatever comes out, nothing is read or written outside the
// buffers (the sanitizer build checks that) and the result is a failure or the full length.
TEST(IceDepack, CorruptStreamsStayInsideTheirBuffers) {
    for (const ExpectedUnpacking& row : ExpectedUnpackings()) {
        if (!row.UnpackedSize) continue;
        SCOPED_TRACE(row.File);
        const std::vector<uint8_t> whole = PackedFile(row.File);
        const uint32_t length = uint32_t(*row.UnpackedSize);
        std::vector<uint8_t> out;
        uint32_t noise = 0x12345678;
        for (int i = 0; i < 64; ++i) {
            noise = noise * 1664525u + 1013904223u;
            std::vector<uint8_t> block = whole;
            const size_t at = IceHeaderSize + noise % (block.size() - IceHeaderSize);
            block[at] ^= uint8_t(noise >> 24 | 1);
            const int32_t result = Unpack(block, out);
            EXPECT_TRUE(result == IceCorrupt || result == int32_t(length)) << "byte " << at;
        }
        for (const uint32_t claimed : {0u, 1u, length / 2, length - 1, length + 1, length * 2}) {
            std::vector<uint8_t> block = whole;
            PutBigEndianLong(block, 8, claimed);
            const int32_t result = Unpack(block, out);
            EXPECT_TRUE(result == IceCorrupt || result == int32_t(claimed)) << "claimed " << claimed;
        }
    }
}

TEST(IceDepack, LongestLiteralRunCopies33037Bytes) {
    StreamWriter stream;
    stream.Bits(1, 1).Bits(1, 1);                                         // literals, run-length code
    stream.Bits(3, 2).Bits(3, 2).Bits(7, 3).Bits(255, 8).Bits(32767, 15); // every escape, then the top
    for (size_t i = 0; i < 33037; ++i) stream.Literal(uint8_t(i * 7 + 1));
    stream.Bits(0, 1); // no picture pass
    const std::vector<uint8_t> block = stream.Block(33037);
    std::vector<uint8_t> out;
    ASSERT_EQ(Unpack(block, out), 33037);
    // The first literal read is the last byte of the output.
    for (size_t i = 0; i < 33037; ++i) ASSERT_EQ(out[33036 - i], uint8_t(i * 7 + 1)) << i;
    // One byte less room than the run: the run must not be copied below the output.
    EXPECT_EQ(Unpack(stream.Block(33036), out), IceCorrupt);
}

TEST(IceDepack, MatchesCopyBackReferencesAndRejectThoseOutsideTheOutput) {
    // 'A' then a match of two bytes at offset -1: the last byte repeated.
    StreamWriter repeat;
    repeat.Bits(0b10, 2).Literal('A').Bits(0, 1).Bits(0, 1).Bits(0, 6).Bits(0, 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(Unpack(repeat.Block(3), out), 3);
    EXPECT_EQ(std::string(out.begin(), out.end()), "AAA");

    // A run of 'A', 'B', then the two bytes just written again (6-bit offset 1 - 1 = 0).
    StreamWriter pair;
    pair.Bits(0b11, 2).Bits(0, 2).Literal('A').Literal('B').Bits(0, 1).Bits(0, 1).Bits(1, 6).Bits(0, 1);
    ASSERT_EQ(Unpack(pair.Block(4), out), 4);
    EXPECT_EQ(std::string(out.begin(), out.end()), "BABA");

    // A reference above the end of the output, and a match longer than the room left.
    StreamWriter far;
    far.Bits(0b10, 2).Literal('A').Bits(0, 1).Bits(0, 1).Bits(62, 6).Bits(0, 1);
    EXPECT_EQ(Unpack(far.Block(3), out), IceCorrupt);
    StreamWriter overlong;
    overlong.Bits(0b10, 2).Literal('A').Bits(0, 1).Bits(0, 1).Bits(0, 6).Bits(0, 1);
    EXPECT_EQ(Unpack(overlong.Block(2), out), IceCorrupt);
}

TEST(IceDepack, PicturePassTurnsInterleavedWordsIntoPlanes) {
    // One group: the first four bits taken (the top of the last word) become the top bit of
    // planes 0-3, the last four (the bottom of the first word) their lowest bit.
    StreamWriter stream;
    stream.Bits(1, 1).Bits(1, 1).Bits(0b11, 2).Bits(0b11, 2).Bits(0b000, 3); // a run of 8 literals
    const uint8_t group[8] = {0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00};
    for (int i = 7; i >= 0; --i) stream.Literal(group[i]);
    stream.Bits(1, 1).Literal(0x00).Literal(0x00); // picture pass over N + 1 = 1 group
    std::vector<uint8_t> out;
    ASSERT_EQ(Unpack(stream.Block(8), out), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0x01, 0x80, 0x01, 0x80, 0x01, 0x80, 0x01}));

    // A group count beyond the output is refused.
    StreamWriter tooMany;
    tooMany.Bits(1, 1).Bits(1, 1).Bits(0b11, 2).Bits(0b11, 2).Bits(0b000, 3);
    for (int i = 0; i < 8; ++i) tooMany.Literal(0);
    tooMany.Bits(1, 1).Literal(0x00).Literal(0x01);
    EXPECT_EQ(Unpack(tooMany.Block(8), out), IceCorrupt);
}
