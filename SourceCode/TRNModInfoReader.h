#pragma once

// Tells what a module file is and what it holds without playing it: format, track name, tracker
// name, information address, song length; and writes a module out as a WAV file.
//
// Length and WAV writing use a private BASSMOD instance shared by every reader of the process,
// apart from the one that plays music. It is created with the first reader and freed with the
// last; each load-use-free sequence on it runs alone.

#include "ModuleTables.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnolux {

class TRNModInfoReader {
  public:
    TRNModInfoReader();  // creates the private instance when the process has none
    ~TRNModInfoReader(); // the last reader frees it
    TRNModInfoReader(const TRNModInfoReader&) = delete;
    TRNModInfoReader& operator=(const TRNModInfoReader&) = delete;

    bool bassmodavailable() const { return available; }

    // Header test, then the TFMX pair test; nothing for an unreadable or unknown file.
    std::optional<ModuleTypeId> identifyModTypeAtPath(const std::string& path) const;
    // Runs ModuleSignatureTable over a zero-filled 2048-byte header buffer.
    static std::optional<ModuleTypeId> _identifyModType(const ModuleHeader& header);
    // "TFMX" when the path, or the song file its sample-file name leads to, starts with a TFMX tag.
    static std::optional<ModuleTypeId> _identifyTFMXModuleAtPath(const std::string& path);

    // UTF-8 texts; empty when there is none.
    std::string loadModTrackNameFromFile(const std::string& path) const;
    std::string loadModTypFromFile(const std::string& path) const;
    std::string getInfoURLForFile(const std::string& path) const;

    // Song length in bytes of 44100 Hz 16-bit stereo output (176400 per second); 0 on failure.
    int64_t getSongLengthFromFile(const std::string& path) const;
    // Writes the module as a 44100 Hz 16-bit stereo WAV file; the song length in whole seconds,
    // at least 1 for a song that sounds shorter; 0 on failure, with the reason in
    // lastConvertFailure.
    int64_t convertFile(const std::string& path, const std::string& writeToPath) const;
    const std::string& lastConvertFailure() const { return convertFailure; }

  private:
    bool available = false;
    mutable std::string convertFailure;
};

} // namespace tarnolux
