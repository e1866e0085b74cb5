/*
 * Checks the module info reader against real module files and against small files built byte by
 * byte, and holds a second reader, used by the importer, to the same track names. RealFiles pairs
 * each file under the test data folder with the id, track name and type name the reader must
 * report; a null id means no format is identified. TrackNames builds a file with Bytes, putting
 * the name at the offsets each format uses, writes it to a temporary folder and runs both readers
 * on it. The Hostile set gives lengths and pointers that run past the data or past 64 KB, where
 * the readers must stop at the file's end or at the first 65535 bytes.
 */
#include "SpotlightModInfoReader.h"
#include "TRNModInfoReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using tarnolux::TRNModInfoReader;
using testsupport::Bytes;
using testsupport::TempFolder;
using testsupport::testdata;
using testsupport::with;

namespace {

struct RealFile {
    const char* path; // below the test data folder
    const char* id;   // nullptr: not identified
    const char* trackName;
    const char* typeName;
};

// Lets gtest name each parameter by its path in test output.
void PrintTo(const RealFile& f, std::ostream* os) {
    *os << f.path;
}

class RealFiles : public testing::TestWithParam<RealFile> {
  protected:
    TRNModInfoReader reader;
};

TEST_P(RealFiles, IdentifyWithIdNameAndTypeName) {
    const RealFile& f = GetParam();
    const std::string path = testdata(f.path);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const auto id = reader.identifyModTypeAtPath(path);
    // value_or("(none)") lets a missing id compare equal to a null expectation as the same text.
    EXPECT_EQ(id.value_or("(none)"), f.id ? f.id : "(none)");
    EXPECT_EQ(reader.loadModTrackNameFromFile(path), f.trackName);
    EXPECT_EQ(reader.loadModTypFromFile(path), f.typeName);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, RealFiles,
    testing::Values(
        RealFile{"modules/669/play_669_low_freq.669", "669if", "Low frequency test :(", "Composer 669"},
        RealFile{"modules/669/sonic_boom.669", "669if", "Song Name -> Sonic BoOoOoM!", "Composer 669"},
        RealFile{"modules/it/libxmp_test.it", "IT", "test", "ImpulseTracker 2.14p3 (Compressed)"},
        RealFile{"modules/it/openmpt_Bidi-Loops.it", "IT", "Chans should be in tune",
                 "ImpulseTracker 2.14p4 (commpressed)"},
        RealFile{"modules/it/storlek_01.it", "IT", "arpeggio + pitch slide",
                 "ImpulseTracker 2.14p3 (Compressed)"},
        RealFile{"modules/s3m/openmpt_AdlibZeroVolumeNote.s3m", "S3M", "Should hear two notes",
                 "Screamtracker 3.20"},
        RealFile{"modules/s3m/openmpt_ParamMemory.s3m", "S3M", "Weird param memory",
                 "Unknown tracker 1.22 (S3M format)"},
        RealFile{"modules/s3m/mm2flash.s3m", "S3M", "", "Screamtracker 3.20"},
        RealFile{"modules/xm/read_event_ft2.xm", "XM", "read_event_ft2", "FastTracker v2.00"},
        RealFile{"modules/xm/openmpt_E90.xm", "XM", "Should Remain Silent", "OpenMPT 1.22.07.11"},
        RealFile{"modules/xm/libxmp_test.xm", "XM", "", "OpenMPT 1.31.07.00"}, // a name of 20 blanks
        RealFile{"modules/mod/fairli.mod", "M.K.", "fairlight", "Protracker"},
        RealFile{"modules/mod/ode2ptk.mod", "M.K.", "Ode to Protracker", "Protracker"},
        RealFile{"modules/mod/openmpt_PortaTarget.mod", "M.K.", "", "Protracker"},
        RealFile{"modules/mod/zob-the-zob.flt4.mod", "FLT", "zob-the-zob", "Startrekker"},
        RealFile{"modules/mod/TDZ3.MOD", nullptr, "", ""},
        RealFile{"modules/mod/openmpt_tests_README.txt", nullptr, "", ""},
        // The MTM title field is 20 bytes; the 21-byte read takes the low byte of the track count.
        RealFile{"modules/mtm/fall1.mtm", "MTM", "- One Must Fall! 1 -3", "Multitracker"},
        RealFile{"modules/mtm/TEMPO.MTM", "MTM", "Tempo Testing", "Multitracker"},
        RealFile{"modules/okt/OKT.Yes-PartII.okt", "OKT", "", "Amiga Oktalyzer"},
        RealFile{"modules/ult/ult_double_toneporta.ult", "ULT", "ULT double toneporta", "Ultra Tracker v1.6"},
        RealFile{"modules/ult/load_ult_v000.ult", nullptr, "", ""},
        RealFile{"modules/med/hold.med", "MMD1", "", "OctaMED (MMD1)"},
        RealFile{"modules/med/stereo.med", nullptr, "", ""},
        // A MED v3 song passes the last-resort 15-sample test.
        RealFile{"modules/med/med3song.med", "M15", "MED" /* its 0x03 is no character */, "Module 15 Instruments ( Soundtracker )"}));

// Both halves of a TFMX pair, mdat and smpl, identify as TFMX.
INSTANTIATE_TEST_SUITE_P(TfmxPairs, RealFiles,
                         testing::Values(RealFile{"tfmx/mdat.GemX_ingame", "TFMX", "", "TFMX Song"},
                                         RealFile{"tfmx/smpl.GemX_ingame", "TFMX", "", "TFMX Song"},
                                         RealFile{"tfmx/mdat.Turrican2_world_1", "TFMX", "", "TFMX Song"},
                                         RealFile{"tfmx/smpl.Turrican2_loader", "TFMX", "", "TFMX Song"},
                                         RealFile{"tfmx/smpl.QuikSilva_ingame", "TFMX", "", "TFMX Song"}));

TEST(ModInfoReader, BothBuildsReadTheSameTrackNamesFromEveryRealModule) {
    const TRNModInfoReader player;
    const tarnolux::spotlight::TRNModInfoReader importer;
    // Every regular file under modules, non-module files included, must get the same name from
    // both readers.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testdata("modules"))) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        EXPECT_EQ(importer.loadModTrackNameFromFile(path), player.loadModTrackNameFromFile(path)) << path;
    }
}

TEST(ModInfoReader, UnreadableFilesGiveNothing) {
    const TRNModInfoReader reader;
    TempFolder folder;
    // For a missing path and for a folder, every query gives empty text, no id and length 0.
    for (const std::string& path : {std::string("/nonexistent/file.mod"), folder.path().string()}) {
        EXPECT_FALSE(reader.identifyModTypeAtPath(path).has_value()) << path;
        EXPECT_EQ(reader.loadModTrackNameFromFile(path), "");
        EXPECT_EQ(reader.loadModTypFromFile(path), "");
        EXPECT_EQ(reader.getInfoURLForFile(path), "");
        EXPECT_EQ(reader.getSongLengthFromFile(path), 0);
    }
}

// Track names of files built in the test: where the name lies, how long it is, what is trimmed.
struct NameCase {
    const char* what;
    Bytes file;
    std::string name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class TrackNames : public testing::TestWithParam<NameCase> {};

TEST_P(TrackNames, AreReadWithinTheFile) {
    TempFolder folder;
    const std::string path = folder.write("module", GetParam().file);
    EXPECT_EQ(TRNModInfoReader().loadModTrackNameFromFile(path), GetParam().name);
    EXPECT_EQ(tarnolux::spotlight::TRNModInfoReader().loadModTrackNameFromFile(path), GetParam().name);
}

// A 1084-byte MOD with the title from offset 0 and the "M.K." signature at 1080.
Bytes mod(std::string_view title) {
    return Bytes(1084).put(0, title).put(1080, "M.K.");
}
// An AMS version 2 header: the signature, a length byte at 7 and the name from 8.
Bytes amsV2(uint8_t length, std::string_view name) {
    return Bytes().put(0, "AMShdr\x1A").byte(7, length).put(8, name);
}
// "THX" with byte 3 zero and a big-endian word at 4 giving the name's offset; the hostile cases
// use "AHX" with byte 3 set to 1.
Bytes ahx(uint16_t at) {
    return Bytes().put(0, "THX").byte(3, 0).wordBE(4, at);
}

// Trailing spaces are cut but a tab is kept. 8-bit text becomes UTF-8 while UTF-8 stays as it is.
// The AMS length byte is signed, so 0x90 gives nothing. UNI4 and UNI5 keep a little-endian length
// at 304 and 306, with the name two bytes later. The 0x1A mark at offset 28 ends an S3M title, and
// its padding blanks are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Places, TrackNames,
    testing::Values(NameCase{"MOD title up to its NUL", mod("Intro"), "Intro"},
                    NameCase{"MOD title of 20 characters takes a 21st",
                             mod("ABCDEFGHIJKLMNOPQRST").put(20, "sample"), "ABCDEFGHIJKLMNOPQRSTs"},
                    NameCase{"trailing blanks only", mod("Name \t  "), "Name \t"},
                    NameCase{"8-bit text", mod("Caf\xE9"), "Caf\xC3\xA9"},
                    NameCase{"UTF-8 text", mod("Caf\xC3\xA9"), "Caf\xC3\xA9"},
                    NameCase{"AMSv2", amsV2(5, "Hello world"), "Hello"},
                    NameCase{"AMSv2 length 0", amsV2(0, "Hello"), ""},
                    NameCase{"AMSv2 length 0x90 is negative", amsV2(0x90, "Hello"), ""},
                    NameCase{"UNI4", Bytes().put(0, "UN04").wordLE(304, 4).put(306, "Tune and more"), "Tune"},
                    NameCase{"UNI5", Bytes().put(0, "UN05").wordLE(306, 6).put(308, "Melody"), "Melody"},
                    NameCase{"AHX", ahx(40).put(40, "Chip tune").byte(49, 0).put(50, "sample"), "Chip tune"},
                    NameCase{"AHX name up to the end of the file", ahx(40).put(40, "No end"), "No end"},
                    NameCase{"DSm", Bytes().put(0, "DSm\x1A ").put(5, "Dsik song"), "Dsik song"},
                    NameCase{"PSM has no name", Bytes().put(0, "PSM ").put(4, "Name"), ""},
                    NameCase{"control characters are no part of a name",
                             Bytes().put(0, "IMPM").put(4, "Title\x04\x10\x02").put(12, "\x01"), "Title"},
                    NameCase{"the end mark after a full S3M title",
                             Bytes(96).put(0, std::string(28, 'S')).byte(28, 0x1A).put(44, "SCRM"),
                             std::string(28, 'S')},
                    NameCase{"the end mark after a short S3M title",
                             Bytes(96).put(0, "Song" + std::string(24, ' ')).byte(28, 0x1A).put(44, "SCRM"),
                             "Song"}));

// Names cut short by the file's end give what is there, and a UNI5 length of 65535 over 69000
// bytes gives exactly 65535. In the 70000-byte AHX the name at 0xFFF0 = 65520 yields 65535 − 65520
// = 15 bytes, because only the first 65535 are read, and a name starting at 65535 lies outside
// them.
INSTANTIATE_TEST_SUITE_P(
    Hostile, TrackNames,
    testing::Values(
        NameCase{"IT cut after its signature", Bytes().put(0, "IMPMNa"), "Na"},
        NameCase{"MOD header only", Bytes(1084).put(1080, "M.K."), ""},
        NameCase{"AMSv2 length 127 past the end", amsV2(127, "Short"), "Short"},
        NameCase{"UNI4 length 65535 past the end", Bytes().put(0, "UN04").wordLE(304, 0xFFFF).put(306, "Big"),
                 "Big"},
        NameCase{"UNI5 length 65535 over 64 KB of text",
                 Bytes(70000).put(0, "UN05").wordLE(306, 0xFFFF).put(308, std::string(69000, 'a')),
                 std::string(65535, 'a')},
        NameCase{"AHX pointer past the end", ahx(0xFFFF).put(20, "Name"), ""},
        NameCase{"AHX pointer at the last byte", ahx(9).put(9, "X"), "X"},
        NameCase{"AHX name in a file over 64 KB",
                 Bytes(70000).put(0, "AHX").byte(3, 1).wordBE(4, 0xFFF0).put(0xFFF0, std::string(100, 'n')),
                 "nnnnnnnnnnnnnnn" /* the first 65535 bytes */},
        NameCase{"AHX pointer beyond the first 64 KB",
                 Bytes(70000).put(0, "AHX").byte(3, 1).wordBE(4, 0xFFFF).put(0xFFFF, "Name"), ""}));

} // namespace
