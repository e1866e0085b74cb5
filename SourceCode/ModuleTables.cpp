/*
 * Works out a module file's format from its first bytes, then gives the facts that depend on that
 * format. matchModuleSignature tries the rows of kSignatures in order: it compares each row's
 * bytes at the row's offset, runs the row's optional extra test, and returns the id of the first
 * row that passes. That id is then the key for ModuleTrackNameTable, which says where the track
 * name lies, and for ModuleTypeNameTable, which gives either a fixed display name or one built
 * from header fields. headerWord and headerByte read little-endian values from the zero-filled
 * 2048-byte header.
 */
#include "ModuleTables.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tarnolux {

using namespace std::string_view_literals;

namespace {

// Runs only after "if" or "JN" has matched at offset 0. If any of the three bytes is out of range,
// the row is skipped and later rows are still tried.
bool is669(const ModuleHeader& h) {
    return h[110] <= 64 && h[111] <= 128 && h[112] < 0x80;
}
// Byte 3 is read as signed, so 0, 1 and every value from 0x80 to 0xFF pass.
bool isAhx(const ModuleHeader& h) {
    return headerByte(h, 3) <= 1;
}
// Tests the byte just after the 14-byte "MAS_UTrack_V00" text; ultName turns this same byte into
// the version digit.
bool isUltVersion(const ModuleHeader& h) {
    return h[14] >= '1' && h[14] <= '4';
}

// Last resort for the old 15-sample modules, which carry no signature: a plausible first sample
// name and header values.
bool isFifteenSampleModule(const ModuleHeader& h) {
    // Byte 44 must be zero, byte 45 at most 64, and byte 20 must not be zero. Then each of the 22
    // bytes from 20 to 41 must be zero or between 14 and 125.
    if (h[44] != 0 || h[45] > 64 || h[20] == 0) return false;
    return std::all_of(h.begin() + 20, h.begin() + 42,
                       [](uint8_t c) { return c == 0 || (c >= 14 && c <= 125); });
}

// Row order decides when more than one row matches: a header with "IMPM" at 0 and "M.K." at 1080
// is IT. Every offset plus its byte count must stay within the 2048-byte header; the largest here
// ends at 1084. The last row has no bytes to compare, so it is reached only after every other row
// has failed.
constexpr ModuleSignature kSignatures[] = {
    {0, "IMPM"sv, "IT"sv, nullptr},
    {0, "Extended Module:"sv, "XM"sv, nullptr},
    {44, "SCRM"sv, "S3M"sv, nullptr},
    {1080, "M.K."sv, "M.K."sv, nullptr},
    {1080, "M!K!"sv, "M!K!"sv, nullptr},
    {1080, "FLT"sv, "FLT"sv, nullptr},
    {1080, "EXO"sv, "EXO"sv, nullptr},
    {1080, "OKTA"sv, "OKTA"sv, nullptr},
    {1080, "CD81"sv, "CD81"sv, nullptr},
    {1081, "CHN"sv, "CHN"sv, nullptr},
    {1082, "CH"sv, "CH"sv, nullptr},
    {1082, "CN"sv, "CN"sv, nullptr},
    {0, "if"sv, "669if"sv, is669},
    {0, "JN"sv, "669JN"sv, is669},
    {0, "ASYLUM Music Format"sv, "ASY"sv, nullptr},
    {0, "AMF"sv, "AMF"sv, nullptr},
    {0, "Extreme"sv, "AMSv1"sv, nullptr},
    {0, "AMShdr\x1A"sv, "AMSv2"sv, nullptr},
    {0, "CBA\xF9"sv, "CBA"sv, nullptr},
    {0, "DSm\x1A\x20"sv, "DSm"sv, nullptr},
    {0, "DIGI Booster module"sv, "DIGI"sv, nullptr},
    {0, "SONG"sv, "DTM_1"sv, nullptr},
    {0, "D.T."sv, "DTM_2"sv, nullptr},
    {0, "FAR\xFE"sv, "FAR"sv, nullptr},
    {0, "FC14"sv, "FC14"sv, nullptr},
    {0, "GDM\xFE"sv, "GDM"sv, nullptr},
    {60, "IM10"sv, "IMF"sv, nullptr},
    {0, "DMDL"sv, "MDL"sv, nullptr},
    {0, "MMD0"sv, "MMD0"sv, nullptr},
    {0, "MMD1"sv, "MMD1"sv, nullptr},
    {0, "MTM\x10"sv, "MTM"sv, nullptr},
    {0, "MXM"sv, "MXM"sv, nullptr},
    {0, "OKTASONG"sv, "OKT"sv, nullptr},
    {0, "PLM\x1A"sv, "PLM"sv, nullptr},
    {0, "PSM\xFE"sv, "PSMv1"sv, nullptr},
    {0, "PSM "sv, "PSMv2"sv, nullptr},
    {44, "PTMF"sv, "PTM"sv, nullptr},
    {0, "SMOD"sv, "SMOD"sv, nullptr},
    {20, "!Scream!"sv, "STM1"sv, nullptr},
    {20, "BMOD2STM"sv, "STM2"sv, nullptr},
    {20, "WUZAMOD!"sv, "STM3"sv, nullptr},
    {0, "THX"sv, "AHX"sv, isAhx},
    {0, "AHX"sv, "AHX"sv, isAhx},
    {0, "UN04"sv, "UNI4"sv, nullptr},
    {0, "UN05"sv, "UNI5"sv, nullptr},
    {0, "MAS_UTrack_V00"sv, "ULT"sv, isUltVersion},
    {0, ""sv, "M15"sv, isFifteenSampleModule},
};

// Must stay in step with the MOD rows of kSignatures and the first row of kTrackNames; isModFamily
// looks only here.
constexpr std::string_view kModFamily[] = {"M!K!", "M.K.", "FLT", "EXO", "OKTA",
                                           "CD81", "CHN",  "CH",  "CN",  "M15"};

// A row can list at most ten ids. Unused slots stay empty and the lookup skips them.
struct TrackNameRow {
    std::string_view ids[10];
    TrackNamePlace place;
};

using Length = TrackNamePlace::Length;

// Each place is given as kind, offset, length, lengthAt. For example, XM keeps 20 bytes at offset
// 17, and UNI4 reads the name's length as a word at 304, with the name itself at 306.
const TrackNameRow kTrackNames[] = {
    {{"M.K.", "M!K!", "FLT", "EXO", "OKTA", "CD81", "CHN", "CH", "CN", "M15"}, {Length::Fixed, 0, 21, 0}},
    {{"669if", "669JN"}, {Length::Fixed, 2, 30, 0}},
    {{"AMF"}, {Length::Fixed, 4, 32, 0}},
    {{"AMSv2"}, {Length::SignedByte, 8, 0, 7}},
    {{"DSm"}, {Length::Fixed, 5, 20, 0}},
    {{"DTM_1"}, {Length::Fixed, 16, 20, 0}},
    {{"DTM_2"}, {Length::Fixed, 22, 32, 0}},
    {{"FAR", "CBA", "GDM"}, {Length::Fixed, 4, 33, 0}},
    {{"IMF"}, {Length::Fixed, 0, 33, 0}},
    {{"IT"}, {Length::Fixed, 4, 40, 0}},
    {{"MDL"}, {Length::Fixed, 11, 32, 0}},
    {{"MTM"}, {Length::Fixed, 4, 21, 0}},
    {{"PLM"}, {Length::Fixed, 6, 33, 0}},
    {{"PTM", "S3M"}, {Length::Fixed, 0, 29, 0}},
    {{"STM1", "STM2", "STM3"}, {Length::Fixed, 0, 20, 0}},
    {{"UNI4"}, {Length::Word, 306, 0, 304}},
    {{"UNI5"}, {Length::Word, 308, 0, 306}},
    {{"ULT"}, {Length::Fixed, 15, 32, 0}},
    {{"XM"}, {Length::Fixed, 17, 20, 0}},
    {{"AHX"}, {Length::AhxPointer, 0, 0, 4}},
};

// "%c" of a number added to the character "0", as the version templates are filled.
char digit(int value) {
    // For values 0 to 9 this gives '0' to '9'; the callers reduce their values with % 10 or 4-bit
    // masks first.
    return static_cast<char>('0' + value);
}

std::string itName(const ModuleHeader& h) {
    static constexpr std::string_view names[] = {
        "ImpulseTracker",        "ImpulseTracker (compressed)",
        "ImpulseTracker 2.14p3", "ImpulseTracker 2.14p3 (Compressed)",
        "ImpulseTracker 2.14p4", "ImpulseTracker 2.14p4 (commpressed)"};
    const uint16_t created = headerWord(h, 40);
    const uint16_t compatible = headerWord(h, 42);
    // The created version picks a pair of names and compatible > 0x213 picks the second name of
    // that pair. For example, created 0x218 gives 4, and compatible 0x214 raises it to 5; created
    // 0x215 gives 2; created 0x210 gives 0.
    int index = (created == 0x217 || created == 0x218 || created == 0x219) ? 4 : created > 0x214 ? 2 : 0;
    if (compatible > 0x213) ++index;
    return std::string(names[index]);
}

std::string s3mName(const ModuleHeader& h) {
    static constexpr std::string_view names[] = {"Screamtracker x.xx", "Imago Orpheus x.xx (S3M format)",
                                                 "Impulse Tracker x.xx (S3M format)",
                                                 "Unknown tracker x.xx (S3M format)"};
    const uint16_t w = headerWord(h, 40);
    // Bits 12 to 15 select the tracker. Values 1 to 3 map to rows 0 to 2, and any other value, 0
    // included, maps to the "Unknown tracker" row.
    const int tracker = w >> 12;
    const int index = (tracker >= 1 && tracker <= 3) ? tracker - 1 : 3;
    // The three lower nibbles become the version. For example, w = 0x1320 gives tracker 1 and
    // digits 3, 2, 0, so the result is "Screamtracker 3.20".
    const char version[] = {digit((w >> 8) & 0xF), '.', digit((w >> 4) & 0xF), digit(w & 0xF)};
    return replacePlaceholderIgnoringCase(std::string(names[index]), "x.xx", std::string_view(version, 4));
}

std::string amfName(const ModuleHeader& h) {
    const int version = headerByte(h, 3);
    // The byte is split into tens and units: 13 gives "1.3".
    const char text[] = {digit(version / 10), '.', digit(version % 10)};
    return replacePlaceholderIgnoringCase("DSMI Module Format x.x", "x.x", std::string_view(text, 3));
}

// The version of the tracker that wrote the file: major at 79, minor at 80 (two decimal digits).
std::string gdmName(const ModuleHeader& h) {
    const int major = h[79];
    const int minor = h[80];
    // Only the last digit of major is kept, and minor always fills two digits: major 2 with minor
    // 5 gives "2.05".
    const char text[] = {digit(major % 10), '.', digit(minor / 10 % 10), digit(minor % 10)};
    return replacePlaceholderIgnoringCase("General DigiMusic x.xx", "x.xx", std::string_view(text, 4));
}

std::string ultName(const ModuleHeader& h) {
    // The byte at 14 is '1' to '4' (isUltVersion), so adding 2 gives '3' to '6': '1' becomes
    // "Ultra Tracker v1.3".
    const char version = static_cast<char>(h[14] + 2);
    return replacePlaceholderIgnoringCase("Ultra Tracker v1.x", "x", std::string_view(&version, 1));
}

std::string xmName(const ModuleHeader& h) {
    const auto* field = reinterpret_cast<const char*>(h.data() + 38);
    // Takes the 20 bytes at 38, cut at the first NUL if there is one, then drops trailing spaces.
    return removeTrailingBlanks(std::string(field, std::find(field, field + 20, '\0')));
}

// A row has either a fixed name or a build function that reads the header. When build is set, name
// is left empty.
struct TypeNameRow {
    std::string_view id;
    std::string_view name;
    std::string (*build)(const ModuleHeader&);
};

// Lookup is by exact id, and the first row that matches wins.
constexpr TypeNameRow kTypeNames[] = {
    {"IT", {}, itName},
    {"M.K.", "Protracker", nullptr},
    {"M!K!", "Protracker", nullptr},
    {"FLT", "Startrekker", nullptr},
    {"EXO", "Startrekker", nullptr},
    {"OKTA", "Oktalyzer", nullptr},
    {"CD81", "Oktalyser", nullptr},
    {"CHN", "Fasttracker", nullptr},
    {"CH", "Fasttracker", nullptr},
    {"CN", "TakeTracker", nullptr},
    {"M15", "Module 15 Instruments ( Soundtracker )", nullptr},
    {"669if", "Composer 669", nullptr},
    {"669JN", "Extended 669", nullptr},
    {"ASY", "Asylum 1.0", nullptr},
    {"AMF", {}, amfName},
    {"AMSv1", "Extreme Tracker", nullptr},
    {"AMSv2", "Velvet Studio", nullptr},
    {"CBA", "..converted..", nullptr},
    {"MXM", "..converted..", nullptr},
    {"DSm", "DSIK DSM-format", nullptr},
    {"DIGI", "Digibooster", nullptr},
    {"DTM_1", "Digitrekker", nullptr},
    {"DTM_2", "Digital Tracker", nullptr},
    {"FAR", "Farandole Composer", nullptr},
    {"FC14", "Future Composer 1.4 (AMIGA)", nullptr},
    {"GDM", {}, gdmName},
    {"IMF", "Imago Orpheus", nullptr},
    {"MMD0", "OctaMED (MMD0)", nullptr},
    {"MMD1", "OctaMED (MMD1)", nullptr},
    {"MTM", "Multitracker", nullptr},
    {"MDL", "Digitracker 3", nullptr},
    {"OKT", "Amiga Oktalyzer", nullptr},
    {"PLM", "DisorderTracker 2", nullptr},
    {"PSMv1", "Epic Megagames MASI <old>", nullptr},
    {"PSMv2", "Epic Megagames MASI <new>", nullptr},
    {"PTM", "Polytracker", nullptr},
    {"SMOD", "Future Composer 1.0 - 1.3 (AMIGA)", nullptr},
    {"STM1", "Screamtracker 2", nullptr},
    {"STM2", "Converted by MOD2STM (STM format)", nullptr},
    {"STM3", "Wuzamod (STM format)", nullptr},
    {"AHX", "Abyss Highest Experience", nullptr},
    {"UNI4", "UNI v4 (MikMod)", nullptr},
    {"UNI5", "UNI v5 (MikMod)", nullptr},
    {"ULT", {}, ultName},
    {"XM", {}, xmName},
    {"S3M", {}, s3mName},
};

} // namespace

const std::span<const ModuleSignature> ModuleSignatureTable(kSignatures);

std::optional<std::string_view> matchModuleSignature(const ModuleHeader& header) {
    for (const ModuleSignature& row : ModuleSignatureTable) {
        // The row's byte count from its offset is read as text and compared exactly, so case
        // matters.
        const auto* at = reinterpret_cast<const char*>(header.data() + row.offset);
        if (std::string_view(at, row.bytes.size()) != row.bytes) continue;
        // The extra test sees the whole header, not just the matched bytes.
        if (row.furtherTest != nullptr && !row.furtherTest(header)) continue;
        return row.id;
    }
    return std::nullopt;
}

bool isModFamily(std::string_view id) {
    return std::find(std::begin(kModFamily), std::end(kModFamily), id) != std::end(kModFamily);
}

// An id found in no row gets the default place, whose kind is None.
TrackNamePlace ModuleTrackNameTable(std::string_view id) {
    for (const TrackNameRow& row : kTrackNames)
        for (std::string_view rowId : row.ids)
            if (!rowId.empty() && rowId == id) return row.place;
    return {};
}

std::optional<std::string> ModuleTypeNameTable(std::string_view id, const ModuleHeader& header) {
    for (const TypeNameRow& row : kTypeNames)
        if (row.id == id) return row.build != nullptr ? row.build(header) : std::string(row.name);
    return std::nullopt;
}

uint16_t headerWord(const ModuleHeader& header, size_t offset) {
    // Low byte first: bytes 0x20, 0x13 give 0x1320. offset + 1 must be below 2048.
    return static_cast<uint16_t>(header[offset] | (header[offset + 1] << 8));
}

int8_t headerByte(const ModuleHeader& header, size_t offset) {
    // Cast to signed, so 0xFF reads as -1 and any byte from 0x80 up is negative.
    return static_cast<int8_t>(header[offset]);
}

std::string removeTrailingBlanks(std::string text) {
    const size_t end = text.find_last_not_of(' ');
    // Only spaces are trimmed; tabs and NULs stay. A text made entirely of spaces, or an empty
    // one, comes back empty.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string replacePlaceholderIgnoringCase(std::string text, std::string_view placeholder,
                                           std::string_view value) {
    auto same = [](char a, char b) {
        // Passing bytes as unsigned char keeps tolower defined for bytes above 0x7F.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    const auto at = std::search(text.begin(), text.end(), placeholder.begin(), placeholder.end(), same);
    // Only the first match is replaced. With no match the text comes back unchanged.
    if (at != text.end()) text.replace(at, at + static_cast<std::ptrdiff_t>(placeholder.size()), value);
    return text;
}

} // namespace tarnolux
