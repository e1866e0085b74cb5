// Zip archives: unpacking with minizip's reader, writing with its writer.

#include "KVArchivHelper.h"
#include "Zip64Entry.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace tarnolux {

namespace {

// Size of the copy buffer used both for unpacking and for writing zip entries.
constexpr size_t BlockSize = 16384;

// The entry's place inside the archive's folder: nothing for a folder entry, an absolute name or
// one that climbs out with "..".
std::optional<fs::path> safeRelativePath(const std::string& name) {
    // A trailing '/' marks a folder entry and a leading '/' an absolute name; both give nothing.
    if (name.empty() || name.front() == '/' || name.back() == '/') return std::nullopt;
    fs::path relative;
    size_t begin = 0;
    // The condition `begin <= name.size()` lets the last part after the final '/' be taken; after
    // it, begin passes the size and the loop ends.
    while (begin <= name.size()) {
        const size_t end = std::min(name.find('/', begin), name.size());
        const std::string part = name.substr(begin, end - begin);
        if (part == "..") return std::nullopt;
        // Empty and "." parts are skipped, so "a//./b.mod" gives "a/b.mod", while "." alone leaves
        // relative empty and gives nothing.
        if (!part.empty() && part != ".") relative /= part;
        begin = end + 1;
    }
    if (relative.empty()) return std::nullopt;
    return relative;
}

// Writes the current entry to target; total counts the bytes unpacked so far.
EntryCopy copyEntry(unzFile zip, const std::string& target, uint64_t& total, std::vector<char>& buffer) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return EntryCopy::Failed;
    // O_NOFOLLOW refuses to write through a link at the target, and O_TRUNC makes an entry of a
    // repeated name overwrite the earlier one.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    EntryCopy copy = fd < 0 ? EntryCopy::Failed : EntryCopy::Done;
    while (copy == EntryCopy::Done) {
        const int read = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        // The reader gives 0 at the end of the entry and a negative value on an error.
        if (read == 0) break;
        if (read < 0) {
            copy = EntryCopy::Failed;
        } else if ((total += uint64_t(read)) > KVArchivHelper::MaxUnpackedBytes) {
            copy = EntryCopy::TooLarge;
        } else if (::write(fd, buffer.data(), size_t(read)) != read) {
            copy = EntryCopy::Failed;
        }
    }
    // A wrong checksum shows at the close.
    if (unzCloseCurrentFile(zip) != UNZ_OK && copy == EntryCopy::Done) copy = EntryCopy::Failed;
    if (fd >= 0 && ::close(fd) != 0 && copy == EntryCopy::Done) copy = EntryCopy::Failed;
    // A half-written file is deleted on any failure, so only complete entries stay on disk.
    if (copy != EntryCopy::Done) ::unlink(target.c_str());
    return copy;
}

// Whether a name needs the zip's UTF-8 mark: it holds bytes beyond ASCII and they form UTF-8.
// A name in another encoding is stored unmarked, as it always was.
bool isUtf8BeyondAscii(const std::string& name) {
    bool beyond = false;
    for (size_t i = 0; i < name.size();) {
        const auto byte = uint8_t(name[i]);
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4, and anything else is not UTF-8. "é" is C3 A9, so it has length 2, A9 is a
        // continuation byte, and the result is true; pure ASCII gives false.
        const size_t length = byte < 0x80             ? 1
                              : (byte & 0xE0) == 0xC0 ? 2
                              : (byte & 0xF0) == 0xE0 ? 3
                              : (byte & 0xF8) == 0xF0 ? 4
                                                      : 0;
        if (length == 0 || i + length > name.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((uint8_t(name[i + k]) & 0xC0) != 0x80) return false;
        beyond = beyond || length > 1;
        i += length;
    }
    return beyond;
}

// General-purpose flag bit 11: the entry's name is UTF-8.
constexpr uLong Utf8NameFlag = 1 << 11;

} // namespace

UnpackResult KVArchivHelper::entpacke_mdz(const std::string& path) {
    std::vector<std::string> result{""};
    if (!isUnpackable(path)) return result;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) return result;
    const auto folder = freshFolder(path);
    if (!folder) {
        unzClose(zip);
        return result;
    }
    // The name buffer holds any name the zip's 16-bit length field allows, plus its terminator.
    std::vector<char> buffer(BlockSize), name(65536);
    uint64_t total = 0;
    size_t entries = 0;
    bool tooLarge = false;
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK && !tooLarge; at = unzGoToNextFile(zip)) {
        // Refused entries and folder entries count too, so MaxEntries caps the archive's entries
        // and not just the files written.
        if (++entries > MaxEntries) {
            tooLarge = true;
            break;
        }
        unz_file_info64 info{};
        // An entry whose information cannot be read ends the walk, and the files unpacked so far
        // are kept.
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            break;
        const std::string entry(name.data());
        const auto relative = safeRelativePath(entry);
        // Folder entries are dropped without a message; every other refused name is logged.
        if (!relative) {
            if (!entry.empty() && entry.back() != '/')
                std::cerr << "refused the entry " << entry << " of " << path << ": it leaves its folder\n";
            continue;
        }
        // A 32-bit size of 0xFFFFFFFF means the real sizes are zip64 values, which go through the
        // central record read at the current entry's offset.
        const bool zip64 = info.uncompressed_size == 0xFFFFFFFFu || info.compressed_size == 0xFFFFFFFFu;
        // A declared size beyond the cap ends it at once; the reader never yields more.
        if (!zip64 && info.uncompressed_size > MaxUnpackedBytes - total) {
            tooLarge = true;
            break;
        }
        const fs::path target = fs::path(*folder) / *relative;
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        if (error) continue;
        // Stays Failed when an entry's zip64 central record cannot be read.
        EntryCopy copy = EntryCopy::Failed;
        if (!zip64)
            copy = copyEntry(zip, target.string(), total, buffer);
        else if (const auto record = readCentralRecord(path, unzGetOffset64(zip)))
            copy = copyZip64Entry(path, *record, target.string(), total, MaxUnpackedBytes);
        if (copy == EntryCopy::TooLarge) tooLarge = true;
        // A name that repeats overwrites the same file and is listed only once.
        if (copy == EntryCopy::Done &&
            std::find(result.begin(), result.end(), target.string()) == result.end())
            result.push_back(target.string());
    }
    unzClose(zip);
    if (tooLarge) {
        std::cerr << path << " unpacks to more than " << (MaxUnpackedBytes >> 20) << " MB or " << MaxEntries
                  << " files: not unpacked\n";
        // Going over a limit drops every unpacked path, and the folder is then removed below.
        result.resize(1);
    }
    std::error_code ignored;
    if (result.size() == 1) fs::remove_all(*folder, ignored);
    return result;
}

bool KVArchivHelper::createZip(const std::string& zipPath, const std::vector<std::string>& files, bool,
                               const std::function<void(const std::string&)>& playSound) {
    // APPEND_STATUS_CREATE starts a new zip at zipPath.
    zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        std::cerr << "error creating ZIP file = " << zipPath << "\n";
        return false;
    }
    std::vector<char> buffer(BlockSize);
    bool ok = true;
    for (const std::string& file : files) {
        struct stat status {};
        // Empty or missing paths are skipped without affecting the result.
        if (file.empty() || ::stat(file.c_str(), &status) != 0) continue;
        // Only regular files are opened; anything else is logged and makes the result false.
        FILE* in = S_ISREG(status.st_mode) ? std::fopen(file.c_str(), "rb") : nullptr;
        if (in == nullptr) {
            std::cerr << "error in opening " << file << " for reading\n";
            ok = false;
            continue;
        }
        zip_fileinfo info{};
        std::tm local{};
        const time_t modified = status.st_mtime;
        localtime_r(&modified, &local);
        // minizip's date counts months from 0 like std::tm, so tm_mon is passed on unchanged; only
        // the year is made absolute.
        info.tmz_date = {uInt(local.tm_sec),  uInt(local.tm_min), uInt(local.tm_hour),
                         uInt(local.tm_mday), uInt(local.tm_mon), uInt(local.tm_year + 1900)};
        const std::string name = fs::path(file).filename().string();
        // Files of 0xffffffff bytes or more need zip64 sizes.
        const int zip64 = uint64_t(status.st_size) >= 0xffffffffu ? 1 : 0;
        // Level 9 deflate with negative window bits writes raw deflate data, as zip entries hold
        // it.
        if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                    0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                    isUtf8BeyondAscii(name) ? Utf8NameFlag : 0, zip64) != ZIP_OK) {
            std::cerr << "error in opening " << file << " in zipfile\n";
            std::fclose(in);
            ok = false;
            continue;
        }
        bool copied = true;
        for (;;) {
            const size_t read = std::fread(buffer.data(), 1, buffer.size(), in);
            // A short read before the end of the file is an error; a short read at the end is the
            // last block.
            if (read < buffer.size() && !std::feof(in)) {
                std::cerr << "error in reading " << file << "\n";
                copied = false;
            }
            if (read > 0 && zipWriteInFileInZip(zip, buffer.data(), unsigned(read)) != ZIP_OK) {
                std::cerr << "error in writing " << file << " in the zipfile\n";
                copied = false;
            }
            if (!copied || read < buffer.size()) break;
        }
        std::fclose(in);
        // The entry is closed even after a failure, so the zip can still be finished.
        if (zipCloseFileInZip(zip) != ZIP_OK) {
            std::cerr << "error in closing " << file << " in the zipfile\n";
            copied = false;
        }
        ok = ok && copied;
    }
    // A zip that cannot be closed is deleted as a whole, and no sound is played.
    if (zipClose(zip, nullptr) != ZIP_OK) {
        std::cerr << "error by closing ZIP file = " << zipPath << "\n";
        std::error_code ignored;
        fs::remove(zipPath, ignored);
        return false;
    }
    // The sound follows any successful close, even when some entries failed; those show only in
    // the return value.
    if (playSound) playSound("Hero");
    return ok;
}

} // namespace tarnolux
