#include "platform/files/ReplaceFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteFileAll(int descriptor, const void* data, size_t count, size_t& written) {
    written = 0;
    while (written < count) {
        const ssize_t done =
            ::write(descriptor, static_cast<const uint8_t*>(data) + written, count - written);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        written += size_t(done);
    }
    return true;
}

namespace {

bool WriteAll(int descriptor, std::span<const uint8_t> bytes) {
    size_t written = 0;
    return WriteFileAll(descriptor, bytes.data(), bytes.size(), written);
}

// The file a path names, through a symbolic link.
std::string LinkTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The error of the step that failed; never 0, so that no failure passes for success.
int Failed() {
    return errno != 0 ? errno : EIO;
}

// Writes the complete new contents over the open file itself: the way to keep what a new file
// cannot (its other names, an owner or group this user cannot give) or where no new file can be
// made. Only a failure of the disk itself can leave it half written.
int WriteInPlace(int descriptor, std::span<const uint8_t> bytes) {
    if (::lseek(descriptor, 0, SEEK_SET) != 0 || !WriteAll(descriptor, bytes) ||
        ::ftruncate(descriptor, off_t(bytes.size())) != 0 || ::fsync(descriptor) != 0)
        return Failed();
    return 0;
}

// Writes the new contents to a new file beside target, with the old one's mode, owner and
// group, and renames it over target. -1: no such file can be made here (a folder the user may
// not write to, or an owner that cannot be kept); the caller then writes in place.
int WriteAndRename(const std::string& target, const struct stat* old, std::span<const uint8_t> bytes) {
    std::string temporary = target + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return old != nullptr && (errno == EACCES || errno == EPERM) ? -1 : Failed();
    int failure = 0;
    if (old != nullptr && ::fchown(descriptor, old->st_uid, old->st_gid) != 0) failure = -1;
    const mode_t mode = old != nullptr ? old->st_mode & 07777 : 0644;
    if (failure == 0 &&
        (::fchmod(descriptor, mode) != 0 || !WriteAll(descriptor, bytes) || ::fsync(descriptor) != 0))
        failure = Failed();
    if (::close(descriptor) != 0 && failure == 0) failure = Failed();
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = Failed();
    if (failure != 0) ::unlink(temporary.c_str());
    return failure;
}

} // namespace

bool ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    const std::string target = LinkTarget(path);
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        error = "it is not a file";
        return false;
    }
    // The old file is opened for writing first: one the user may not write stays as it is.
    const int old = exists ? ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    if (exists && (old < 0 || ::fstat(old, &status) != 0 || !S_ISREG(status.st_mode))) {
        error = old < 0 ? std::strerror(Failed()) : "it is not a file";
        if (old >= 0) ::close(old);
        return false;
    }
    int failure = 0;
    if (old >= 0 && status.st_nlink > 1)
        failure = WriteInPlace(old, bytes);
    else if ((failure = WriteAndRename(target, old >= 0 ? &status : nullptr, bytes)) < 0)
        failure = WriteInPlace(old, bytes);
    if (old >= 0) ::close(old);
    if (failure != 0) error = std::strerror(failure);
    return failure == 0;
}
