#include "TRNConvertOldPlaylist.h"

#include "FileMove.h"
#include "Localizable.h"
#include "StoredPlaylists.h"
#include "UserDefaults.h"
#include "VersionCompare.h"

#include <filesystem>
#include <iostream>

namespace tarnolux {

namespace {

// The first version whose records hold all three fields.
constexpr const char* kFirstCurrentVersion = "0.4.2";

// Copies the file aside under a temporary name first, so that a half-written copy never passes
// for a backup.
bool backUp(const std::string& file, const std::string& backup) {
    std::error_code error;
    if (std::filesystem::is_regular_file(backup, error)) return true;
    const std::string partial = backup + ".partial";
    std::filesystem::copy_file(file, partial, std::filesystem::copy_options::overwrite_existing, error);
    std::string reason = error.message();
    bool kept = false;
    if (!error) {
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
