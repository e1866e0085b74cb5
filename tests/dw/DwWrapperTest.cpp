// The David Whittaker PLAYER routine on the emulated machine: the mailbox words it reports, the
// subtune it passes on, the calls of the tune's own routines, and agreement with the host
// build of its recognition.
#include "DwFixtures.h"
#include "ReplayHarness.h"

extern "C" {
#include "dw_layout.h"
}

#include <gtest/gtest.h>

#include <random>

REPLAY_ROUTINE(dw_player)

namespace {

using namespace dw_fixture;

constexpr uint32_t LoadAddress = 0x10000;
constexpr uint32_t DataAddress = 0x11000;
constexpr uint32_t SubtuneCountWord = VoiceModeWord;
constexpr uint32_t LayoutWord = MailboxWord3;

class DwWrapperTest : public ::testing::Test {
  protected:
    void Load(const std::vector<uint8_t>& file) { H.Load(dw_player_routine(), file); }
    ReplayHarness H{LoadAddress, DataAddress};
};

TEST_F(DwWrapperTest, RoutineFitsBelowTheTune) {
    EXPECT_LE(dw_player_routine().size(), DataAddress - LoadAddress);
}

TEST_F(DwWrapperTest, ReportsLayoutAndSubtunesAndStartsTheChosenSong) {
    struct Case {
        std::vector<uint8_t> File;
        uint16_t Layout;
        uint16_t Subtunes;
        uint32_t Subtune; // as the plug-in passes it, 1-based
        uint16_t Speed;   // of the song the tune's init chose
    };
    for (const Case& c : {Case{FilterLayout(), 2, 3, 1, 3}, Case{FilterLayout(), 2, 3, 2, 4},
                          Case{FilterLayout(), 2, 3, 3, 5}, Case{FilterLayout(), 2, 3, 0, 3},
                          Case{FilterLayout(), 2, 3, 99, 5}, Case{BaseLayout(), 3, 2, 2, 5}}) {
        Load(c.File);
        ASSERT_TRUE(H.Init(c.Subtune, DataAddress));
        EXPECT_EQ(H.Word(EndFlagWord), 0);
        EXPECT_EQ(H.Word(SubtuneCountWord), c.Subtunes);
        EXPECT_EQ(H.Word(LayoutWord), c.Layout);
        EXPECT_EQ(H.Word(SpeedWord) & 0xFF, c.Speed) << "layout " << c.Layout << " subtune " << c.Subtune;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(H.Play());
        EXPECT_EQ(H.Word(PlayCountWord), 3);
    }
}

// A tune whose init holds its own level-4 handler finds it at the vector after the init, also
// when the init skips its own vector write; $206 reports what the init holds.
TEST_F(DwWrapperTest, TunesOwnAudioInterruptHandlerIsAtTheLevel4Vector) {
    constexpr uint32_t Level4Vector = 0x70, DefaultHandler = 0x500, VariantWord = MailboxWord4;
    struct Case {
        std::vector<uint8_t> File;
        uint32_t Vector;
        uint16_t Variant;
    };
    for (const Case& c : {Case{HandlerLayout(), DataAddress + 84, DW_CHANNEL_STRIDE_30 | DW_OWN_HANDLER},
                          Case{FilterLayout(), DefaultHandler, 0}}) {
        Load(c.File);
        ASSERT_TRUE(H.Init(1, DataAddress));
        EXPECT_EQ(uint32_t(H.Word(Level4Vector)) << 16 | H.Word(Level4Vector + 2), c.Vector);
        EXPECT_EQ(H.Word(VariantWord), c.Variant);
    }
    // An interrupt between play calls reaches the tune's handler.
    Load(HandlerLayout());
    ASSERT_TRUE(H.Init(1, DataAddress));
    ASSERT_TRUE(H.M->RunInterrupt(4, 10));
    EXPECT_EQ(H.Word(0x304), 1);
}

TEST_F(DwWrapperTest, SecondInitEntryOnlyRecognises) {
    Load(FilterLayout());
    ASSERT_TRUE(H.Init(2, DataAddress, ReplaySecondInitEntry));
    EXPECT_EQ(H.Word(SubtuneCountWord), 3);
    EXPECT_EQ(H.Word(SpeedWord), 0) << "the tune's init did not run";
    ASSERT_TRUE(H.Play());
    EXPECT_EQ(H.Word(PlayCountWord), 0) << "nor does its play routine";
}

TEST_F(DwWrapperTest, SharedTuneStartsAndProgramsAllFourChannels) {
    Load(ReadFile(SharedTune()));
    ASSERT_TRUE(H.Init(1, DataAddress));
    EXPECT_EQ(H.Word(EndFlagWord), 0);
    EXPECT_EQ(H.Word(SubtuneCountWord), 1);
    EXPECT_EQ(H.Word(LayoutWord), 1);
    uint16_t channelsStarted = 0;
    for (int tick = 0; tick < 50 * 10; ++tick) {
        ASSERT_TRUE(H.Play()) << tick;
        channelsStarted |= H.M->Dmacon & 0xF;
    }
    EXPECT_EQ(channelsStarted, 0xF);
    EXPECT_EQ(H.Host.EmulationError, 0);
}

TEST_F(DwWrapperTest, UnknownCodeIsReportedWithoutRunningIt) {
    std::vector<uint8_t> file(4096, 0x4E); // would never return if it ran: 4E4E is a trap
    Load(file);
    ASSERT_TRUE(H.Init(1, DataAddress));
    EXPECT_EQ(H.Word(EndFlagWord), 0xFFFF);
    ASSERT_TRUE(H.Play());
    EXPECT_EQ(H.Host.EmulationError, 0);
}

// The routine's recognition is the host's: both see the same answers on mutated files.
TEST_F(DwWrapperTest, AgreesWithTheHostBuild) {
    const std::vector<uint8_t> beast = ReadFile(SharedTune());
    std::vector<std::vector<uint8_t>> files = {beast, FilterLayout(), BaseLayout()};
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> file = round % 2 ? FilterLayout() : BaseLayout();
        if (round % 3 == 0) file.assign(beast.begin(), beast.begin() + 0x900);
        for (int k = 0; k < 3; ++k) file[random() % file.size()] = uint8_t(random());
        files.push_back(file);
    }
    for (const auto& file : files) {
        dw_tune tune{};
        const int recognised = dw_recognise(file.data(), uint32_t(file.size()), &tune);
        Load(file);
        ASSERT_TRUE(H.Init(1, DataAddress, ReplaySecondInitEntry));
        EXPECT_EQ(H.Word(EndFlagWord), recognised ? 0 : 0xFFFF);
        if (recognised) {
            EXPECT_EQ(H.Word(SubtuneCountWord), tune.subtunes);
            EXPECT_EQ(H.Word(LayoutWord), tune.layout);
        }
    }
}

} // namespace
