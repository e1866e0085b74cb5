/*
 * Refuses non-regular paths before and after opening, reads by offset through interruptions, and
 * lists the regular files in a folder. The constructor checks the path with stat, opens it
 * non-blocking, then checks the open descriptor with fstat; only when both checks pass does it
 * keep the descriptor and size.
 */
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Folders are tested first so they get their own refusal rather than NotRegular; an empty file is
// refused only when the caller asks for that.
FileRefusal Examine(const struct stat& info, EmptyFile empty) {
    if (S_ISDIR(info.st_mode)) return FileRefusal::Folder;
    if (!S_ISREG(info.st_mode)) return FileRefusal::NotRegular;
    if (info.st_size == 0 && empty == EmptyFile::Refused) return FileRefusal::Empty;
    return FileRefusal::None;
}

} // namespace

const char* FileRefusalText(FileRefusal refusal) {
    switch (refusal) {
    case FileRefusal::None:
        return "can be read";
    case FileRefusal::CannotOpen:
        return "cannot be opened";
    case FileRefusal::Folder:
        return "is a folder";
    case FileRefusal::NotRegular:
        return "is not a regular file (a pipe, device or socket)";
    case FileRefusal::Empty:
        return "is empty";
    }
    // Reached only by a value outside the listed cases.
    return "cannot be read";
}

RegularFile::RegularFile(const std::string& path, EmptyFile empty) {
    // Looked at before opening, so that no device is ever opened; looked at again once open, in
    // case the path was replaced meanwhile. Non-blocking, so that even then the open returns.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        Reason = FileRefusal::CannotOpen;
        return;
    }
    if ((Reason = Examine(info, empty)) != FileRefusal::None) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Reason = FileRefusal::CannotOpen;
        return;
    }
    if (::fstat(fd, &info) != 0) {
        Reason = FileRefusal::CannotOpen;
    } else {
        Reason = Examine(info, empty);
    }
    if (Reason != FileRefusal::None) {
        ::close(fd);
        return;
    }
    Descriptor = fd;
    // The size comes from fstat of the opened descriptor, not from the first stat.
    Length = uint64_t(info.st_size);
}

RegularFile::~RegularFile() {
    if (Descriptor >= 0) ::close(Descriptor);
}

size_t ReadFileAt(int descriptor, void* buffer, size_t count, uint64_t offset) {
    size_t done = 0;
    // With descriptor -1 nothing is read and 0 is returned; n == 0 means end of file.
    while (descriptor >= 0 && done < count) {
        const ssize_t n =
            ::pread(descriptor, static_cast<char*>(buffer) + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

int RegularFile::Release() {
    // After this the destructor sees -1 and closes nothing.
    return std::exchange(Descriptor, -1);
}

std::vector<std::string> RegularFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads turn an unreadable folder into an empty list instead of an
    // exception; a broken link counts as not regular.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        std::error_code kind;
        if (entry.is_regular_file(kind)) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
