/*
 * Keeps the rows of the icon-set table: each record holds a preview scaled to fit 64 by 64 and a
 * filename. That filename is the built-in name for built-in sets and the path in the dock-icons
 * folder for the user's files. A dropped file is copied into that folder, checked as a readable
 * image, then added through addDockImageWithName, which refuses any filename already listed.
 * removeSet treats the rows before the count of built-in names as built-in, and it deletes a row's
 * file only when the file sits directly in the dock-icons folder.
 */
#include "DockIconSets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarnolux {

namespace fs = std::filesystem;

namespace {

constexpr int RowImageSize = 64;

bool insideFolder(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    // Both paths are made weakly canonical, so links and ".." parts do not defeat the comparison.
    // Only a file whose parent is the folder itself matches; a file in a subfolder does not.
    const fs::path a = fs::weakly_canonical(file, error).parent_path();
    const fs::path b = fs::weakly_canonical(folder, error);
    return !error && a == b;
}

} // namespace

void DockIconSets::addBuiltIns() {
    for (const std::string& name : TRNDockController::builtInNames()) addDockImageWithName(name);
}

bool DockIconSets::addDockImageWithName(const std::string& name) {
    std::string filename = name;
    QImage image = builtInDockImage(name);
    if (image.isNull()) {
        // Only the last part of the name is used, so the lookup always happens in the dock-icons
        // folder, whatever directories the name carries.
        const std::string leaf = fs::path(name).filename().string();
        if (leaf.empty()) return false;
        filename = (fs::path(TRNDockController::dockIconsFolder()) / leaf).string();
        image = TRNDockController::imageNamed(filename);
        if (image.isNull()) return false;
    }
    // The check compares filenames, so adding the same built-in name or the same copied file again
    // returns false and leaves the list unchanged.
    if (std::any_of(recordDockIcons.begin(), recordDockIcons.end(),
                    [&](const DockIconRecord& r) { return r.filename == filename; }))
        return false;
    recordDockIcons.push_back(
        {image.scaled(RowImageSize, RowImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation), filename});
    return true;
}

bool DockIconSets::acceptDockIconDrag(const std::vector<std::string>& paths) {
    if (paths.empty() || !TRNDockController::isIconFileName(paths.front())) return false;
    const fs::path source(paths.front());
    const fs::path folder(TRNDockController::dockIconsFolder());
    const fs::path copy = folder / source.filename();
    std::error_code error;
    fs::create_directories(folder, error);
    bool copied = false;
    // A file of that name already in the folder is used as it is, not overwritten. copied records
    // whether this call made the copy, so that only such a copy is removed on failure.
    if (!fs::exists(copy, error)) {
        if (!fs::is_regular_file(source, error) || !fs::copy_file(source, copy, error)) return false;
        copied = true;
    }
    if (TRNDockController::imageNamed(copy.string()).isNull()) {
        // Not an image we can read: keep no copy of it.
        if (copied) fs::remove(copy, error);
        return false;
    }
    return addDockImageWithName(source.filename().string());
}

bool DockIconSets::removeSet(int row) {
    const int builtIns = int(TRNDockController::builtInNames().size());
    // Rows below the count of built-in names are refused along with rows past the end.
    if (row < builtIns || row >= int(recordDockIcons.size())) return false;
    const fs::path file(recordDockIcons[size_t(row)].filename);
    std::error_code error;
    if (insideFolder(file, TRNDockController::dockIconsFolder())) fs::remove(file, error);
    recordDockIcons.erase(recordDockIcons.begin() + row);
    return true;
}

} // namespace tarnolux
