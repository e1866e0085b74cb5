/*
 * Checks how module files are identified from their first bytes and how each identified type gets
 * its display name. Each case builds a sparse byte set and turns it into a fixed-size header with
 * headerOf. Signature cases pass that header to TRNModInfoReader::_identifyModType and expect the
 * id of the first row that matches, or no id at all. A table-wide test walks every signature row
 * to check that its id has a type name and to count the mod-family ids. Type-name cases then show
 * how ModuleTypeNameTable turns header fields, mostly version numbers, into the text that is
 * shown.
 */
#include "ModuleTables.h"
#include "TRNModInfoReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using tarnolux::ModuleHeader;
using tarnolux::TRNModInfoReader;
using testsupport::Bytes;
using testsupport::with;

namespace {

// Copies at most kModuleHeaderRead bytes, so bytes set beyond the read length are dropped. A
// shorter byte set leaves the rest of the value-initialised header as zero, which is why an empty
// Bytes() makes an all-zero header.
ModuleHeader headerOf(const Bytes& bytes) {
    ModuleHeader header{};
    std::copy_n(bytes.data.begin(), std::min(bytes.data.size(), tarnolux::kModuleHeaderRead), header.begin());
    return header;
}

// Bytes 20-45 of a plausible 15-sample module: a sample name, then a length byte 0 and a volume of 64.
Bytes fifteenSample() {
    return Bytes().put(20, "Sample name").byte(44, 0).byte(45, 64);
}

// One identification case: what labels it in test output, header holds the bytes to place, and id
// is the expected result.
struct SignatureCase {
    const char* what;
    Bytes header;
    const char* id; // nullptr: no row matches
};

// Google Test finds this overload by argument-dependent lookup and prints only the label. A
// failing case is then named instead of having its whole byte set dumped.
void PrintTo(const SignatureCase& c, std::ostream* os) {
    *os << c.what;
}

class SignatureTable : public testing::TestWithParam<SignatureCase> {};

// value_or("(none)") turns an unexpected miss into a readable mismatch rather than an exception.
// The *id streamed on the no-match branch is evaluated only when that expectation fails, which is
// when id holds a value.
TEST_P(SignatureTable, GivesTheIdOfTheFirstMatchingRow) {
    const auto id = TRNModInfoReader::_identifyModType(headerOf(GetParam().header));
    if (GetParam().id == nullptr)
        EXPECT_FALSE(id.has_value()) << *id;
    else
        EXPECT_EQ(id.value_or("(none)"), GetParam().id);
}

// Base header for the 669 rows. The fall-through cases raise bytes 110, 111 and 112 one at a time
// to 65, 129 and 0x80, showing that 64, 128 and 0x7F are the largest values that still match.
const Bytes k669 = Bytes().put(0, "if").byte(110, 64).byte(111, 128).byte(112, 0x7F);

// One case per signature row, each with only its signature set in an otherwise zero header.
// Several signatures share an id: THX and AHX both give "AHX", and ULT versions 1 and 4 both give
// "ULT".
INSTANTIATE_TEST_SUITE_P(
    EveryRow, SignatureTable,
    testing::Values(SignatureCase{"IT", Bytes().put(0, "IMPM"), "IT"},
                    SignatureCase{"XM", Bytes().put(0, "Extended Module: "), "XM"},
                    SignatureCase{"S3M", Bytes().put(44, "SCRM"), "S3M"},
                    SignatureCase{"M.K.", Bytes().put(1080, "M.K."), "M.K."},
                    SignatureCase{"M!K!", Bytes().put(1080, "M!K!"), "M!K!"},
                    SignatureCase{"FLT", Bytes().put(1080, "FLT8"), "FLT"},
                    SignatureCase{"EXO", Bytes().put(1080, "EXO4"), "EXO"},
                    SignatureCase{"OKTA", Bytes().put(1080, "OKTA"), "OKTA"},
                    SignatureCase{"CD81", Bytes().put(1080, "CD81"), "CD81"},
                    SignatureCase{"CHN", Bytes().put(1080, "6CHN"), "CHN"},
                    SignatureCase{"CH", Bytes().put(1080, "16CH"), "CH"},
                    SignatureCase{"CN", Bytes().put(1080, "12CN"), "CN"},
                    SignatureCase{"669if", k669, "669if"},
                    SignatureCase{"669JN", with(k669, [](Bytes& b) { b.put(0, "JN"); }), "669JN"},
                    SignatureCase{"ASY", Bytes().put(0, "ASYLUM Music Format V1.0"), "ASY"},
                    SignatureCase{"AMF", Bytes().put(0, "AMF").byte(3, 12), "AMF"},
                    SignatureCase{"AMSv1", Bytes().put(0, "Extreme"), "AMSv1"},
                    SignatureCase{"AMSv2", Bytes().put(0, "AMShdr\x1A"), "AMSv2"},
                    SignatureCase{"CBA", Bytes().put(0, "CBA\xF9"), "CBA"},
                    SignatureCase{"DSm", Bytes().put(0, "DSm\x1A "), "DSm"},
                    SignatureCase{"DIGI", Bytes().put(0, "DIGI Booster module"), "DIGI"},
                    SignatureCase{"DTM_1", Bytes().put(0, "SONG"), "DTM_1"},
                    SignatureCase{"DTM_2", Bytes().put(0, "D.T."), "DTM_2"},
                    SignatureCase{"FAR", Bytes().put(0, "FAR\xFE"), "FAR"},
                    SignatureCase{"FC14", Bytes().put(0, "FC14"), "FC14"},
                    SignatureCase{"GDM", Bytes().put(0, "GDM\xFE"), "GDM"},
                    SignatureCase{"IMF", Bytes().put(60, "IM10"), "IMF"},
                    SignatureCase{"MDL", Bytes().put(0, "DMDL"), "MDL"},
                    SignatureCase{"MMD0", Bytes().put(0, "MMD0"), "MMD0"},
                    SignatureCase{"MMD1", Bytes().put(0, "MMD1"), "MMD1"},
                    SignatureCase{"MTM", Bytes().put(0, "MTM\x10"), "MTM"},
                    SignatureCase{"MXM", Bytes().put(0, "MXM"), "MXM"},
                    SignatureCase{"OKT", Bytes().put(0, "OKTASONG"), "OKT"},
                    SignatureCase{"PLM", Bytes().put(0, "PLM\x1A"), "PLM"},
                    SignatureCase{"PSMv1", Bytes().put(0, "PSM\xFE"), "PSMv1"},
                    SignatureCase{"PSMv2", Bytes().put(0, "PSM "), "PSMv2"},
                    SignatureCase{"PTM", Bytes().put(44, "PTMF"), "PTM"},
                    SignatureCase{"SMOD", Bytes().put(0, "SMOD"), "SMOD"},
                    SignatureCase{"STM1", Bytes().put(20, "!Scream!"), "STM1"},
                    SignatureCase{"STM2", Bytes().put(20, "BMOD2STM"), "STM2"},
                    SignatureCase{"STM3", Bytes().put(20, "WUZAMOD!"), "STM3"},
                    SignatureCase{"THX", Bytes().put(0, "THX").byte(3, 0), "AHX"},
                    SignatureCase{"AHX", Bytes().put(0, "AHX").byte(3, 1), "AHX"},
                    SignatureCase{"UNI4", Bytes().put(0, "UN04"), "UNI4"},
                    SignatureCase{"UNI5", Bytes().put(0, "UN05"), "UNI5"},
                    SignatureCase{"ULT v1", Bytes().put(0, "MAS_UTrack_V001"), "ULT"},
                    SignatureCase{"ULT v4", Bytes().put(0, "MAS_UTrack_V004"), "ULT"},
                    SignatureCase{"15 samples", fifteenSample(), "M15"}));

// Rows are tried in table order, and a row whose extra checks fail passes control to the later
// rows. IT at offset 0 beats M.K. at 1080, and M.K. beats 669. A 669 header with byte 110 at 65
// falls through to M15. THX byte 3 is read as signed, so 0x80 (−128) passes like 0 and 1, while 2
// fails. UN04 and UN05 match but UN06 does not. ULT versions 1 to 4 match, while 0 and 5 do not.
INSTANTIATE_TEST_SUITE_P(
    OrderAndFallThrough, SignatureTable,
    testing::Values(
        SignatureCase{"empty header", Bytes(), nullptr},
        SignatureCase{"signature cut short", Bytes().put(1080, "M.K"), nullptr},
        SignatureCase{"case matters", Bytes().put(0, "impm"), nullptr},
        SignatureCase{"IT before M.K.", Bytes().put(0, "IMPM").put(1080, "M.K."), "IT"},
        SignatureCase{"M.K. before 669", with(k669, [](Bytes& b) { b.put(1080, "M.K."); }), "M.K."},
        SignatureCase{"669 byte 110 above 64", with(k669, [](Bytes& b) { b.byte(110, 65); }), nullptr},
        SignatureCase{"669 byte 111 above 128", with(k669, [](Bytes& b) { b.byte(111, 129); }), nullptr},
        SignatureCase{"669 byte 112 0x80", with(k669, [](Bytes& b) { b.byte(112, 0x80); }), nullptr},
        SignatureCase{"failed 669 goes on to the 15-sample test",
                      with(fifteenSample(), [](Bytes& b) { b.put(0, "if").byte(110, 65); }), "M15"},
        SignatureCase{"THX byte 3 0x80 is negative", Bytes().put(0, "THX").byte(3, 0x80), "AHX"},
        SignatureCase{"THX byte 3 2", Bytes().put(0, "THX").byte(3, 2), nullptr},
        SignatureCase{"UN06", Bytes().put(0, "UN06"), nullptr},
        SignatureCase{"UN06 goes on to the 15-sample test",
                      with(fifteenSample(), [](Bytes& b) { b.put(0, "UN06"); }), "M15"},
        SignatureCase{"ULT v0", Bytes().put(0, "MAS_UTrack_V000"), nullptr},
        SignatureCase{"ULT v5", Bytes().put(0, "MAS_UTrack_V005"), nullptr},
        SignatureCase{"15 samples, byte 20 zero",
                      with(fifteenSample(), [](Bytes& b) { b.byte(20, 0).put(21, "ample name"); }), nullptr},
        SignatureCase{"15 samples, byte 44 not zero", with(fifteenSample(), [](Bytes& b) { b.byte(44, 1); }),
                      nullptr},
        SignatureCase{"15 samples, byte 45 above 64", with(fifteenSample(), [](Bytes& b) { b.byte(45, 65); }),
                      nullptr},
        SignatureCase{"15 samples, name byte 13", with(fifteenSample(), [](Bytes& b) { b.byte(41, 13); }),
                      nullptr},
        SignatureCase{"15 samples, name byte 126", with(fifteenSample(), [](Bytes& b) { b.byte(30, 126); }),
                      nullptr},
        SignatureCase{"15 samples, name bytes 14 and 125",
                      with(fifteenSample(), [](Bytes& b) { b.byte(40, 14).byte(41, 125); }), "M15"},
        SignatureCase{"15 samples, byte 42 is not looked at",
                      with(fifteenSample(), [](Bytes& b) { b.byte(42, 200).byte(43, 1); }), "M15"}));

// Uses an all-zero header, so each type name must exist without any header fields. The set removes
// rows that share an id, and the family count grows only the first time an id is inserted. The
// count of 10 is therefore of distinct ids, not of rows.
TEST(ModuleTables, EverySignatureHasATypeNameAndTheModFamilyIsTen) {
    const ModuleHeader zero{};
    int family = 0;
    std::set<std::string_view> ids;
    for (const auto& row : tarnolux::ModuleSignatureTable) {
        EXPECT_TRUE(tarnolux::ModuleTypeNameTable(row.id, zero).has_value()) << row.id;
        if (ids.insert(row.id).second && tarnolux::isModFamily(row.id)) ++family;
    }
    EXPECT_EQ(family, 10);
    EXPECT_EQ(ids.size(), 46u); // every id but TFMX, which the pair test gives
}

// Expected display name for an id built from the given header bytes.
struct TypeNameCase {
    const char* id;
    Bytes header;
    const char* name;
};

void PrintTo(const TypeNameCase& c, std::ostream* os) {
    *os << c.id << " -> " << c.name;
}

class TypeNames : public testing::TestWithParam<TypeNameCase> {};

// A missing name shows as "(none)" in the failure message.
TEST_P(TypeNames, AreBuiltFromTheHeader) {
    EXPECT_EQ(tarnolux::ModuleTypeNameTable(GetParam().id, headerOf(GetParam().header)).value_or("(none)"),
              GetParam().name);
}

// Places two little-endian words at offsets 40 and 42. The IT cases show that both words together
// choose the name: 0x215 with 0x200 gives "2.14p3", while 0x21A with 0x214 adds "(Compressed)".
Bytes itVersions(uint16_t created, uint16_t compatible) {
    return Bytes().wordLE(40, created).wordLE(42, compatible);
}
// A single little-endian word at offset 40. Its top nibble picks the tracker and the rest forms
// the version; for example 0x1320 gives "Screamtracker 3.20".
Bytes s3mVersion(uint16_t w) {
    return Bytes().wordLE(40, w);
}

// The header decides the wording. S3M top nibbles 1, 2 and 3 name three trackers; 5 and 0 fall to
// "Unknown tracker" but keep the version digits. For ULT, the character at 14 maps "2" to v1.4 and
// "4" to v1.6. AMF byte 3 gives 12 → "1.2". GDM bytes 79 and 80 give 1 and 7 → "1.07". XM takes
// the 20 characters at 38, so byte 58 is never included, and drops trailing spaces only: "  \t "
// becomes "  \t".
INSTANTIATE_TEST_SUITE_P(
    Versions, TypeNames,
    testing::Values(TypeNameCase{"IT", itVersions(0x100, 0x100), "ImpulseTracker"},
                    TypeNameCase{"IT", itVersions(0x214, 0x214), "ImpulseTracker (compressed)"},
                    TypeNameCase{"IT", itVersions(0x215, 0x200), "ImpulseTracker 2.14p3"},
                    TypeNameCase{"IT", itVersions(0x21A, 0x214), "ImpulseTracker 2.14p3 (Compressed)"},
                    TypeNameCase{"IT", itVersions(0x217, 0x213), "ImpulseTracker 2.14p4"},
                    TypeNameCase{"IT", itVersions(0x219, 0x214), "ImpulseTracker 2.14p4 (commpressed)"},
                    TypeNameCase{"S3M", s3mVersion(0x1320), "Screamtracker 3.20"},
                    TypeNameCase{"S3M", s3mVersion(0x2104), "Imago Orpheus 1.04 (S3M format)"},
                    TypeNameCase{"S3M", s3mVersion(0x3215), "Impulse Tracker 2.15 (S3M format)"},
                    TypeNameCase{"S3M", s3mVersion(0x5000), "Unknown tracker 0.00 (S3M format)"},
                    TypeNameCase{"S3M", s3mVersion(0x0301), "Unknown tracker 3.01 (S3M format)"},
                    TypeNameCase{"ULT", Bytes().put(14, "2"), "Ultra Tracker v1.4"},
                    TypeNameCase{"ULT", Bytes().put(14, "4"), "Ultra Tracker v1.6"},
                    TypeNameCase{"AMF", Bytes().byte(3, 12), "DSMI Module Format 1.2"},
                    TypeNameCase{"AMF", Bytes().byte(3, 10), "DSMI Module Format 1.0"},
                    TypeNameCase{"GDM", Bytes().byte(79, 1).byte(80, 7), "General DigiMusic 1.07"},
                    TypeNameCase{"XM", Bytes().put(38, "FastTracker v2.00   "), "FastTracker v2.00"},
                    TypeNameCase{"XM", Bytes().put(38, "Twenty characters!!!").put(58, "x"),
                                 "Twenty characters!!!"},
                    TypeNameCase{"XM", Bytes().put(38, "  \t "), "  \t"}));

// The texts with odd spellings are kept exactly.
INSTANTIATE_TEST_SUITE_P(
    OddSpellings, TypeNames,
    testing::Values(TypeNameCase{"CD81", Bytes(), "Oktalyser"}, TypeNameCase{"OKTA", Bytes(), "Oktalyzer"},
                    TypeNameCase{"CBA", Bytes(), "..converted.."},
                    TypeNameCase{"MXM", Bytes(), "..converted.."},
                    TypeNameCase{"M15", Bytes(), "Module 15 Instruments ( Soundtracker )"},
                    TypeNameCase{"AHX", Bytes(), "Abyss Highest Experience"},
                    TypeNameCase{"STM2", Bytes(), "Converted by MOD2STM (STM format)"},
                    TypeNameCase{"PSMv1", Bytes(), "Epic Megagames MASI <old>"},
                    TypeNameCase{"DSm", Bytes(), "DSIK DSM-format"},
                    TypeNameCase{"SMOD", Bytes(), "Future Composer 1.0 - 1.3 (AMIGA)"}));

} // namespace
