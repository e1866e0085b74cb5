/*
 * Reads a file's modification time and size through stat, and formats a time in the local zone
 * with localtime_r and strftime.
 */
#include "platform/win/FileStatus.h"

#include <sys/stat.h>

bool GetFileStatus(const std::string& path, FileStatus& status) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    status.ModifiedTime = info.st_mtime;
    status.Size = static_cast<uint64_t>(info.st_size);
    return true;
}

std::string FormatLocalTime(std::time_t time, const char* format) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return {};
    char text[128];
    // strftime returns 0 when the text would not fit in 128 bytes, so the result is then empty.
    size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}
