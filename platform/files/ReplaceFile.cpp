#include "platform/files/ReplaceFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int descriptor, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        done += size_t(written);
    }
    return true;
}

// The file a path names, through a symbolic link.
std::string LinkTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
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
    std::string temporary = target + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    // The error of the step that failed; never 0, so that no failure passes for success.
    const auto failed = [] { return errno != 0 ? errno : EIO; };
    int failure = descriptor < 0 ? failed() : 0;
    if (descriptor >= 0) {
        const mode_t mode = exists ? status.st_mode & 07777 : 0644;
        if (::fchmod(descriptor, mode) != 0 || !WriteAll(descriptor, bytes) || ::fsync(descriptor) != 0)
            failure = failed();
        if (::close(descriptor) != 0 && failure == 0) failure = failed();
        if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = failed();
        if (failure != 0) ::unlink(temporary.c_str());
    }
    if (failure != 0) error = std::strerror(failure);
    return failure == 0;
}
