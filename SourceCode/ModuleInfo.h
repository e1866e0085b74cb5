#pragma once

// Identification and names as both module information readers give them: the player's and the
// importer's own build. What tells the two apart is kept in a ReaderRules value.

#include "ModuleTables.h"

#include <optional>
#include <string>

namespace tarnolux {

struct ReaderRules {
    bool samToTfx;          // the TFMX pair test also leads "sam" to "tfx" when no "smpl" was found
    bool importerSpellings; // four display names in the importer's spelling
    bool tagAsTypeName;     // a TFMX song's type name is its tag, else "TFMX Song"
};
inline constexpr ReaderRules PlayerRules{true, false, false};
inline constexpr ReaderRules ImporterRules{false, true, true};

// Runs ModuleSignatureTable over a zero-filled 2048-byte header buffer.
std::optional<ModuleTypeId> identifyModuleHeader(const ModuleHeader& header);

// The song file's tag as the file spells it, trailing blanks removed, when the path or the song
// file its sample-file name leads to starts with a TFMX tag.
std::optional<std::string> tfmxPairTag(const std::string& path, const ReaderRules& rules);

// The text without control characters (below 0x20 but the tab, and 0x7F): names from module headers hold
// stray ones (the end-of-text mark 0x1A after a full S3M title, leftovers of trackers), which
// are no characters of the name and are not allowed in an XML property list.
std::string printableText(const std::string& text);

// UTF-8 texts, printable characters only; empty when there is none.
std::string moduleTrackName(const std::string& path);
std::string moduleTypeName(const std::string& path, const ReaderRules& rules);

} // namespace tarnolux
