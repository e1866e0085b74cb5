// Reading back the zip files the program writes, for the export tests.
#pragma once

#include <gtest/gtest.h>
#include <unzip.h>

#include <map>
#include <string>

namespace testsupport {

// Name and bytes of every entry of a zip file, read back with minizip; each entry's CRC is checked.
inline std::map<std::string, std::string> zipEntries(const std::string& path) {
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) return entries;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[1024] = {};
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string bytes(size_t(info.uncompressed_size), '\0');
        unzOpenCurrentFile(zip);
        const int read = unzReadCurrentFile(zip, bytes.data(), unsigned(bytes.size()));
        EXPECT_EQ(read, int(bytes.size()));
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK); // checks the CRC
        entries[name] = bytes;
    }
    unzClose(zip);
    return entries;
}

} // namespace testsupport
