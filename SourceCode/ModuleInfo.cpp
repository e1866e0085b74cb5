/*
 * Turns a module path into its track name and its type name. Both read the header, identify it by
 * signature, and convert the bytes that the name or type table leads to with the default C string
 * encoding, then drop control characters. A file that no signature matches can still get a type
 * name through the TFMX pair test. ReaderRules switches the renaming, the sam handling and the use
 * of the tag.
 */
#include "ModuleInfo.h"

#include "ModuleFile.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tarnolux {

namespace {

struct Spelling {
    std::string_view player;
    std::string_view importer;
};

constexpr Spelling kImporterSpellings[] = {
    {"ImpulseTracker (compressed)", "ImpulseTracker (Compressed)"},
    {"ImpulseTracker 2.14p4 (commpressed)", "ImpulseTracker 2.14p4 (Commpressed)"},
    {"Module 15 Instruments ( Soundtracker )", "Module 15 Instruments (Soundtracker)"},
    {"Abyss Highest Experience", "AbyssHighest Experience"},
};

// Only exact matches are renamed, and any other name is returned unchanged.
std::string importerSpelling(std::string name) {
    for (const Spelling& spelling : kImporterSpellings)
        if (name == spelling.player) return std::string(spelling.importer);
    return name;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::optional<ModuleTypeId> identifyModuleHeader(const ModuleHeader& header) {
    if (auto id = matchModuleSignature(header)) return ModuleTypeId(*id);
    return std::nullopt;
}

std::optional<std::string> tfmxPairTag(const std::string& path, const ReaderRules& rules) {
    // The given path itself must be a readable regular file, even when the tag comes from the song
    // file it leads to.
    if (!isReadableFile(path)) return std::nullopt;
    // A sample file leads to its song file; a song file is used as it is.
    std::string song = path;
    // For example, "Tune.SMPL" becomes "Tune.mdat". "x.sam" becomes "x.tfx" only with samToTfx set
    // and no smpl found.
    if (!replaceAllIgnoringCase(song, "smpl", "mdat") && rules.samToTfx)
        replaceAllIgnoringCase(song, "sam", "tfx");
    File file(song);
    if (!file) return std::nullopt;
    char bytes[9];
    // A file shorter than 9 bytes is rejected. The tag may end early at a NUL or trailing blanks,
    // and it is compared in upper case but returned as the file spells it.
    if (file.readAt(bytes, sizeof bytes, 0) != sizeof bytes) return std::nullopt;
    const std::string tag = removeTrailingBlanks(untilNul(bytes, sizeof bytes));
    const std::string key = upper(tag);
    for (std::string_view known : {"TFM", "TFMX-SONG", "TFMX_SONG", "TFMXSONG", "TFMX"})
        if (key == known) return tag;
    return std::nullopt;
}

std::string printableText(const std::string& text) {
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text)
        if ((static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) || c == '\t') printable += c;
    return printable;
}

std::string moduleTrackName(const std::string& path) {
    File file(path);
    if (!file) return {};
    const ModuleHeader header = readHeader(file);
    // TFMX songs have no track name, so the pair test is not needed here.
    const auto id = identifyModuleHeader(header);
    if (!id) return {};
    const std::string bytes = readTrackNameBytes(file, header, ModuleTrackNameTable(*id));
    return removeTrailingBlanks(printableText(mac::stringWithDefaultCStringEncoding(bytes)));
}

std::string moduleTypeName(const std::string& path, const ReaderRules& rules) {
    ModuleHeader header;
    {
        File file(path);
        if (!file) return {};
        header = readHeader(file);
    }
    if (const auto id = identifyModuleHeader(header))
        if (auto name = ModuleTypeNameTable(*id, header))
            return printableText(mac::stringWithDefaultCStringEncoding(
                rules.importerSpellings ? importerSpelling(*name) : *name));
    const auto tag = tfmxPairTag(path, rules);
    if (!tag) return {};
    return rules.tagAsTypeName ? printableText(mac::stringWithDefaultCStringEncoding(*tag)) : "TFMX Song";
}

} // namespace tarnolux
