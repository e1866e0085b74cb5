// The names of a TFMX pair: which sample file belongs to a song file and the other way round.
// Kept apart from the pair's loading so that the player can tell a pair's files without the
// emulated machine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tfmx {

// "TFMX" in any case at the start of bytes.
bool HasTag(std::span<const uint8_t> bytes);

// The names a song file's sample file is looked for under, in order; none when the song file's
// name has no '.'.
std::vector<std::string> SampleFileNames(const std::string& songPath);

// The sample file that belongs to a song file, by the names tried in order; nothing when the
// name has no '.' or none of them is a file beside it. A name is matched exactly first, then
// without regard to case.
std::optional<std::string> FindSampleFile(const std::string& songPath);

// The song file a sample file belongs to: the file beside it whose own sample file it is.
std::optional<std::string> FindSongFile(const std::string& samplePath);

} // namespace tfmx
