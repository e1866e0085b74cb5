/*
 * Moves a file without overwriting. moveFileNoReplace first compares both paths with lstat, then
 * tries a no-replace rename, then a hard link where that rename is unsupported. On cross-device or
 * refused links it falls back to copyThenDelete. copyThenDelete creates the destination
 * exclusively, streams the data with copyFileData and carries the mode and times over. It deletes
 * the source only after the copy has closed cleanly.
 */
#include "FileMove.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace tarnolux {

namespace {

namespace fs = std::filesystem;

// Copies into a destination that must not exist yet (created exclusively), then deletes the source.
FileMoveResult copyThenDelete(const std::string& source, const std::string& destination, std::string& error) {
    std::error_code code;
    // Checked before opening, so a directory or device is refused instead of being streamed.
    if (!fs::is_regular_file(source, code)) {
        error = "not a regular file";
        return FileMoveResult::Failed;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return FileMoveResult::Failed;
    }
    // O_EXCL refuses a file that appeared after the caller's lstat check; the 0644 is replaced by
    // the source's mode once the data is copied.
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int reason = errno;
        ::close(in);
        if (reason == EEXIST) return FileMoveResult::DestinationExists;
        error = std::strerror(reason);
        return FileMoveResult::Failed;
    }
    bool copied = copyFileData(in, out, error);
    struct stat from {};
    if (copied && ::fstat(in, &from) == 0) {
        // Its permissions and modification time go with it; neither is worth failing the move.
        ::fchmod(out, from.st_mode & 07777);
        // Index 0 is the access time, index 1 the modification time.
        const struct timespec times[2] = {from.st_atim, from.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    // A full disk may show only when the written data reaches it.
    if (::close(out) != 0 && copied) {
        error = std::strerror(errno);
        copied = false;
    }
    if (!copied) {
        ::unlink(destination.c_str());
        return FileMoveResult::Failed;
    }
    // A source left behind still yields Moved, with the reason in error.
    if (!fs::remove(source, code) || code) {
        // The copy is complete; keeping both is better than losing either.
        error = "copied, but the original could not be deleted: " + code.message();
        return FileMoveResult::Moved;
    }
    return FileMoveResult::Moved;
}

} // namespace

bool copyFileData(int from, int to, std::string& error) {
    // One 65536-byte buffer is reused for every read.
    std::vector<char> buffer(size_t(1) << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        // Reads and writes interrupted by a signal are simply retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            // A write of zero bytes counts as EIO, so the loop cannot spin without progress.
            if (put <= 0) {
                error = std::strerror(put < 0 ? errno : EIO);
                return false;
            }
            done += put;
        }
    }
}

FileMoveResult moveFileNoReplace(const std::string& source, const std::string& destination,
                                 std::string& error) {
    error.clear();
    struct stat from {};
    if (::lstat(source.c_str(), &from) != 0) {
        error = std::strerror(errno);
        return FileMoveResult::Failed;
    }
    struct stat to {};
    if (::lstat(destination.c_str(), &to) == 0) {
        // lstat compares the links themselves, so two names of one inode, or the same path twice,
        // report SameFile.
        if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) return FileMoveResult::SameFile;
        return FileMoveResult::DestinationExists;
    }
    // The no-replace rename still guards against a destination created after the lstat above.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return FileMoveResult::Moved;
    if (errno == EEXIST) return FileMoveResult::DestinationExists;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (::link(source.c_str(), destination.c_str()) == 0) {
            ::unlink(source.c_str());
            return FileMoveResult::Moved;
        }
        if (errno == EEXIST) return FileMoveResult::DestinationExists;
    }
    // errno comes from the rename, or from the link when that was tried; each of these codes sends
    // the file through a copy.
    if (errno == EXDEV || errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)
        return copyThenDelete(source, destination, error);
    error = std::strerror(errno);
    return FileMoveResult::Failed;
}

} // namespace tarnolux
