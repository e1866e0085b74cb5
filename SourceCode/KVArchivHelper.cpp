/*
 * Unpacks lha archives and Unreal packages into fresh temporary folders, and sends each archive to
 * its unpacker by extension. entpacke picks the routine from the lower-case extension. lha runs
 * the external tool for at most two minutes while a callback checks the folder's size and entry
 * count, then keeps only regular files. umx looks for a known module signature near the front and
 * copies from the module's start to the end of the file. Both routines check isUnpackable before
 * opening anything and unpack into a folder of their own from freshFolder.
 */
#include "KVArchivHelper.h"

#include "CacheFolder.h"
#include "Task.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace tarnolux {

namespace {

// Drops the dot and lower-cases byte by byte, so "Song.LHA" gives "lha"; a name without an
// extension gives an empty text, which no unpacker takes.
std::string lowerExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// The bytes and entries below folder, links not followed.
struct Usage {
    uint64_t bytes = 0;
    size_t entries = 0;
};

// Counts every entry the walk reaches, folders included, but adds the sizes of regular files that
// are not links only; a walk error stops the walk and returns what was counted so far.
Usage usageOf(const std::string& folder) {
    Usage usage;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        ++usage.entries;
        if (it->is_regular_file(error) && !it->is_symlink(error)) usage.bytes += it->file_size(error);
    }
    return usage;
}

// Both limits are inclusive: exactly MaxEntries entries or exactly MaxUnpackedBytes bytes still
// pass.
bool withinLimits(const Usage& usage) {
    return usage.bytes <= KVArchivHelper::MaxUnpackedBytes && usage.entries <= KVArchivHelper::MaxEntries;
}

// The regular files the tool left in folder, by name; anything else (links above all) is removed
// and every file made readable.
std::vector<std::string> unpackedFiles(const std::string& folder) {
    // Links are only collected during the walk and deleted after it, so the iterator never walks a
    // tree that is changing under it.
    std::vector<std::string> files, links;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_symlink(error))
            links.push_back(it->path().string());
        else if (it->is_regular_file(error))
            files.push_back(it->path().string());
    }
    // Links are removed rather than returned, so no later read of the folder passes through one.
    for (const std::string& link : links) fs::remove(link, error);
    // Sets every kept file to owner read-write and read for all, so files the tool left unreadable
    // can still be opened.
    for (const std::string& file : files)
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        error);
    // Sorted by full path, so the result order does not depend on the directory walk.
    std::sort(files.begin(), files.end());
    return files;
}

// Where a module starts when its signature lies at position i of bytes, and its extension.
struct Found {
    size_t start;
    const char* extension;
};

// Offsets follow where each format keeps its tag: an S3M's "SCRM" lies 44 bytes after its start
// and a MOD's tag 1080 bytes after it, while "IMPM" and "Extended Module:" open their files. A tag
// too near the front for its start to fit gives nothing. Up to 16 bytes are compared at i, which
// the caller keeps inside the buffer.
std::optional<Found> moduleAt(const char* bytes, size_t i) {
    if (std::memcmp(bytes + i, "SCRM", 4) == 0)
        return i >= 44 ? std::optional<Found>({i - 44, "s3m"}) : std::nullopt;
    if (std::memcmp(bytes + i, "IMPM", 4) == 0) return Found{i, "it"};
    if (std::memcmp(bytes + i, "Extended Module:", 16) == 0) return Found{i, "xm"};
    for (const char* tag : {"M.K.", "6CHN", "8CHN"})
        if (std::memcmp(bytes + i, tag, 4) == 0)
            return i >= 1080 ? std::optional<Found>({i - 1080, "mod"}) : std::nullopt;
    return std::nullopt;
}

} // namespace

bool KVArchivHelper::isUnpackable(const std::string& path) {
    const RegularFile file(path);
    // A file that merely cannot be opened is refused quietly; any other refusal is logged with its
    // reason.
    if (!file && file.Refusal() != FileRefusal::CannotOpen)
        std::cerr << "cannot unpack " << path << ": it " << FileRefusalText(file.Refusal()) << "\n";
    return bool(file);
}

std::optional<std::string> KVArchivHelper::freshFolder(const std::string& archivePath) {
    std::error_code error;
    fs::create_directories(temporaryFolder(), error);
    std::string name = fs::path(archivePath).filename().string();
    // An empty or overlong name becomes "archive"; "/x/song.lha" gives "<temporary
    // folder>/song.lha-XXXXXX".
    if (name.empty() || name.size() > 100) name = "archive";
    std::string pattern = temporaryFolder() + "/" + name + "-XXXXXX";
    // mkdtemp replaces the six X characters in place and creates the folder, so two calls never
    // share one.
    if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return pattern;
}

UnpackResult KVArchivHelper::entpacke(const std::string& path, const std::function<bool()>& whileWaiting) {
    const std::string extension = lowerExtension(path);
    if (extension == "mdz" || extension == "zip") return entpacke_mdz(path);
    if (extension == "lha") return entpacke_lha(path, whileWaiting);
    if (extension == "umx") return entpacke_umx(path);
    return std::nullopt;
}

UnpackResult KVArchivHelper::entpacke_lha(const std::string& path,
                                          const std::function<bool()>& whileWaiting) {
    // The result starts with its empty text and stays at that one element when nothing is
    // unpacked.
    std::vector<std::string> result{""};
    if (!isUnpackable(path)) return result;
    std::error_code error;
    const auto folder = freshFolder(path);
    if (!folder) return result;
    // "x" extracts, "q" keeps it quiet and overwrites, "i" drops the entries' folders, "w=" (last)
    // names the destination; the archive path is absolute so it can never read as an option.
    const mac::TaskResult run =
        mac::runTask({"lha", "xqiw=" + *folder, fs::absolute(path, error).string()}, std::chrono::minutes(2),
                     [&] { return withinLimits(usageOf(*folder)) && (!whileWaiting || whileWaiting()); });
    if (!run.started) std::cerr << "could not start lha to unpack " << path << "\n";
    // The limits are checked again after the exit, since the tool may write more after the last
    // callback.
    if (run.exitStatus == 0 && withinLimits(usageOf(*folder))) {
        for (std::string& file : unpackedFiles(*folder)) result.push_back(std::move(file));
    }
    // Only the empty text left means nothing was kept, so the folder is removed.
    if (result.size() == 1) fs::remove_all(*folder, error);
    return result;
}

UnpackResult KVArchivHelper::entpacke_umx(const std::string& path) {
    if (!isUnpackable(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes(65535);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    const size_t count = size_t(in.gcount());
    // Fewer than 64 bytes gives no module; this also keeps count - 64 below from wrapping around.
    if (count < 64) return std::nullopt;
    std::optional<Found> found;
    // The scan stops 64 bytes before the end of what was read, which leaves room for the 16-byte
    // compare, and the first match wins.
    for (size_t i = 0; i < count - 64 && !found; ++i) found = moduleAt(bytes.data(), i);
    if (!found) return std::nullopt;

    std::error_code error;
    const uint64_t size = fs::file_size(path, error);
    // The start lies inside the bytes read, so size - start cannot wrap; the copy would be that
    // many bytes.
    if (error || size - found->start > MaxUnpackedBytes) return std::nullopt;
    const auto folder = freshFolder(path);
    if (!folder) return std::nullopt;
    const std::string output = *folder + "/" + fs::path(path).stem().string() + "." + found->extension;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    // Reading a package shorter than 65535 bytes set the end and fail flags, and seekg would fail
    // without clearing them.
    in.clear();
    in.seekg(std::streamoff(found->start));
    std::array<char, 16384> block;
    // The last short read writes its gcount bytes and then ends the loop through the fail flag.
    while (out && in) {
        in.read(block.data(), block.size());
        out.write(block.data(), in.gcount());
    }
    out.close();
    if (!out || in.bad()) {
        fs::remove_all(*folder, error);
        return std::nullopt;
    }
    // A package "Foo.umx" with "IMPM" at byte 900 gives {"", "<folder>/Foo.it"}, the file holding
    // bytes 900 to the end.
    return std::vector<std::string>{"", output};
}

} // namespace tarnolux
