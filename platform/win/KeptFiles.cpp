/*
 * Keeps one locked, process-wide list of unsaved-file sentences, and chooses where a kept file is
 * read and written, falling back to UserConfigFolder when the folder beside is not writable.
 */
#include "platform/win/KeptFiles.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

struct UnsavedFiles {
    std::mutex Lock;
    std::vector<std::string> Sentences;
};

// A function-local static, so one list serves the whole process from its first use.
UnsavedFiles& Unsaved() {
    static UnsavedFiles unsaved;
    return unsaved;
}

} // namespace

void ReportUnsavedFile(std::string sentence) {
    UnsavedFiles& unsaved = Unsaved();
    const std::lock_guard lock(unsaved.Lock);
    unsaved.Sentences.push_back(std::move(sentence));
}

std::vector<std::string> TakeUnsavedFiles() {
    UnsavedFiles& unsaved = Unsaved();
    const std::lock_guard lock(unsaved.Lock);
    // exchange hands over the sentences and empties the list in one step under the lock, so no
    // report is taken twice.
    return std::exchange(unsaved.Sentences, {});
}

bool FolderWritable(const std::string& folder) {
    return !folder.empty() && access(folder.c_str(), W_OK) == 0;
}

std::string UserConfigFolder() {
    std::filesystem::path folder;
    // A relative XDG_CONFIG_HOME is ignored; with neither variable set, /tmp is used.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        folder = std::filesystem::path(home) / ".config";
    else
        folder = "/tmp";
    return (folder / "tiv").string() + "/";
}

KeptFilePaths KeptFile(const std::string& beside, const std::string& userRelative, bool writable) {
    if (writable) return {beside, beside};
    const std::filesystem::path written = UserConfigFolder() + userRelative;
    std::error_code error;
    std::filesystem::create_directories(written.parent_path(), error);
    // The user copy is also read when no beside path is given, when the user copy already exists,
    // or when nothing exists beside; exists counts an error as false.
    if (beside.empty() || std::filesystem::exists(written, error) || !std::filesystem::exists(beside, error))
        return {written.string(), written.string()};
    return {beside, written.string()};
}
