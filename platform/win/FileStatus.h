// File status and time texts, as the plug-ins read them for their own library file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct FileStatus {
    std::time_t ModifiedTime = 0; // seconds since the epoch
    uint64_t Size = 0;
};

// False (status unchanged) when the file cannot be examined.
bool GetFileStatus(const std::string& path, FileStatus& status);

// The time in the local time zone formatted with strftime's conversions ("%d.%m.%Y %H:%M").
std::string FormatLocalTime(std::time_t time, const char* format);
