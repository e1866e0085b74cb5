/*
 * Reads the defaults from their property-list file when constructed and stores them with
 * synchronize(), which writes a temporary file beside the target, flushes it to disk and renames
 * it over the old one. The dictionary's revision() is compared with savedRevision, so a dictionary
 * unchanged since the last read or write is not written again. A file that cannot be parsed is
 * copied aside once. When no copy could be kept, the damaged flag makes the first successful save
 * move the unreadable file aside before replacing it.
 */
#include "UserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mac {

namespace {

// Loops until every byte is out, because write may take only part of the data. It retries when a
// signal interrupts the call, and it treats a zero-byte write as a failure so that it cannot spin
// forever.
bool writeAll(int descriptor, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(descriptor, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

} // namespace

std::string configFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty value fails the first-character test, so it falls back the same way as an unset
    // one. With HOME unset as well, the result is "/.config".
    if (config != nullptr && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

UserDefaults::UserDefaults(std::string path) : file(std::move(path)) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return;
    if (auto stored = PropertyList::dictionaryWithContentsOfFile(file)) {
        PropertyList::operator=(std::move(*stored));
        savedRevision = revision();
        return;
    }
    damaged = foundDamaged = true;
    // Tries ".damaged", then ".damaged.2" up to ".damaged.99", and copies to the first free name.
    // If that copy fails, damaged stays true and the loop stops.
    for (int number = 1; number < 100; ++number) {
        std::string copy = file + ".damaged";
        if (number > 1) copy += '.' + std::to_string(number);
        if (std::filesystem::exists(copy, error)) continue;
        if (std::filesystem::copy_file(file, copy, error) && !error) {
            keptCopy = copy;
            damaged = false; // the copy is safe; the next save may replace the file
        }
        break;
    }
}

std::string UserDefaults::standardPath() {
    return configFolder() + "/tarnolux/tarnolux.plist";
}

bool UserDefaults::synchronize() {
    // Held writes also skip afterSave.
    if (held) return true;
    // Nothing changed since the file was read or last written: with a large library a write
    // takes seconds, and the end of a session must not wait for one that changes nothing.
    if (revision() == savedRevision) {
        if (afterSave) afterSave();
        return true;
    }
    const std::string xml = xmlData();
    // An empty serialisation is taken as failure, so the old file is never replaced by nothing.
    if (xml.empty()) return false;
    const std::filesystem::path target(file);
    std::error_code error;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);

    // The temporary file lies in the target's own folder so the rename stays on one file system
    // and replaces the file in one step.
    std::string temporary = file + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    // fsync makes the new contents durable before they replace the old file. Without it, a crash
    // after the rename could leave an empty file.
    const bool written = writeAll(descriptor, xml) && ::fsync(descriptor) == 0;
    if (::close(descriptor) != 0 || !written) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (beforeReplace) beforeReplace();
    if (damaged) {
        std::filesystem::rename(target, file + ".damaged", error);
        if (!error) damaged = false;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    savedRevision = revision();
    if (afterSave) afterSave();
    return true;
}

} // namespace mac
