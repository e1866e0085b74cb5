#include "MapBus.h"
#include "UnitFixture.h"

#include <array>
#include <cstring>

namespace {

using RegisterFilesTest = FakeMachineTest;

TEST_F(RegisterFilesTest, ConstructionValuesAsTheMainMachineReadsThem) {
    const MapSet& maps = MainMaps();
    EXPECT_EQ(BusReadByte(maps, 0xFFFA01), 0x80); // GPIP
    EXPECT_EQ(BusReadByte(maps, 0xFF820A), 2);    // 50 Hz
    EXPECT_EQ(BusReadByte(maps, 0xFF820B), 2);
    EXPECT_EQ(BusReadWord(maps, 0xFF820A), 0x0202);
    EXPECT_EQ(BusReadWord(maps, 0x100000), 0xFFFF); // nothing above the RAM
    EXPECT_EQ(BusReadLong(maps, 0x100000), 0xFFFFFFFFu);
    EXPECT_EQ(M->MallocTop, 0xFF000u);
    EXPECT_EQ(M->RamTop, 0x100000u);
    EXPECT_EQ(M->LoadAddress, 0x10000u);
    EXPECT_EQ(M->DataAddress, 0x40000u);
    EXPECT_EQ(M->MachineType, 0u);
}

TEST_F(RegisterFilesTest, PlainBlocksHoldWhatCodeWrites) {
    const MapSet& maps = MainMaps();
    BusWriteByte(maps, 0xFFFA19, 0x17); // TACR
    BusWriteByte(maps, 0xBFE001, 0x02);
    BusWriteByte(maps, 0xBFE000, 0x03);
    BusWriteWord(maps, 0xFF820A, 0x0100);
    EXPECT_EQ(M->MfpRegisters[0x19], 0x17);
    EXPECT_EQ(M->CiaA[0], 0x02);
    EXPECT_EQ(M->CiaA[1], 0x03);
    EXPECT_EQ(M->SyncMode[1], 0x01); // 0xFF820A
    EXPECT_EQ(M->SyncMode[0], 0x00); // 0xFF820B
    EXPECT_EQ(BusReadByte(maps, 0xFFFA19), 0x17);
    EXPECT_EQ(BusReadByte(maps, 0xBFE001), 0x02);
}

// Odd addresses carry the MFP's registers, each at its own index; words span the two bytes
// at and after the address as on the 68000 bus.
TEST_F(RegisterFilesTest, MfpWordsAreBigEndianPairsOfTheByteLayout) {
    const MapSet& maps = MainMaps();
    BusWriteWord(maps, 0xFFFA18, 0x1234);
    EXPECT_EQ(M->MfpRegisters[0x19], 0x34); // TACR, the low byte
    EXPECT_EQ(M->MfpRegisters[0x16], 0x12); // the even address 0xFFFA18
    BusWriteLong(maps, 0xFFFA1E, 0x00F6'0055);
    EXPECT_EQ(M->MfpRegisters[0x1F], 0xF6); // TADR
    EXPECT_EQ(M->MfpRegisters[0x21], 0x55); // TBDR
    EXPECT_EQ(BusReadWord(maps, 0xFFFA18), 0x1234);
    EXPECT_EQ(BusReadWord(maps, 0xFFFA00), 0xFF80); // nothing at 0xFFFA00, GPIP at 0xFFFA01
}

TEST_F(RegisterFilesTest, NoAccessAroundTheMfpBlockLeavesIt) {
    const auto dma = std::to_array(M->DmaRegisters);
    const auto ym = std::to_array(M->YmRegisters);
    for (uint32_t address = 0xFFF9F0; address < 0xFFFA40; ++address) {
        BusWriteWord(M->MainContext.SupervisorMaps, address, 0xFFFF);
        BusWriteLong(M->MainContext.SupervisorMaps, address, 0xFFFFFFFF);
        BusReadLong(M->MainContext.SupervisorMaps, address);
    }
    EXPECT_EQ(std::to_array(M->DmaRegisters), dma);
    EXPECT_EQ(std::to_array(M->YmRegisters), ym);
    EXPECT_EQ(M->YmEnvelopeRestart, 0);
    EXPECT_EQ(BusReadLong(MainMaps(), 0xFFFA30), 0xFFFFFFFFu); // last byte, then unmapped
}

TEST_F(RegisterFilesTest, SecondMachineSeesOnlyItsRam) {
    const MapSet& maps = SecondMaps();
    BusWriteByte(maps, 0xFF8800, 7);
    BusWriteLong(maps, 0xFC0000, 0x0007FF00);
    BusWriteByte(maps, 0x000100, 0x42);
    EXPECT_EQ(M->YmSelect, 0);
    EXPECT_EQ(BusReadByte(maps, 0xFFFA01), 0xFF);
    EXPECT_EQ(BusReadWord(maps, 0xFF820A), 0xFFFF);
    EXPECT_EQ(BusReadWord(maps, 0xDFF006), 0xFFFF);
    EXPECT_EQ(M->SecondRam[0x101], 0x42);
    EXPECT_EQ(M->MainRam[0x101], 0);
    EXPECT_EQ(M->SecondFetchMap[0].HostOffset, reinterpret_cast<uintptr_t>(M->SecondRam));
    EXPECT_EQ(M->SecondFetchMap[1].First, MapEnd);
    EXPECT_EQ(M->MainFetchMap[0].Last, 0x0FFFFFu); // code runs only from RAM
    EXPECT_EQ(M->MainFetchMap[1].First, MapEnd);
}

TEST_F(RegisterFilesTest, YmPortsDecodeAddressBitOne) {
    const MapSet& maps = MainMaps();
    BusWriteLong(maps, 0xFF8800, 0x08000F00);
    EXPECT_EQ(M->YmSelect, 8);
    EXPECT_EQ(M->YmRegisters[8], 0x0F);
    EXPECT_EQ(M->YmEnvelopeRestart, 0);
    BusWriteLong(maps, 0xFF8800, 0x0D000000);
    EXPECT_EQ(M->YmRegisters[13], 0);
    EXPECT_EQ(M->YmEnvelopeRestart, 1);

    M->YmEnvelopeRestart = 0;
    BusWriteByte(maps, 0xFF8804, 0x1D); // the ports repeat every four bytes; select keeps 4 bits
    BusWriteByte(maps, 0xFF88FE, 0x0A);
    EXPECT_EQ(M->YmRegisters[13], 0x0A);
    EXPECT_EQ(M->YmEnvelopeRestart, 1);

    BusWriteByte(maps, 0xFF8800, 8);
    EXPECT_EQ(BusReadByte(maps, 0xFF8801), 0x0F);
    EXPECT_EQ(BusReadByte(maps, 0xFF8802), 0xFF);
    EXPECT_EQ(BusReadWord(maps, 0xFF8800), 0x0FFF);
    EXPECT_EQ(BusReadWord(maps, 0xFF8802), 0xFFFF);
}

// The chip keeps only the bits a register has: the coarse tone periods and the envelope shape
// four, the noise period and the volumes five.
TEST_F(RegisterFilesTest, YmRegistersReadBackOnlyTheirOwnBits) {
    const MapSet& maps = MainMaps();
    constexpr uint8_t Kept[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                  0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
    for (uint8_t r = 0; r < 16; ++r) {
        BusWriteByte(maps, 0xFF8800, r);
        BusWriteByte(maps, 0xFF8802, 0xFF);
        EXPECT_EQ(BusReadByte(maps, 0xFF8800), Kept[r]) << int(r);
        BusWriteWord(maps, 0xFF8802, 0xA5FF); // the upper byte lane
        EXPECT_EQ(M->YmRegisters[r], 0xA5 & Kept[r]) << int(r);
    }
}

TEST_F(RegisterFilesTest, DmaControlStartLatchesTheFrame) {
    const MapSet& maps = MainMaps();
    const uint8_t frame[][2] = {{0x03, 0x01}, {0x05, 0x23}, {0x07, 0x45},
                                {0x0F, 0x02}, {0x11, 0x34}, {0x13, 0x56}};
    for (const auto& [offset, value] : frame) BusWriteByte(maps, 0xFF8900 + offset, value);
    M->DmaPosition = 99;
    BusWriteWord(maps, 0xFF8900, 0x0001);
    EXPECT_EQ(M->DmaFrameStart, M->MainRam + 0x012345);
    EXPECT_EQ(M->DmaFrameEnd, M->MainRam + 0x023456);
    EXPECT_EQ(M->DmaPosition, 0u);
    EXPECT_EQ(BusReadByte(maps, 0xFF8909), 0x01);
    EXPECT_EQ(BusReadByte(maps, 0xFF890D), 0x45);

    M->DmaPosition = 0x10; // the renderer plays on; the counter follows
    EXPECT_EQ(BusReadByte(maps, 0xFF890D), 0x55);
    EXPECT_EQ(BusReadWord(maps, 0xFF890C), 0x0055);
    EXPECT_EQ(BusReadWord(maps, 0xFF890A), 0x0023);

    BusWriteByte(maps, 0xFF8907, 0x00); // new start address, but DMA is already on
    BusWriteWord(maps, 0xFF8900, 0x0003);
    EXPECT_EQ(M->DmaFrameStart, M->MainRam + 0x012345);
    EXPECT_EQ(M->DmaPosition, 0x10u);
    EXPECT_EQ(M->DmaRegisters[1], 0x03);

    BusWriteWord(maps, 0xFF8900, 0x0000);
    EXPECT_EQ(M->DmaPosition, 0u);
    EXPECT_EQ(M->DmaFrameStart, M->MainRam + 0x012345); // switching off keeps the frame

    BusWriteByte(maps, 0xFF8900, 0x01); // the even byte is only stored
    EXPECT_EQ(M->DmaRegisters[0], 0x01);
    EXPECT_EQ(M->DmaFrameStart, M->MainRam + 0x012345);
    BusWriteByte(maps, 0xFF8901, 0x01); // the odd byte starts
    EXPECT_EQ(M->DmaFrameStart, M->MainRam + 0x012300);

    BusWriteWord(maps, 0xFF8920, 0x0081); // sound mode, stored and read back
    EXPECT_EQ(M->DmaRegisters[0x21], 0x81);
    EXPECT_EQ(BusReadWord(maps, 0xFF8920), 0x0081);
}

// The RAM is 1 MB while the frame registers take 24-bit addresses.
TEST_F(RegisterFilesTest, DmaFrameBeyondTheRamStaysInsideIt) {
    const MapSet& maps = MainMaps();
    BusWriteByte(maps, 0xFF8903, 0x3F);
    BusWriteByte(maps, 0xFF890F, 0xFF);
    BusWriteByte(maps, 0xFF8901, 0x01);
    const uint8_t* ramEnd = M->MainRam + EmuMachine::RamSize;
    EXPECT_EQ(M->DmaFrameStart, ramEnd);
    EXPECT_EQ(M->DmaFrameEnd, ramEnd);
}

TEST_F(RegisterFilesTest, MicrowireMaskAlternatesBetweenComplementAndValue) {
    const MapSet& maps = MainMaps();
    BusWriteWord(maps, 0xFF8924, 0x07FF);
    EXPECT_EQ(BusReadWord(maps, 0xFF8924), 0xF800);
    EXPECT_EQ(BusReadByte(maps, 0xFF8924), 0xF8); // the byte reads alternate on their own
    EXPECT_EQ(BusReadWord(maps, 0xFF8924), 0x07FF);
    EXPECT_EQ(BusReadByte(maps, 0xFF8924), 0x07);

    BusWriteWord(maps, 0xFF8922, 0x1234);
    EXPECT_EQ(BusReadWord(maps, 0xFF8922), 0x1234);
    EXPECT_EQ(BusReadByte(maps, 0xFF8922), 0x12);
    EXPECT_EQ(BusReadByte(maps, 0xFF8923), 0x34);
    BusWriteByte(maps, 0xFF8923, 0x56);
    EXPECT_EQ(M->MicrowireData, 0x0056);
    BusWriteByte(maps, 0xFF8922, 0x56);
    EXPECT_EQ(M->MicrowireData, 0x5600);
    BusWriteByte(maps, 0xFF8924, 0xAB);
    EXPECT_EQ(M->MicrowireMask, 0xAB00);
}

TEST_F(RegisterFilesTest, PaulaChannelRegistersAndDmaRestart) {
    const MapSet& maps = MainMaps();
    BusWriteWord(maps, 0xDFF0A0, 0x0123); // AUD0LCH: bits 18-16 only
    BusWriteWord(maps, 0xDFF0A2, 0x4567);
    BusWriteWord(maps, 0xDFF0A4, 0x0200);
    BusWriteLong(maps, 0xDFF0B0, 0x00011000); // AUD1LC as one long
    BusWriteWord(maps, 0xDFF0B4, 0x0100);
    BusWriteWord(maps, 0xDFF0D6, 0x01AC); // AUD3PER
    EXPECT_EQ(M->PaulaChannels[0].Latch, 0x34567u);
    EXPECT_EQ(M->PaulaChannels[1].Latch, 0x11000u);
    EXPECT_EQ(M->PaulaChannels[3].Period, 0x1ACu);
    M->PaulaChannels[0].Position = 3.5;

    BusWriteWord(maps, 0xDFF096, 0x8003);
    for (int x : {0, 1}) {
        EXPECT_EQ(M->PaulaChannels[x].Address, M->PaulaChannels[x].Latch);
        EXPECT_EQ(M->PaulaChannels[x].CurrentLength, M->PaulaChannels[x].Length);
        EXPECT_EQ(M->PaulaChannels[x].Position, 0.0);
    }
    EXPECT_EQ(M->Dmacon, 0x0003);

    BusWriteWord(maps, 0xDFF0A2, 0x0000);
    BusWriteWord(maps, 0xDFF096, 0x8201); // already on: nothing restarts
    EXPECT_EQ(M->PaulaChannels[0].Address, 0x34567u);
    EXPECT_EQ(M->Dmacon, 0x0203);

    BusWriteWord(maps, 0xDFF096, 0x0001);
    EXPECT_EQ(M->Dmacon, 0x0202);
    BusWriteWord(maps, 0xDFF096, 0xFFFF); // bit 15 is never kept
    EXPECT_EQ(M->Dmacon, 0x7FFF);
    EXPECT_EQ(M->PaulaChannels[0].Address, 0x30000u);

    BusWriteWord(maps, 0xDFF09E, 0x8FFF);
    EXPECT_EQ(M->Adkcon, 0x00FF);
    BusWriteWord(maps, 0xDFF09E, 0x000F);
    EXPECT_EQ(M->Adkcon, 0x00F0);
}

// INTENA and INTREQ set and clear bits as DMACON does and read back through INTENAR and
// INTREQR; a channel whose DMA is switched on requests its audio interrupt.
TEST_F(RegisterFilesTest, PaulaInterruptBits) {
    const MapSet& maps = MainMaps();
    EXPECT_EQ(BusReadWord(maps, 0xDFF01C), 0x4000); // the master bit as the system leaves it
    EXPECT_EQ(BusReadWord(maps, 0xDFF01E), 0);
    BusWriteWord(maps, 0xDFF09A, 0x8780);
    EXPECT_EQ(M->Intena, 0x4780);
    EXPECT_EQ(BusReadWord(maps, 0xDFF01C), 0x4780);
    EXPECT_EQ(BusReadByte(maps, 0xDFF01C), 0x47);
    EXPECT_EQ(BusReadByte(maps, 0xDFF01D), 0x80);
    BusWriteWord(maps, 0xDFF09A, 0x0700);
    EXPECT_EQ(M->Intena, 0x4080);

    BusWriteWord(maps, 0xDFF096, 0x8009); // channels 0 and 3 start their first blocks
    EXPECT_EQ(BusReadWord(maps, 0xDFF01E), 0x0480);
    BusWriteWord(maps, 0xDFF096, 0x8001); // already on: no new block
    BusWriteWord(maps, 0xDFF09C, 0x0080);
    EXPECT_EQ(M->Intreq, 0x0400);
    BusWriteWord(maps, 0xDFF09C, 0xFFFF); // bit 15 is never kept
    EXPECT_EQ(M->Intreq, 0x7FFF);
    EXPECT_EQ(BusReadWord(maps, 0xDFF002), 0xFFFF); // DMACONR is not served
}

TEST_F(RegisterFilesTest, PaulaVolumeAndLength) {
    const MapSet& maps = MainMaps();
    const std::pair<uint16_t, int16_t> volumes[] = {
        {0x40, 64}, {0x7F, 64}, {0xC0, 64}, {0x3F, 63}, {0x80, 0}};
    for (const auto& [written, volume] : volumes) {
        BusWriteWord(maps, 0xDFF0A8, written);
        EXPECT_EQ(M->PaulaChannels[0].Volume, volume) << written;
        BusWriteByte(maps, 0xDFF0B9, uint8_t(written)); // the low byte alone
        EXPECT_EQ(M->PaulaChannels[1].Volume, volume) << written;
    }
    BusWriteByte(maps, 0xDFF0C8, 0x20); // the high byte is ignored
    EXPECT_EQ(M->PaulaChannels[2].Volume, 0);

    BusWriteWord(maps, 0xDFF0A8, 0x30);
    BusWriteWord(maps, 0xDFF0A4, 0x0040);
    EXPECT_EQ(M->PaulaChannels[0].Volume, 0x30);
    BusWriteWord(maps, 0xDFF0A4, 0);
    EXPECT_EQ(M->PaulaChannels[0].Length, 0u);
    EXPECT_EQ(M->PaulaChannels[0].Volume, 0);
}

TEST_F(RegisterFilesTest, CustomChipReads) {
    const MapSet& maps = MainMaps();
    EXPECT_EQ(BusReadByte(maps, 0xDFF006), 1);
    EXPECT_EQ(BusReadByte(maps, 0xDFF006), 2);
    EXPECT_EQ(BusReadByte(maps, 0xDFF006), 3);
    EXPECT_EQ(BusReadByte(maps, 0xDFF007), 0);
    EXPECT_EQ(BusReadWord(maps, 0xDFF006), 0xFFFF);
    EXPECT_EQ(BusReadWord(maps, 0xDFF002), 0xFFFF);
}

} // namespace
