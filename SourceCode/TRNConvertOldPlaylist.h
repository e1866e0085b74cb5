#pragma once

// Brings the stored playlists of versions before 0.4.2 up to date: their records lack the module
// type, size and length, or hold lengths in an older unit.

#include "ModuleReading.h"

#include <functional>
#include <optional>
#include <string>

namespace mac {
class PropertyList;
class UserDefaults;
} // namespace mac

namespace tarnolux {

class TRNConvertOldPlaylist {
  public:
    // Whether the defaults were last written by a version older than 0.4.2 (versions compared by
    // their numbers) and were saved at least once.
    static bool test(const mac::PropertyList& defaults);
    // Backs up the defaults file, then fills in type name, size and length of every record of
    // every stored playlist. progress runs after each record. read measures a file (sub-songs
    // scanned), nothing when it could not; without it the file is read in this process. False,
    // with nothing changed, when no backup could be made; a backup of that name from an earlier
    // start is kept as it is.
    using Read = std::function<std::optional<ModuleReading>(const std::string& path)>;
    static bool convert(mac::UserDefaults& defaults, const std::function<void()>& progress = {},
                        const Read& read = {});
    // The defaults file's path + "." + the program's version + ".old".
    static std::string backupPath(const mac::UserDefaults& defaults);
};

} // namespace tarnolux
