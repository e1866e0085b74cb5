// A Hippel tune on the machine as the plug-in places it: variants, titles, subtune counts,
// the sample file's name and place, and the init's registers (read back from a probe routine,
// which notes D0, D1, A0 and A1 at 0x300).
#include "HippelFixtures.h"

#include "ReplayHarness.h"
#include "plugins/hippel/HippelLoad.h"
#include "tests/plugins/PluginTestSupport.h"

#include <gtest/gtest.h>

// Makes the probe of HippelLoadProbe.c available as hippel_load_probe_routine(), which the fixture
// hands to LoadTune so that each init records D0, D1, A0 and A1 as longs from 0x300.
REPLAY_ROUTINE(hippel_load_probe)

namespace {

using namespace hippel_fixture;

TEST(HippelNames, VariantsFromTheExtension) {
    struct Case {
        const char* Path;
        std::optional<uint32_t> Variant;
    };
    // The index follows the plug-in's extension list (hip, soc, sco, scw, hiw, h7v, then the empty
    // one), in any case; only the text after the last dot of the last path part counts, so
    // "dir.hip/song" and "song.hip.mod" have no variant while "song." gives 6.
    for (const Case& c : {Case{"a/song.hip", 0}, Case{"song.soc", 1}, Case{"song.SCO", 2}, Case{"x.y.scw", 3},
                          Case{"song.hiw", 4}, Case{"song.H7V", 5}, Case{"song.", 6}, Case{"song.mod", {}},
                          Case{"song", {}}, Case{"dir.hip/song", {}}, Case{"song.hip.mod", {}}}) {
        EXPECT_EQ(hippel::VariantOf(c.Path), c.Variant) << c.Path;
    }
}

TEST(HippelNames, Titles) {
    struct Case {
        const char* Path;
        const char* Title;
    };
    // Titles are expected to be the file name up to its first dot, with underscores as spaces, the
    // first letter upper and the rest lower; "_x" keeps its leading space.
    for (const Case& c :
         {Case{"dir.x/my_TUNE.hip", "My tune"}, Case{"hip.my_tune", "Hip"}, Case{"Song1.extra.h7v", "Song1"},
          Case{"1st_level.soc", "1st level"}, Case{"_x.hip", " x"}}) {
        EXPECT_EQ(hippel::Title(c.Path), c.Title) << c.Path;
    }
}

// The count byte sits 0x11 bytes after the first "TFM" and reads as two decimal digits: 0x15 gives
// 1 x 10 + 5 = 15, and 0x0A gives 0 x 10 + 10 = 10. A COSO header without "TFM" has no count.
TEST(HippelCount, SharedTunesAndDecimalDigits) {
    for (const SharedTune& tune : SharedTunes())
        EXPECT_EQ(hippel::SubtuneCount(Bytes(ReadShared(tune.File))), tune.Subtunes) << tune.File;
    // Builds 0x40 zero bytes with the tag at the given offset and the count byte behind it.
    const auto count = [](uint8_t byte, size_t at = 0) {
        std::string bytes(0x40, '\0');
        bytes.replace(at, 3, "TFM");
        bytes[at + 0x11] = char(byte);
        return hippel::SubtuneCount(Bytes(bytes));
    };
    EXPECT_EQ(count(0x15), 15);
    EXPECT_EQ(count(0x0A), 10);
    EXPECT_EQ(count(0x12, 7), 12);
    EXPECT_EQ(hippel::SubtuneCount(Bytes(std::string("COSO") + std::string(0x40, '\0'))), std::nullopt);
    // The tag at the very end: the count byte lies beyond the file and reads as 0.
    EXPECT_EQ(hippel::SubtuneCount(Bytes("....TFM")), 0);
}

TEST(HippelSampleFile, PrefixUpToTheFirstDigit) {
    struct Case {
        const char* What;
        std::vector<const char*> Files;
        const char* Tune;
        const char* Samples; // nullptr: none
    };
    // The sample file is the tune's name up to its first digit, then "00." and an extension
    // starting with s, matched in any case; when several match, the first in name order wins.
    for (const Case& c : {
             Case{"prefix and 00", {"song1.hip", "song00.smp"}, "song1.hip", "song00.smp"},
             Case{"any case", {"Song1.hip", "SONG00.SMP"}, "Song1.hip", "SONG00.SMP"},
             Case{"underscores kept", {"my_song2.hip", "my_song00.sam"}, "my_song2.hip", "my_song00.sam"},
             Case{"no digit: the bare pattern", {"tune.hip", "00.samples"}, "tune.hip", "00.samples"},
             Case{"first in name order", {"a1.hip", "a00.sz", "a00.sa"}, "a1.hip", "a00.sa"},
             Case{"needs s after the dot", {"a1.hip", "a00.bin"}, "a1.hip", nullptr},
             Case{"another prefix", {"a1.hip", "b00.smp"}, "a1.hip", nullptr},
         }) {
        TempFolder folder;
        for (const char* file : c.Files) folder.Write(file, "x");
        const auto found = hippel::FindSampleFile(folder.File(c.Tune));
        EXPECT_EQ(found.value_or("(none)"), c.Samples ? folder.File(c.Samples) : "(none)") << c.What;
    }
}

class HippelTuneLoad : public ::testing::Test {
  protected:
    hippel::TuneLoad Load(const std::string& path) {
        return hippel::LoadTune(*H.M, path, hippel_load_probe_routine());
    }
    // Rebuilds a big-endian long from two words read through the harness.
    uint32_t Long(uint32_t address) const { return uint32_t(H.Word(address)) << 16 | H.Word(address + 2); }
    // Main RAM holds the bytes of each word swapped, so the address is flipped by its low bit.
    uint8_t Byte(uint32_t address) const { return H.M->MainRam[address ^ 1]; }

    ReplayHarness H{hippel::LoadAddress, hippel::DataAddress};
    TempFolder Folder;
};

TEST_F(HippelTuneLoad, SampleFileBehindTheTune) {
    // 256 bytes behind an even-length tune, 255 behind an odd-length one.
    for (const uint32_t length : {1000u, 1001u}) {
        TempFolder folder;
        const std::string path = folder.Write("song1.hip", "TFMX" + std::string(length - 4, '\x11'));
        folder.Write("song00.smp", "\x7F\x01\x02\x03");
        const hippel::TuneLoad tune = Load(path);
        ASSERT_EQ(tune.Result, PluginSuccess);
        // For 1000 bytes this gives DataAddress + 1256, and for 1001 bytes it gives 1001 + 255 =
        // 1256 as well, so the samples start on an even address.
        EXPECT_EQ(tune.SampleAddress, hippel::DataAddress + length + (length % 2 ? 255 : 256));
        EXPECT_EQ(tune.SampleLength, 4u);
        // Subtune 2 arrives in D0, variant 0 ("hip") in D1, the tune in A0 and the samples in A1.
        ASSERT_TRUE(hippel::InitSubtune(*H.M, tune, 2));
        EXPECT_EQ(Long(0x300), 2u);
        EXPECT_EQ(Long(0x304), 0u);
        EXPECT_EQ(Long(0x308), hippel::DataAddress);
        EXPECT_EQ(Long(0x30C), tune.SampleAddress);
        EXPECT_EQ(Byte(hippel::DataAddress), 'T');
        EXPECT_EQ(Byte(tune.SampleAddress), 0x7F);
        EXPECT_EQ(Byte(tune.SampleAddress + 3), 0x03);
        EXPECT_EQ(H.M->MachineType, 1u);
    }
}

TEST_F(HippelTuneLoad, WithoutSampleFileA1IsZeroAndD1TheVariant) {
    // "tune2" asks for "tune00.s*", which is absent, so A1 stays 0; "H7V" is variant 5, for which
    // the probe sets the seven-voice word.
    const std::string path = Folder.Write("tune2.H7V", ReadShared("wassermu-repaired.hipc"));
    const hippel::TuneLoad tune = Load(path);
    ASSERT_EQ(tune.Result, PluginSuccess);
    ASSERT_TRUE(hippel::InitSubtune(*H.M, tune, 3));
    EXPECT_EQ(Long(0x300), 3u);
    EXPECT_EQ(Long(0x304), 5u);
    EXPECT_EQ(Long(0x30C), 0u);
    EXPECT_EQ(H.Word(VoiceModeWord), 0xFFFF);
}

TEST_F(HippelTuneLoad, Refusals) {
    EXPECT_EQ(Load(Folder.File("missing.hip")).Result, PluginFileNotFound);
    // A directory that carries a tune extension counts as not found rather than as a failed init.
    std::filesystem::create_directory(Folder.File("folder.hip"));
    EXPECT_EQ(Load(Folder.File("folder.hip")).Result, PluginFileNotFound);
    EXPECT_EQ(Load(Folder.Write("tune.mod", "TFMX")).Result, PluginInitFailed);
    EXPECT_EQ(Load(Folder.Write("tune", "TFMX")).Result, PluginInitFailed);
    // An empty replay routine fails the init even for a valid tune.
    EXPECT_EQ(hippel::LoadTune(*H.M, Folder.Write("t.hip", "TFMX"), {}).Result, PluginInitFailed);
}

TEST_F(HippelTuneLoad, LongTunesStayBelowTheStack) {
    // A tune that fills RAM is cut below the stack reserve; its sample file no longer fits.
    const std::string path = Folder.Write("big1.hip", "TFMX" + std::string(0xD0000, '\x22'));
    Folder.Write("big00.smp", "samples");
    const hippel::TuneLoad tune = Load(path);
    ASSERT_EQ(tune.Result, PluginSuccess);
    EXPECT_EQ(tune.TuneLength, EmuMachine::RamSize - ReplayStackReserve - hippel::DataAddress);
    EXPECT_EQ(tune.SampleAddress, 0u);
    EXPECT_EQ(Byte(EmuMachine::RamSize - ReplayStackReserve), 0);
    // A sample file behind a long tune is cut at the same line.
    const std::string near = Folder.Write("near1.hip", "TFMX" + std::string(0xCE000, '\x22'));
    Folder.Write("near00.smp", std::string(0x4000, '\x33'));
    const hippel::TuneLoad cut = Load(near);
    ASSERT_EQ(cut.Result, PluginSuccess);
    EXPECT_EQ(cut.SampleAddress + cut.SampleLength, EmuMachine::RamSize - ReplayStackReserve);
}

} // namespace
