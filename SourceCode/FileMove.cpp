#include "FileMove.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnolux {

namespace {

namespace fs = std::filesystem;

// Copies into a destination that must not exist yet (created exclusively), then deletes the source.
FileMoveResult copyThenDelete(const std::string& source, const std::string& destination, std::string& error) {
    std::error_code code;
    if (!fs::is_regular_file(source, code)) {
        error = "not a regular file";
        return FileMoveResult::Failed;
    }
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        if (errno == EEXIST) return FileMoveResult::DestinationExists;
        error = std::strerror(errno);
        return FileMoveResult::Failed;
    }
    ::close(out);
    const auto time = fs::last_write_time(source, code);
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, code);
    if (!code) {
        const auto permissions = fs::status(source, code).permissions();
        if (!code) fs::permissions(destination, permissions, code);
        if (!code) fs::last_write_time(destination, time, code);
    }
    if (code) {
        error = code.message();
        fs::remove(destination, code);
        return FileMoveResult::Failed;
    }
    if (!fs::remove(source, code) || code) {
        // The copy is complete; keeping both is better than losing either.
        error = "copied, but the original could not be deleted: " + code.message();
        return FileMoveResult::Moved;
    }
    return FileMoveResult::Moved;
}

} // namespace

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
        if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) return FileMoveResult::SameFile;
        return FileMoveResult::DestinationExists;
    }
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
    if (errno == EXDEV || errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)
        return copyThenDelete(source, destination, error);
    error = std::strerror(errno);
    return FileMoveResult::Failed;
}

} // namespace tarnolux
