// The ICEPACK routine on the emulated 68000: the same blocks as the packer's C on the host,
// checked by unpacking, within a small part of its time budget.
#include "MachineFixture.h"
#include "TestFiles.h"

#include "plugins/sndh/IceDepack.h"
#include "plugins/sndh/SndhHeaderEdit.h"
#include "plugins/sndh/SndhLoader.h"
#include "plugins/sndh/icepack/icepack.h"

#include <span>

extern const unsigned char sndh_icepack_data[];
extern const unsigned sndh_icepack_size;

namespace {

class IcePackMachineTest : public MachineTest {
  protected:
    std::vector<uint8_t> PackOnMachine(const std::vector<uint8_t>& file) {
        return sndh::PackOnMachine(*M, std::span(sndh_icepack_data, sndh_icepack_size), file);
    }
};

std::vector<uint8_t> HostPack(const std::vector<uint8_t>& data) {
    std::vector<uint16_t> work(ICEPACK_WORK_WORDS);
    std::vector<uint8_t> block(ICEPACK_CAPACITY);
    block.resize(ice_pack(data.data(), uint32_t(data.size()), block.data(), ICEPACK_CAPACITY, work.data()));
    return block;
}

std::vector<uint8_t> Contents(const std::string& file) {
    std::vector<uint8_t> bytes = ReadFile(TestData(file));
    const int32_t length = IceDepack(bytes.data(), bytes.size(), nullptr, 0, false);
    if (length < 0) return bytes;
    std::vector<uint8_t> out(static_cast<size_t>(length));
    IceDepack(bytes.data(), bytes.size(), out.data(), out.size(), true);
    return out;
}

} // namespace

TEST_F(IcePackMachineTest, PacksEverySharedTuneAsTheHostDoes) {
    for (const char* folder : {"sndh/plain", "sndh/ice"}) {
        for (const std::string& file : TestFilesIn(folder, ".sndh")) {
            SCOPED_TRACE(file);
            const std::vector<uint8_t> contents = Contents(file);
            if (contents.size() >= sndh::InfoSizeLimit) continue;
            const std::vector<uint8_t> block = PackOnMachine(contents);
            ASSERT_FALSE(block.empty());
            EXPECT_EQ(block, HostPack(contents));
            EXPECT_EQ(Host.EmulationError, 0);
            EXPECT_EQ(Host.Playing, 1); // a packer run never stops the tune that plays
        }
    }
}

TEST_F(IcePackMachineTest, PacksNinetyKilobytesWellWithinItsBudget) {
    // 92 KB of sample data that packs poorly: the longest searches.
    const std::vector<uint8_t> contents = Contents("sndh/plain/VonDemus__DMA_Long_Time_No_STe.sndh");
    ASSERT_GT(contents.size(), 90000u);
    // A tenth of the packer's budget of emulated time (a sixth of a second on the host).
    const std::vector<uint8_t> block =
        sndh::PackOnMachine(*M, std::span(sndh_icepack_data, sndh_icepack_size), contents);
    ASSERT_FALSE(block.empty());
    EXPECT_LT(M->SecondContext.CycleTotal,
              sndh::PackBudgetMilliseconds / 10 * EmuMachine::CyclesPerMillisecond);
}

TEST_F(IcePackMachineTest, FallsBackWhenTheRoutineIsMissingOrTheTuneTooLarge) {
    EXPECT_TRUE(sndh::PackOnMachine(*M, {}, std::vector<uint8_t>(100, 1)).empty());
    EXPECT_TRUE(PackOnMachine(std::vector<uint8_t>(0x80000, 1)).empty());
}
