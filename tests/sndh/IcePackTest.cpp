// The ICE! packer, built for the host: what it packs unpacks to the same bytes, and it packs.
#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/icepack/icepack.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The block, or an empty vector when the packer gave up.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& data, size_t capacity = 0x40000) {
    std::vector<uint16_t> work(ICEPACK_WORK_WORDS);
    std::vector<uint8_t> block(capacity);
    const uint32_t length =
        ice_pack(data.data(), uint32_t(data.size()), block.data(), uint32_t(capacity), work.data());
    block.resize(length);
    return block;
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& block) {
    const int32_t length = IceDepack(block.data(), block.size(), nullptr, 0, false);
    if (length < 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(length));
    if (IceDepack(block.data(), block.size(), out.data(), out.size(), true) != length) return {0xEE};
    return out;
}

// The unpacked contents of every shared SNDH file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SharedTuneContents() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> tunes;
    for (const char* folder : {"sndh/plain", "sndh/ice"}) {
        for (const std::string& file : TestFilesIn(folder, ".sndh")) {
            std::vector<uint8_t> bytes = ReadFile(TestData(file));
            if (IceDepack(bytes.data(), bytes.size(), nullptr, 0, false) >= 0) bytes = Unpack(bytes);
            tunes.emplace_back(file, std::move(bytes));
        }
    }
    return tunes;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed, int alphabet = 256) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = uint8_t(random() % uint32_t(alphabet));
    return bytes;
}

} // namespace

TEST(IcePack, EverySharedTunePacksAndUnpacksToTheSameBytes) {
    size_t packedTotal = 0;
    size_t unpackedTotal = 0;
    for (const auto& [file, contents] : SharedTuneContents()) {
        SCOPED_TRACE(file);
        if (contents.size() >= 0x80000) continue; // beyond what the editor takes
        const std::vector<uint8_t> block = Pack(contents);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "ICE!");
        EXPECT_EQ(Unpack(block), contents);
        EXPECT_LT(block.size(), contents.size());
        packedTotal += block.size();
        unpackedTotal += contents.size();
    }
    // Tunes are code, tables and samples: an LZ coder takes a good part off.
    EXPECT_LT(double(packedTotal) / double(unpackedTotal), 0.7);
}

TEST(IcePack, PacksTheSharedPackedTunesAboutAsSmallAsTheirOwnPacker) {
    for (const std::string& file : TestFilesIn("sndh/ice", ".sndh")) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> original = ReadFile(TestData(file));
        const std::vector<uint8_t> ours = Pack(Unpack(original));
        EXPECT_LT(double(ours.size()), 1.1 * double(original.size()));
    }
}

TEST(IcePack, RoundTripsTheStreamsEdges) {
    std::vector<uint8_t> longRun(5000, 0);
    longRun[2500] = 7; // runs longer than the longest copy, on both sides of a literal
    std::vector<uint8_t> period(3000);
    for (size_t i = 0; i < period.size(); ++i) period[i] = uint8_t(i % 2 == 0 ? 0x4E : 0x71);
    std::vector<uint8_t> farCopies = RandomBytes(20000, 1);
    // Copies from every distance class: 2-byte ones near and far, longer ones up to 4382+.
    for (size_t distance : {3u, 40u, 70u, 300u, 600u, 2000u, 5000u, 5400u}) {
        const size_t at = 10000 + distance;
        std::copy_n(farCopies.begin() + 10000, 40, farCopies.begin() + long(at));
    }
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"two equal bytes", {9, 9}},
        {"zeros", std::vector<uint8_t>(70000, 0)},
        {"long runs", longRun},
        {"period two", period},
        {"random", RandomBytes(50000, 2)},
        {"few symbols", RandomBytes(50000, 3, 4)},
        {"copies at every distance", farCopies},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> block = Pack(c.Data);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(Unpack(block), c.Data);
    }
}

TEST(IcePack, GivesUpWhenTheBlockDoesNotFit) {
    const std::vector<uint8_t> random = RandomBytes(4000, 4);
    EXPECT_TRUE(Pack(random, 3000).empty());
    EXPECT_TRUE(Pack(random, 13).empty());
    EXPECT_FALSE(Pack(random, 5000).empty());
}
