#include "SpotlightModInfoReader.h"

#include "ModuleFile.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tarnolux::spotlight {

namespace {

// The importer spells four display names its own way.
struct Spelling {
    std::string_view player;
    std::string_view importer;
};

constexpr Spelling kSpellings[] = {
    {"ImpulseTracker (compressed)", "ImpulseTracker (Compressed)"},
    {"ImpulseTracker 2.14p4 (commpressed)", "ImpulseTracker 2.14p4 (Commpressed)"},
    {"Module 15 Instruments ( Soundtracker )", "Module 15 Instruments (Soundtracker)"},
    {"Abyss Highest Experience", "AbyssHighest Experience"},
};

std::string importerSpelling(std::string name) {
    for (const Spelling& spelling : kSpellings)
        if (name == spelling.player) return std::string(spelling.importer);
    return name;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::optional<ModuleTypeId> TRNModInfoReader::identifyModType(const ModuleHeader& header) {
    if (auto id = matchModuleSignature(header)) return ModuleTypeId(*id);
    return std::nullopt;
}

std::optional<ModuleTypeId> TRNModInfoReader::identifyModTypeAtPath(const std::string& path) const {
    File file(path);
    if (!file) return ModuleTypeId();
    return identifyModType(readHeader(file));
}

std::optional<std::string> TRNModInfoReader::identifyTFMXModuleAtPath(const std::string& path) {
    if (!isReadableFile(path)) return std::nullopt;
    std::string song = path;
    replaceAllIgnoringCase(song, "smpl", "mdat");
    File file(song);
    if (!file) return std::nullopt;
    char bytes[9];
    if (file.readAt(bytes, sizeof bytes, 0) != sizeof bytes) return std::nullopt;
    const std::string tag = removeTrailingBlanks(untilNul(bytes, sizeof bytes));
    const std::string key = upper(tag);
    for (std::string_view known : {"TFM", "TFMX-SONG", "TFMX_SONG", "TFMXSONG", "TFMX"})
        if (key == known) return tag;
    return std::nullopt;
}

std::string TRNModInfoReader::loadModTrackNameFromFile(const std::string& path) const {
    File file(path);
    if (!file) return {};
    const ModuleHeader header = readHeader(file);
    const auto id = identifyModType(header);
    if (!id) return {};
    const std::string bytes = readTrackNameBytes(file, header, ModuleTrackNameTable(*id));
    return removeTrailingBlanks(mac::stringWithDefaultCStringEncoding(bytes));
}

std::string TRNModInfoReader::loadModTypFromFile(const std::string& path) const {
    ModuleHeader header;
    {
        File file(path);
        if (!file) return {};
        header = readHeader(file);
    }
    if (const auto id = identifyModType(header))
        if (auto name = ModuleTypeNameTable(*id, header))
            return mac::stringWithDefaultCStringEncoding(importerSpelling(*name));
    return mac::stringWithDefaultCStringEncoding(identifyTFMXModuleAtPath(path).value_or(""));
}

} // namespace tarnolux::spotlight
