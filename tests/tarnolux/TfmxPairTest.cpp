/*
 * These tests check how two readers decide whether a file is a TFMX song: the player's reader and
 * the importer's reader. Each case writes its files into a temporary folder and picks one path. It
 * then compares the player's static test, its identify, type and name loaders, the importer's
 * static test and the importer's type loader against the case's answers. The "Paths" cases cover
 * how a sample file's name leads to its song file. The "Tags" cases cover which leading bytes
 * count as a song tag.
 */
#include "SpotlightModInfoReader.h"
#include "TRNModInfoReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using tarnolux::TRNModInfoReader;
using testsupport::Bytes;
using testsupport::TempFolder;

namespace {

// Writes the text at offset 0 of a 64-byte buffer, so every tag case has the same file size.
Bytes tag(std::string_view text) {
    return Bytes(64).put(0, text);
}
// The explicit length of 12 keeps the embedded NUL and the byte after it; a string_view built from
// the bare literal would stop at the NUL.
const Bytes kSong = tag(std::string_view("TFMX-SONG \0\x01", 12));
// On its own this never identifies as a song; it only leads to one through its file name.
const Bytes kSamples = Bytes(64).put(4, "\xF2\xF3\xD6");

struct PairCase {
    const char* what;
    std::vector<std::pair<const char*, Bytes>> files;
    // The name to test, passed to folder.file; it may name a file that was never written.
    const char* chosen;
    bool player;          // the player's test answers "TFMX"
    const char* importer; // the importer's answer; nullptr for none
};

// Lets GoogleTest label a failing parameter by its description rather than its bytes.
void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.what;
}

class TfmxPairTest : public testing::TestWithParam<PairCase> {};

TEST_P(TfmxPairTest, FindsTheSongFileAndItsTag) {
    const PairCase& c = GetParam();
    TempFolder folder;
    for (const auto& [name, bytes] : c.files) folder.write(name, bytes);
    const std::string path = folder.file(c.chosen);

    // "(none)" replaces an empty optional, so presence and value are checked in one comparison.
    EXPECT_EQ(TRNModInfoReader::_identifyTFMXModuleAtPath(path).value_or("(none)"),
              c.player ? "TFMX" : "(none)");
    TRNModInfoReader player;
    EXPECT_EQ(player.identifyModTypeAtPath(path).value_or("(none)"), c.player ? "TFMX" : "(none)");
    // The player reports a fixed type name, while the importer reports the tag read from the file.
    EXPECT_EQ(player.loadModTypFromFile(path), c.player ? "TFMX Song" : "");
    EXPECT_EQ(player.loadModTrackNameFromFile(path), "");

    using Importer = tarnolux::spotlight::TRNModInfoReader;
    EXPECT_EQ(Importer::identifyTFMXModuleAtPath(path).value_or("(none)"),
              c.importer ? c.importer : "(none)");
    EXPECT_EQ(Importer().loadModTypFromFile(path), c.importer ? c.importer : "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TfmxPairTest,
    testing::Values(
        PairCase{"song file", {{"mdat.song", kSong}}, "mdat.song", true, "TFMX-SONG"},
        PairCase{"smpl leads to mdat",
                 {{"mdat.song", kSong}, {"smpl.song", kSamples}},
                 "smpl.song",
                 true,
                 "TFMX-SONG"},
        PairCase{"case is ignored",
                 {{"mdat.Song", kSong}, {"SMPL.Song", kSamples}},
                 "SMPL.Song",
                 true,
                 "TFMX-SONG"},
        PairCase{"sam leads to tfx for the player only",
                 {{"song.tfx", kSong}, {"song.sam", kSamples}},
                 "song.sam",
                 true,
                 nullptr},
        PairCase{
            "tfx song file", {{"song.tfx", kSong}, {"song.sam", kSamples}}, "song.tfx", true, "TFMX-SONG"},
        PairCase{"a folder named smpl is rewritten too",
                 {{"mdat/mdat.x", kSong}, {"smpl/smpl.x", kSamples}},
                 "smpl/smpl.x",
                 true,
                 "TFMX-SONG"},
        PairCase{
            "so a song file in it is not found", {{"smpl/mdat.x", kSong}}, "smpl/mdat.x", false, nullptr},
        PairCase{"the chosen file must exist", {{"mdat.gone", kSong}}, "smpl.gone", false, nullptr},
        PairCase{"sample file without its song", {{"smpl.alone", kSamples}}, "smpl.alone", false, nullptr}));

// Every case picks mdat.a, so only the tag varies; a tag is cut at a NUL or at trailing blanks,
// and only its first nine bytes count.
INSTANTIATE_TEST_SUITE_P(
    Tags, TfmxPairTest,
    testing::Values(
        PairCase{"lower case", {{"mdat.a", tag("tfmx_song")}}, "mdat.a", true, "tfmx_song"},
        PairCase{"TFM", {{"mdat.a", tag(std::string_view("TFM\0X", 5))}}, "mdat.a", true, "TFM"},
        PairCase{"TFMXSONG", {{"mdat.a", tag("TFMXSONG")}}, "mdat.a", true, "TFMXSONG"},
        PairCase{"TFMX and blanks", {{"mdat.a", tag("TFMX     ")}}, "mdat.a", true, "TFMX"},
        PairCase{"only nine bytes count", {{"mdat.a", tag("TFMX-SONGS")}}, "mdat.a", true, "TFMX-SONG"},
        PairCase{"other tag", {{"mdat.a", tag("TFMY-SONG")}}, "mdat.a", false, nullptr},
        PairCase{"leading blank", {{"mdat.a", tag(" TFMX")}}, "mdat.a", false, nullptr},
        PairCase{
            "fewer than nine bytes", {{"mdat.a", Bytes().put(0, "TFMX-SON")}}, "mdat.a", false, nullptr}));

// The importer's general identification gives no value for a song file, and an empty string for a
// missing path.
TEST(TfmxPair, ImporterIdentificationRunsNoPairTest) {
    TempFolder folder;
    const std::string song = folder.write("mdat.song", kSong);
    const tarnolux::spotlight::TRNModInfoReader importer;
    EXPECT_FALSE(importer.identifyModTypeAtPath(song).has_value());
    EXPECT_EQ(importer.identifyModTypeAtPath(folder.file("missing")).value_or("(none)"), "");
}

} // namespace
