#include "platform/files/ReplaceFile.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

bool WriteAllAt(int descriptor, std::span<const uint8_t> bytes, off_t offset) {
    return ::lseek(descriptor, offset, SEEK_SET) == offset && WriteAll(descriptor, bytes);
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

// Whether the open file holds exactly bytes.
bool Holds(int descriptor, off_t size, std::span<const uint8_t> bytes) {
    if (size != off_t(bytes.size())) return false;
    std::vector<uint8_t> held(bytes.size());
    return ReadFileAt(descriptor, held.data(), held.size(), 0) == held.size() &&
           std::equal(held.begin(), held.end(), bytes.begin());
}

// Gives back what a reservation took beyond the end of a file of size bytes.
void ReleaseBeyond(int descriptor, off_t size, off_t reserved) {
    if (reserved > size)
        ::fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size, reserved - size);
}

// Makes sure that the file system holds room for all of bytes in the file (of oldSize bytes)
// before a byte of it is overwritten; on failure the file is as it was. A file system that
// reserves nothing gets the part beyond the old end first (tailWritten): once that is written,
// the rest overwrites blocks the file already has.
int Reserve(int descriptor, off_t oldSize, std::span<const uint8_t> bytes, bool& tailWritten) {
    tailWritten = false;
    const off_t length = off_t(bytes.size());
    if (length == 0) return 0;
    int reserved;
    while ((reserved = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, length)) != 0 && errno == EINTR) {
    }
    if (reserved == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        const int failure = Failed();
        ReleaseBeyond(descriptor, oldSize, length);
        return failure;
    }
    if (length <= oldSize) return 0;
    if (WriteAllAt(descriptor, bytes.subspan(size_t(oldSize)), oldSize)) {
        tailWritten = true;
        return 0;
    }
    const int failure = Failed();
    (void)!::ftruncate(descriptor, oldSize);
    return failure;
}

// Writes the complete new contents over the open file itself: the way to keep what a new file
// cannot (its other names, an owner or group this user cannot give) or where no new file can be
// made. Nothing is overwritten before there is room for all of it; where a write fails all the
// same (a disk that fails, a file size limit, a file system that needs new room to overwrite),
// the old contents, when they could be read, are put back.
Replacement WriteInPlace(int descriptor, off_t oldSize, std::span<const uint8_t> bytes,
                         const std::vector<uint8_t>* previous, int& failure) {
    bool tailWritten = false;
    if ((failure = Reserve(descriptor, oldSize, bytes, tailWritten)) != 0) return Replacement::Unchanged;
    const size_t head = tailWritten ? size_t(oldSize) : bytes.size();
    if (WriteAllAt(descriptor, bytes.first(head), 0) && ::ftruncate(descriptor, off_t(bytes.size())) == 0 &&
        ::fsync(descriptor) == 0)
        return Replacement::Done;
    failure = Failed();
    if (previous != nullptr && WriteAllAt(descriptor, *previous, 0) &&
        ::ftruncate(descriptor, off_t(previous->size())) == 0 && ::fsync(descriptor) == 0) {
        ReleaseBeyond(descriptor, off_t(previous->size()), off_t(bytes.size()));
        return Replacement::Unchanged;
    }
    return Replacement::Damaged;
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

// Opens the old file for writing, and for reading where the user may: its old contents are read
// to compare them or put them back. One the user may not write stays as it is.
int OpenOld(const std::string& target, bool& readable) {
    constexpr int Flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int descriptor = ::open(target.c_str(), O_RDWR | Flags);
    readable = descriptor >= 0;
    if (descriptor < 0 && errno == EACCES) descriptor = ::open(target.c_str(), O_WRONLY | Flags);
    return descriptor;
}

} // namespace

Replacement ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                                std::optional<std::span<const uint8_t>> expected) {
    error.clear();
    const std::string target = LinkTarget(path);
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    const int missing = exists ? 0 : errno;
    if (exists && !S_ISREG(status.st_mode)) {
        error = "it is not a file";
        return Replacement::Unchanged;
    }
    if (!exists && expected) {
        // Gone, or where it cannot be looked at (a file in place of its folder, a folder the user
        // may no longer enter).
        error = missing == ENOENT ? "it is no longer there" : std::strerror(missing);
        return missing == ENOENT ? Replacement::Differs : Replacement::Unchanged;
    }
    bool readable = false;
    const int old = exists ? OpenOld(target, readable) : -1;
    if (exists && (old < 0 || ::fstat(old, &status) != 0 || !S_ISREG(status.st_mode))) {
        error = old < 0 ? std::strerror(Failed()) : "it is not a file";
        if (old >= 0) ::close(old);
        return Replacement::Unchanged;
    }
    const auto finish = [&](Replacement result, int failure) {
        if (old >= 0) ::close(old);
        if (result != Replacement::Done && error.empty()) error = std::strerror(failure);
        return result;
    };
    if (expected && (!readable || !Holds(old, status.st_size, *expected))) {
        error = readable ? "it no longer holds what was read" : std::strerror(EACCES);
        return finish(readable ? Replacement::Differs : Replacement::Unchanged, 0);
    }

    int failure = 0;
    if (old < 0 || status.st_nlink <= 1) {
        failure = WriteAndRename(target, old >= 0 ? &status : nullptr, bytes);
        if (failure >= 0) return finish(failure == 0 ? Replacement::Done : Replacement::Unchanged, failure);
    }
    // In place: the old contents are kept to put them back.
    std::vector<uint8_t> previous;
    bool kept = false;
    if (expected) {
        previous.assign(expected->begin(), expected->end());
        kept = true;
    } else if (readable) {
        previous.resize(size_t(status.st_size));
        kept = ReadFileAt(old, previous.data(), previous.size(), 0) == previous.size();
    }
    const Replacement result = WriteInPlace(old, status.st_size, bytes, kept ? &previous : nullptr, failure);
    return finish(result, failure);
}

const char* FileLeftSentence(Replacement replacement) {
    switch (replacement) {
    case Replacement::Damaged:
        return "The file on disk holds part of the new contents: its old contents could not be put back.";
    case Replacement::Differs:
        return "The file on disk was changed by something else and is left as it is.";
    default:
        return "The file on disk is unchanged.";
    }
}
