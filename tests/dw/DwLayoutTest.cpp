// Recognition of David Whittaker tunes by their code, on the host: the shared tune, the other
// layouts as small fixtures, and files that must be refused.
#include "DwFixtures.h"

extern "C" {
#include "dw_layout.h"
}

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace dw_fixture;

dw_tune Recognise(const std::vector<uint8_t>& file, int* result = nullptr) {
    dw_tune tune{};
    const int recognised = dw_recognise(file.data(), uint32_t(file.size()), &tune);
    if (result) *result = recognised;
    return tune;
}

TEST(DwLayout, RecognisesTheLayouts) {
    struct Case {
        std::vector<uint8_t> File;
        int Layout;
        uint32_t Play;
        uint32_t Subtunes;
    };
    const std::vector<uint8_t> beast = ReadFile(SharedTune());
    ASSERT_EQ(beast.size(), 197906u);
    // The shared tune: entry stubs, play stub at $0E, one song (a 10-byte entry at $85A whose
    // track lists start right behind it).
    for (const Case& c :
         {Case{beast, DW_LAYOUT_STUBS, 0x0E, 1}, Case{FilterLayout(), DW_LAYOUT_FILTER, 40, 3},
          Case{BaseLayout(), DW_LAYOUT_BASE, 28, 2}, Case{HandlerLayout(), DW_LAYOUT_FILTER, 58, 3}}) {
        int recognised = 0;
        const dw_tune tune = Recognise(c.File, &recognised);
        EXPECT_EQ(recognised, 1) << c.Layout;
        EXPECT_EQ(tune.layout, c.Layout);
        EXPECT_EQ(tune.init, 0u) << c.Layout;
        EXPECT_EQ(tune.play, c.Play) << c.Layout;
        EXPECT_EQ(tune.subtunes, c.Subtunes) << c.Layout;
    }
}

// Past its song table, the init of a tune without a play stub may step its channel structures
// by $30 and install its own level-4 handler; the shared tune has a play stub, so its init is
// not searched (its $30 stride goes unreported), and the other fixtures have neither.
TEST(DwLayout, FindsTheVariantAndTheTunesOwnHandler) {
    struct Case {
        std::vector<uint8_t> File;
        int Variant;
        uint32_t Handler;
    };
    for (const Case& c : {Case{HandlerLayout(), DW_CHANNEL_STRIDE_30 | DW_OWN_HANDLER, 84},
                          Case{ReadFile(SharedTune()), 0, DW_NO_HANDLER},
                          Case{FilterLayout(), 0, DW_NO_HANDLER}, Case{BaseLayout(), 0, DW_NO_HANDLER}}) {
        const dw_tune tune = Recognise(c.File);
        EXPECT_EQ(tune.variant, c.Variant) << c.File.size();
        EXPECT_EQ(tune.handler, c.Handler) << c.File.size();
    }
}

TEST(DwLayout, RefusesWhatIsNoKnownLayout) {
    const std::vector<uint8_t> beast = ReadFile(SharedTune());
    std::vector<uint8_t> nops = BaseLayout();
    nops.insert(nops.begin(), {0x4E, 0x71, 0x4E, 0x71});
    std::vector<uint8_t> returnsEarly = beast; // the stop routine the check follows returns at once
    returnsEarly[0xFC] = 0x4E;
    returnsEarly[0xFD] = 0x75;
    std::vector<uint8_t> oneBsr = beast; // the init's BSR to the stop stub without the second BSR
    for (size_t at : {0x6E, 0x70}) {
        oneBsr[at] = 0x4E;
        oneBsr[at + 1] = 0x71;
    }
    std::vector<uint8_t> noBasePush = FilterLayout();
    noBasePush[60] = 0x4E;
    noBasePush[61] = 0x75;
    std::vector<uint8_t> noSongTable = BaseLayout(); // without the table, play cannot be found
    for (size_t at : {8, 12}) {
        noSongTable[at] = 0x4E;
        noSongTable[at + 1] = 0x71;
    }
    std::vector<uint8_t> sndh(beast.size(), 0);
    const char header[] = "SNDHTITL";
    std::copy(header, header + 8, sndh.begin() + 12);
    for (const auto& file :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0x48, 0xE7, 0xF1}, nops, returnsEarly, oneBsr,
          noBasePush, noSongTable, sndh, std::vector<uint8_t>(4096, 0)}) {
        int recognised = 1;
        const dw_tune tune = Recognise(file, &recognised);
        EXPECT_EQ(recognised, 0) << file.size();
        EXPECT_EQ(tune.layout, DW_NOT_RECOGNISED);
    }
}

TEST(DwLayout, AnyPrefixOrMutationIsSafe) {
    const std::vector<uint8_t> beast = ReadFile(SharedTune());
    for (size_t length = 0; length <= 0x2000; length += 3) {
        const std::vector<uint8_t> prefix(beast.begin(), beast.begin() + std::ptrdiff_t(length));
        int recognised = 0;
        const dw_tune tune = Recognise(prefix, &recognised);
        if (recognised) {
            EXPECT_LT(tune.play, length);
            EXPECT_GE(tune.subtunes, 1u);
        }
    }
    std::mt19937 random(21);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> file(beast.begin(), beast.begin() + 0x1000);
        for (int k = 0; k < 8; ++k) file[random() % file.size()] = uint8_t(random());
        int recognised = 0;
        const dw_tune tune = Recognise(file, &recognised);
        if (recognised) {
            EXPECT_LT(tune.play, file.size());
            EXPECT_GE(tune.subtunes, 1u);
            EXPECT_LE(tune.subtunes, uint32_t(DW_MAX_SUBTUNES));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(DwLayoutFuzzTarget, AcceptsSeedInputs) {
    const std::vector<uint8_t> beast = ReadFile(SharedTune());
    for (const auto& seed :
         {beast, FilterLayout(), BaseLayout(), std::vector<uint8_t>{}, std::vector<uint8_t>(3, 0x48)})
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}
