/*
 * Checks the low-memory image written before a run and the byte order RAM is kept in.
 * ExpectedImage builds every byte WriteSystemArea may set for a machine type over a sentinel fill,
 * so comparing whole images also proves nothing else was touched. PrepareMemory writes that area
 * and then swaps byte pairs, so the byte at address A sits at A ^ 1. LoadEmuLong and the bus reads
 * must undo that swap, and the later tests check that both sides agree.
 */
#include "MapBus.h"
#include "UnitFixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr uint8_t Sentinel = 0xAA;

// The value goes in most significant byte first: 0x12345678 gives 12 34 56 78.
void PutBigLong(std::vector<uint8_t>& image, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[offset + i] = uint8_t(value >> (24 - 8 * i));
}

// Builds a 12-byte stub whose bytes 4 to 7 hold the port address, big-endian.
void PutStub(std::vector<uint8_t>& image, uint32_t offset, uint32_t port) {
    const uint8_t bytes[] = {
        0x2F, 0x00, 0x23, 0xCF, uint8_t(port >> 24), uint8_t(port >> 16), uint8_t(port >> 8), uint8_t(port),
        0x20, 0x1F, 0x4E, 0x73};
    std::copy(std::begin(bytes), std::end(bytes), image.begin() + offset);
}

// The system area as it must look, written over a sentinel image: everything not listed here
// must keep the sentinel.
std::vector<uint8_t> ExpectedImage(uint32_t machineType, uint32_t ramTop, uint32_t loadAddress) {
    // The 0x1100 bytes reach past the last stub, which ends at 0x102C, so a stray write beyond the
    // area shows up as a lost sentinel.
    std::vector<uint8_t> image(0x1100, Sentinel);
    PutBigLong(image, 0, ramTop);
    PutBigLong(image, 4, loadAddress);
    // Ten longs, from 0x08 to 0x2C, all point at the two bytes placed at 0x500.
    for (uint32_t v = 0x08; v <= 0x2C; v += 4) PutBigLong(image, v, 0x500);
    image[0x500] = 0x4E;
    image[0x501] = 0x73;
    // Type 1 adds only the eight longs from 0x60 to 0x7C, on the same target; every other type
    // takes the fuller layout below.
    if (machineType == 1) {
        for (uint32_t v = 0x60; v <= 0x7C; v += 4) PutBigLong(image, v, 0x500);
        return image;
    }
    for (uint32_t v : {0x70u, 0x110u, 0x114u, 0x118u, 0x120u, 0x134u}) PutBigLong(image, v, 0x500);
    // Three vectors point to stubs 16 bytes apart, and each stub names a port 16 bytes after the
    // previous one.
    PutBigLong(image, 0x84, 0x1000);
    PutBigLong(image, 0xB4, 0x1010);
    PutBigLong(image, 0xB8, 0x1020);
    PutStub(image, 0x1000, 0xFFFC0000);
    PutStub(image, 0x1010, 0xFFFC0010);
    PutStub(image, 0x1020, 0xFFFC0020);
    // The long at 0x5A0 points to a table at 0x980 of eight-byte entries, each a four-character
    // name followed by a big-endian value; six entries end it at 0x9B0.
    PutBigLong(image, 0x5A0, 0x980);
    const std::pair<const char*, uint32_t> jar[] = {{"_CPU", 0},    {"_VDO", 0x10000}, {"_MCH", 0x10010},
                                                    {"_SWI", 0xFF}, {"_SND", 3},       {"_FPU", 0}};
    uint32_t offset = 0x980;
    for (const auto& [name, value] : jar) {
        std::copy(name, name + 4, image.begin() + offset);
        PutBigLong(image, offset + 4, value);
        offset += 8;
    }
    return image;
}

using SystemAreaTest = FakeMachineTest;

TEST_F(SystemAreaTest, WritesExactlyTheVariantOfTheMachineType) {
    // 0 and any value but 1 give the Atari ST area.
    for (uint32_t type : {0u, 1u, 2u}) {
        SCOPED_TRACE(type);
        M->MachineType = type;
        M->RamTop = 0x0F0000;
        M->LoadAddress = 0x012340;
        std::vector<uint8_t> image(0x1100, Sentinel);
        M->WriteSystemArea(image.data());
        EXPECT_EQ(image, ExpectedImage(type, 0x0F0000, 0x012340));
    }
}

TEST_F(SystemAreaTest, PrepareMemorySwapsPairsUpToAnOddLength) {
    std::vector<uint8_t> image(0x1100, Sentinel);
    // Length 3 covers only the first whole pair. The long at 4 lies past the length and stays in
    // the order it was written.
    M->PrepareMemory(image.data(), 3);
    // The reset stack pointer 0x00100000 in its first two pairs, swapped; the next long as written.
    const uint8_t start[] = {0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    EXPECT_TRUE(std::equal(std::begin(start), std::end(start), image.begin()));
}

TEST_F(SystemAreaTest, ByteOrderOperationsMeetInPreparedMemory) {
    std::vector<uint8_t> image(EmuMachine::RamSize, 0);
    M->StoreBigEndianLong(image.data() + 0x40000, 0x12345678);
    EXPECT_EQ(image[0x40000], 0x12);
    EXPECT_EQ(image[0x40003], 0x78);
    M->PrepareMemory(image.data(), EmuMachine::RamSize);
    EXPECT_EQ(M->LoadEmuLong(image.data() + 0x40000), 0x12345678u);
    EXPECT_EQ(image[0x40000 ^ 1], 0x12); // the byte at 68000 address A sits at A ^ 1
    EXPECT_EQ(M->LoadEmuLong(image.data()), M->RamTop);
    EXPECT_EQ(M->LoadEmuLong(image.data() + 4), M->LoadAddress);
    M->PrepareMemory(image.data(), EmuMachine::RamSize); // and a second time swaps back
    EXPECT_EQ(image[0x40000], 0x12);
}

TEST_F(SystemAreaTest, ResetMachineWritesTheResetVectorsIntoBothRams) {
    M->RamTop = 0x80000;
    M->LoadAddress = 0x20000;
    M->ResetMachine();
    // Both RAMs get the same reset stack pointer and start address, read back through LoadEmuLong.
    for (const uint8_t* ram : {M->MainRam, M->SecondRam}) {
        EXPECT_EQ(M->LoadEmuLong(ram), 0x80000u);
        EXPECT_EQ(M->LoadEmuLong(ram + 4), 0x20000u);
    }
}

// A real tune placed as a plug-in does it reads back through the main machine's maps word for
// word as the file holds it.
TEST_F(SystemAreaTest, TuneFileReadsBackThroughTheMapsInFileOrder) {
    std::ifstream file(TIV_TESTDATA "/sndh/plain/gwEm__128_Byte_Choonage.sndh", std::ios::binary);
    ASSERT_TRUE(file) << "test data not found";
    const std::vector<uint8_t> tune{std::istreambuf_iterator<char>(file), {}};
    // RAM is cleared so the bytes around the tune are known; the tune is then copied to
    // DataAddress in file order and swapped along with the rest.
    std::fill(std::begin(M->MainRam), std::end(M->MainRam), 0);
    std::copy(tune.begin(), tune.end(), M->MainRam + M->DataAddress);
    M->PrepareMemory(M->MainRam, EmuMachine::RamSize);
    // The loop stops at the last whole pair, so an odd-length file's final byte goes unchecked.
    // Each word must read as the file's two bytes with the first one high, and the byte at the odd
    // address as the second.
    for (uint32_t i = 0; i + 1 < tune.size(); i += 2) {
        ASSERT_EQ(BusReadWord(MainMaps(), M->DataAddress + i), tune[i] << 8 | tune[i + 1]) << i;
        ASSERT_EQ(BusReadByte(MainMaps(), M->DataAddress + i + 1), tune[i + 1]) << i;
    }
    EXPECT_EQ(BusReadLong(MainMaps(), M->DataAddress + 12), 0x534E4448u); // "SNDH"
}

} // namespace
