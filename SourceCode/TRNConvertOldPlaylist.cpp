#include "TRNConvertOldPlaylist.h"

#include "FileMove.h"
#include "Localizable.h"
#include "StoredPlaylists.h"
#include "UserDefaults.h"
#include "VersionCompare.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnolux {

namespace {

// The first version whose records hold all three fields.
constexpr const char* kFirstCurrentVersion = "0.4.2";

// The copy is made readable and writable by the user alone from its first byte on, as the
// settings file itself is written: it holds the same library and addresses.
bool copyPrivately(const std::string& file, const std::string& copy, std::string& reason) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        reason = std::strerror(errno);
        ::close(in);
        return false;
    }
    // A copy left by an interrupted start may have been made with other permissions.
    bool copied = ::fchmod(out, 0600) == 0;
    if (!copied) reason = std::strerror(errno);
    copied = copied && copyFileData(in, out, reason);
    ::close(in);
    if (::close(out) != 0 && copied) {
        reason = std::strerror(errno);
        copied = false;
    }
    return copied;
}

// Copies the file aside under a temporary name first, so that a half-written copy never passes
// for a backup.
bool backUp(const std::string& file, const std::string& backup) {
    std::error_code error;
    if (std::filesystem::is_regular_file(backup, error)) return true;
    const std::string partial = backup + ".partial";
    std::string reason;
    bool kept = false;
    if (copyPrivately(file, partial, reason)) {
        const FileMoveResult result = moveFileNoReplace(partial, backup, reason);
        kept = result == FileMoveResult::Moved;
        // Another start may have made it meanwhile; anything else of that name is no backup.
        if (result == FileMoveResult::DestinationExists)
            kept = std::filesystem::is_regular_file(backup, error);
    }
    std::filesystem::remove(partial, error);
    if (!kept && reason.empty()) reason = "something else has that name";
    if (!kept) std::cerr << "Could not back up " << file << " to " << backup << ": " << reason << "\n";
    return kept;
}

} // namespace

bool TRNConvertOldPlaylist::test(const mac::PropertyList& defaults) {
    const std::optional<std::string> version = defaults.stringForKey("PlayerVersion");
    return version && compareVersions(*version, kFirstCurrentVersion) < 0 && defaults.contains("id");
}

std::string TRNConvertOldPlaylist::backupPath(const mac::UserDefaults& defaults) {
    return defaults.path() + "." + bundleVersion() + ".old";
}

bool TRNConvertOldPlaylist::convert(mac::UserDefaults& defaults, const std::function<void()>& progress,
                                    const Read& read) {
    if (!backUp(defaults.path(), backupPath(defaults))) return false;
    const auto measure = [&read](const std::string& path) -> std::optional<ModuleReading> {
        if (read) return read(path);
        return readModuleFile(path, true);
    };
    const auto rewrite = [&](const std::string& name, std::vector<TrackRecord>& records) {
        std::cerr << "Start Converting Playlist    : " << name << "\n";
        for (TrackRecord& r : records) {
            const std::string path = r.tbcol3 + "/" + r.tbcol1;
            // A file the libraries cannot read keeps its record, as a missing file does.
            const ModuleReading reading = measure(path).value_or(ModuleReading{});
            r.tbcol_tracker = reading.typeName;
            std::error_code error;
            const auto size = std::filesystem::file_size(path, error);
            r.tbcol_size = error ? 0 : int64_t(size);
            r.tbcol_length = reading.length;
            if (progress) progress();
        }
    };
    const auto done = [](const std::string& name) {
        std::cerr << "Finished Converting Playlist : " << name << "\n";
    };
    rewriteStoredPlaylists(defaults, rewrite, done);
    return true;
}

} // namespace tarnolux
