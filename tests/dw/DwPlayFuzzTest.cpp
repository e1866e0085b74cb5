// The David Whittaker play fuzz target, whose source is built in, over seed inputs: the shared
// tune, the small tunes of the other layouts, and files that are no tune.
#include "DwFixtures.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace dw_fixture;

TEST(DwPlayFuzzTarget, AcceptsSeedInputs) {
    const std::vector<uint8_t> beast = ReadFile(SharedTune());
    ASSERT_FALSE(beast.empty());
    for (const auto& seed : {beast, FilterLayout(), HandlerLayout(), BaseLayout(), std::vector<uint8_t>{},
                             std::vector<uint8_t>(3, 0x48)})
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}

} // namespace
