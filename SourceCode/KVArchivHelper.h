#pragma once

// Packed modules: zip archives (also as "mdz"), lha archives and Unreal packages ("umx") are
// unpacked into a fresh folder of their own below the cache's temporary folder, so that the back
// ends and the information reader see plain files; zip files are written for the exports.
//
// An unpack result starts with an empty text, followed by the full paths of the unpacked files;
// nothing (no result at all) for an extension that is not handled and for a package without a
// module. Entries that would land outside their folder are refused; an archive that unpacks to
// more than MaxUnpackedBytes or MaxEntries files gives an empty result (its folder is removed).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

using UnpackResult = std::optional<std::vector<std::string>>;

class KVArchivHelper {
  public:
    static constexpr uint64_t MaxUnpackedBytes = uint64_t(256) << 20;
    static constexpr size_t MaxEntries = 4096;

    // By the path's extension in lower case: "zip" and "mdz", "lha", "umx". While an external
    // unpacker runs, whileWaiting is called every few milliseconds (the interface keeps
    // responding there); when it answers false the unpacker is stopped and nothing is unpacked.
    static UnpackResult entpacke(const std::string& path, const std::function<bool()>& whileWaiting = {});
    static UnpackResult entpacke_mdz(const std::string& path);
    // Runs the system's lha tool.
    static UnpackResult entpacke_lha(const std::string& path, const std::function<bool()>& whileWaiting = {});
    // The first module found in the package's first 65535 bytes, copied out to the package's end.
    static UnpackResult entpacke_umx(const std::string& path);

    // Writes a zip of the files that exist (each entry named by the file's name alone, deflated
    // at level 9, dated by the file's modification time). False when the zip cannot be created or
    // an entry or the close failed; each failure is logged. withOutput is not used. playSound is
    // called with "Hero" when the zip was closed.
    static bool createZip(const std::string& zipPath, const std::vector<std::string>& files,
                          bool withOutput = false,
                          const std::function<void(const std::string&)>& playSound = {});

    // Whether path is a regular file, which alone is opened: a named pipe would wait for a writer
    // for ever. Anything else is logged.
    static bool isUnpackable(const std::string& path);

    // A new, empty folder below the temporary folder, named after the archive; nothing when it
    // cannot be made.
    static std::optional<std::string> freshFolder(const std::string& archivePath);
};

} // namespace tarnolux
