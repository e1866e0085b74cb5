/*
 * Wraps a POSIX descriptor that this File owns and reads module data through it. readHeader fills
 * a zero-initialized header from offset 0. readTrackNameBytes picks the name's length by the kind
 * of TrackNamePlace, then reads that many bytes at its offset. Read-only opens go through
 * RegularFile, and other modes go through open with close-on-exec.
 */
#include "ModuleFile.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tarnolux {

namespace {
constexpr size_t kAhxNameWindow = 65535;
}

// RegularFile's descriptor is released into fd, so this File is what closes it. O_CLOEXEC keeps a
// descriptor opened in another mode out of child processes started later.
File::File(const std::string& path, int flags, mode_t mode)
    : fd((flags & O_ACCMODE) == O_RDONLY ? RegularFile(path, EmptyFile::Allowed).Release()
                                         : ::open(path.c_str(), flags | O_CLOEXEC, mode)) {}

// fd becomes -1 even when close fails, so the destructor's call returns at once instead of closing
// twice. Closing an unopened File reports success.
bool File::close() {
    if (fd < 0) return true;
    const bool ok = ::close(fd) == 0;
    fd = -1;
    return ok;
}

size_t File::readAt(void* buffer, size_t count, off_t offset) const {
    return ReadFileAt(fd, buffer, count, uint64_t(offset));
}

// Partial writes continue after what was written. For 10 bytes and a first pwrite of 6, the last 4
// go to offset + 6. EINTR retries, and a zero write or any other error gives false.
bool File::writeAt(const void* buffer, size_t count, off_t offset) const {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                                   offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ModuleHeader readHeader(const File& file) {
    ModuleHeader header{};
    // The count read is ignored: a short file leaves the rest of the buffer zero.
    file.readAt(header.data(), kModuleHeaderRead, 0);
    return header;
}

bool isReadableFile(const std::string& path) {
    return bool(RegularFile(path, EmptyFile::Allowed));
}

std::string untilNul(const char* bytes, size_t count) {
    return std::string(bytes, std::find(bytes, bytes + count, '\0'));
}

bool replaceAllIgnoringCase(std::string& text, std::string_view from, std::string_view to) {
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    bool replaced = false;
    auto at = text.begin();
    // Each match is overwritten in place and the search resumes after it, so replaced text is not
    // matched again.
    while ((at = std::search(at, text.end(), from.begin(), from.end(), same)) != text.end()) {
        std::copy(to.begin(), to.end(), at);
        at += static_cast<std::ptrdiff_t>(to.size());
        replaced = true;
    }
    return replaced;
}

std::string readTrackNameBytes(const File& file, const ModuleHeader& header, const TrackNamePlace& place) {
    using Length = TrackNamePlace::Length;
    size_t length = 0;
    switch (place.kind) {
    case Length::None:
        return {};
    case Length::Fixed:
        length = place.length;
        break;
    case Length::SignedByte: {
        const int8_t value = headerByte(header, place.lengthAt);
        if (value < 0) return {};
        length = static_cast<size_t>(value);
        break;
    }
    case Length::Word:
        length = headerWord(header, place.lengthAt);
        break;
    case Length::AhxPointer: {
        // The name may start anywhere in the first 64 KB; it ends at its NUL or at the last byte read.
        std::vector<char> window(kAhxNameWindow);
        const size_t got = file.readAt(window.data(), window.size(), 0);
        // The two header bytes form a big-endian offset: 0x01 then 0x20 gives 288. An offset at or
        // past the bytes read means no name.
        const size_t start = static_cast<size_t>(header[place.lengthAt] << 8) | header[place.lengthAt + 1];
        if (start >= got) return {};
        return untilNul(window.data() + start, got - start);
    }
    }
    // The length comes from the file: the buffer is sized from it, never the other way round.
    std::vector<char> name(length, '\0');
    const size_t got = file.readAt(name.data(), length, place.offset);
    // On a short read only the bytes actually read are used, cut at their first NUL.
    return untilNul(name.data(), got);
}

} // namespace tarnolux
