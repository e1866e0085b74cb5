// The routine's side of the plug-in contract: the DMA sound and Timer A it starts, the vector it
// sets, the end flag, and frame lengths that keep Timer A at 50 Hz.
#include "TsdRoutine.h"

#include <gtest/gtest.h>

namespace {

using namespace tsd_test;

TEST(TsdContract, InitStartsLoopingDmaAndTimerAEventCount) {
    Routine r;
    ASSERT_TRUE(r.Start(Entrance()));
    EXPECT_EQ(r.Dma(dma::Control), dma::Play | dma::Loop);
    EXPECT_EQ(r.Dma(dma::Mode) & dma::Mono, 0); // stereo: voices 0 and 2 left, voice 1 right
    EXPECT_EQ(r.Dma(dma::Mode) & dma::RateMask, 1);
    EXPECT_EQ(r.Mfp(mfp::Tacr), mfp::TacrEventMode);
    EXPECT_EQ(r.Mfp(mfp::Tadr), 1);
    EXPECT_TRUE(r.Mfp(mfp::Iera) & mfp::TimerABit);
    EXPECT_TRUE(r.Mfp(mfp::Imra) & mfp::TimerABit);
    EXPECT_GE(r.Handler, LoadAddress);
    EXPECT_LT(r.Handler, DataAddress);
    EXPECT_EQ(r.EndFlag(), 0);
    // The first frame is ready, even and inside the routine's memory.
    EXPECT_EQ(r.FrameStart() % 2, 0u);
    EXPECT_GT(r.FrameEnd(), r.FrameStart());
    EXPECT_LT(r.FrameEnd(), DataAddress);
}

// The vector is set whatever the machine type the system area was written for.
TEST(TsdContract, VectorIsSetOnEitherMachineType) {
    for (uint32_t type : {0u, 1u}) {
        Routine r;
        r.H.M->MachineType = type;
        ASSERT_TRUE(r.Start(Entrance()));
        EXPECT_GE(r.Handler, LoadAddress) << type;
        EXPECT_TRUE(r.Call()) << type;
    }
}

// Frame ends at 12517 Hz come at 50 Hz over a minute, and the two frames alternate so that the
// DMA never plays the one being written.
TEST(TsdContract, TimerACallsAverageFiftyHertzWithoutDrift) {
    Routine r;
    ASSERT_TRUE(r.Start(Entrance()));
    uint64_t pairs = 0;
    uint32_t previous = r.FrameStart();
    for (int call = 1; call <= 50 * 60; ++call) {
        ASSERT_TRUE(r.Call());
        const uint32_t bytes = r.FrameEnd() - r.FrameStart();
        ASSERT_EQ(bytes % 2, 0u);
        ASSERT_NE(r.FrameStart(), previous);
        previous = r.FrameStart();
        pairs += bytes / 2;
        // At no time more than one sample pair away from 50 Hz.
        const double ideal = call * DmaRate / 50.0;
        ASSERT_LT(std::abs(double(pairs) - ideal), 1.0) << call;
    }
    const double rate = 50 * 60 / (double(pairs) / DmaRate);
    EXPECT_NEAR(rate, 50.0, 0.01);
}

} // namespace
