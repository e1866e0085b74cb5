#pragma once

// The importer's own module information reader: identification and names only, by the
// importer's rules (its spellings and its own TFMX pair test). No playback library, no length,
// no WAV writing, no information address.

#include "ModuleTables.h"

#include <optional>
#include <string>

namespace tarnolux::spotlight {

class TRNModInfoReader {
  public:
    TRNModInfoReader() = default;

    // Runs ModuleSignatureTable over a zero-filled 2048-byte header buffer.
    static std::optional<ModuleTypeId> identifyModType(const ModuleHeader& header);
    // The header test only (no TFMX pair test); the empty text when the file cannot be opened,
    // nothing when no row matches.
    std::optional<ModuleTypeId> identifyModTypeAtPath(const std::string& path) const;
    // The song file's tag, as the file spells it, when the path or the song file its sample-file
    // name leads to starts with a TFMX tag.
    static std::optional<std::string> identifyTFMXModuleAtPath(const std::string& path);

    // UTF-8 texts; empty when there is none.
    std::string loadModTrackNameFromFile(const std::string& path) const;
    std::string loadModTypFromFile(const std::string& path) const;
};

} // namespace tarnolux::spotlight
