// Runs a play fuzz target's source over a seed as the target's seed folders hold it.
#pragma once

#include "fuzz/PlayHarness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The seed alone, then behind the player's defaults and behind settings off the defaults.
inline void PlaySeedAsTheTargetsSeedsHoldIt(const std::vector<uint8_t>& seed) {
    EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
    for (const std::vector<uint8_t>& head :
         {std::vector<uint8_t>(PlayControls::Size, 0),
          std::vector<uint8_t>{2, 9, 3, 200, 5, 77, 3, 20, 90, 10, 202, 0x1B}}) {
        std::vector<uint8_t> input = head;
        input.insert(input.end(), seed.begin(), seed.end());
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    }
}
