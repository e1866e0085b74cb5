#include "PlayJournal.h"

#include "PlaylistStore.h"
#include "PropertyList.h"
#include "StoredPlaylists.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnolux {

namespace {

constexpr char Magic[4] = {'T', 'N', 'P', 'J'};
// Magic and length before the payload, the checksum after it.
constexpr size_t HeadSize = 8, TailSize = 4;
// Two paths and a number: anything longer is no record of ours.
constexpr uint32_t MaxPayload = 64 * 1024;
// Millions of plays: anything larger is no journal of ours, and reading it would hold the start.
constexpr off_t MaxJournalBytes = off_t(256) << 20;

void putU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

uint32_t getU32(const std::string& in, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(in[at + i])) << (8 * i);
    return value;
}

uint32_t checksum(const char* bytes, size_t size) {
    return uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes), uInt(size)));
}

void putText(std::string& out, const std::string& text) {
    putU32(out, uint32_t(text.size()));
    out += text;
}

// A play count as records hold it: decimal digits.
std::optional<uint64_t> countOf(const std::string& text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    return value;
}

// Reads the payload of one record; false when its fields do not fill it exactly, or hold what no
// play of ours can: a count that is not a number, a date the settings cannot keep.
bool decodePayload(const std::string& payload, CountedPlay& play) {
    size_t at = 0;
    const auto text = [&](std::string& into) {
        if (payload.size() - at < 4) return false;
        const uint32_t size = getU32(payload, at);
        at += 4;
        if (payload.size() - at < size) return false;
        into.assign(payload, at, size);
        at += size;
        return true;
    };
    if (!text(play.name) || !text(play.folder) || !text(play.count) || payload.size() - at != 8) return false;
    const auto seconds = int64_t(uint64_t(getU32(payload, at)) | uint64_t(getU32(payload, at + 4)) << 32);
    if (seconds < mac::PropertyList::EarliestDateSeconds || seconds > mac::PropertyList::LatestDateSeconds)
        return false;
    play.date = TrackRecord::Date(std::chrono::seconds(seconds));
    return !play.name.empty() && countOf(play.count).has_value();
}

// The whole records in data, in their order.
void parseRecords(const std::string& data, std::vector<CountedPlay>& plays) {
    const std::string_view magic(Magic, sizeof Magic);
    size_t at = 0;
    const auto passOver = [&] { at = data.find(magic, at + 1); };
    while (at != std::string::npos && data.size() - at >= HeadSize + TailSize) {
        if (std::string_view(data).substr(at, 4) != magic) {
            passOver();
            continue;
        }
        const uint32_t size = getU32(data, at + 4);
        if (size > MaxPayload || data.size() - at - HeadSize - TailSize < size ||
            checksum(data.data() + at + 4, 4 + size) != getU32(data, at + HeadSize + size)) {
            passOver();
            continue;
        }
        CountedPlay play;
        if (!decodePayload(data.substr(at + HeadSize, size), play)) {
            passOver();
            continue;
        }
        plays.push_back(std::move(play));
        at += HeadSize + size + TailSize;
    }
}

// Writes all of bytes; 0, or the errno of the failure.
int writeAll(int descriptor, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        done += size_t(written);
    }
    return 0;
}

std::string identity(const std::string& name, const std::string& folder) {
    // Neither a file name nor a folder holds a NUL.
    return name + '\0' + folder;
}

std::string quoted(const std::string& path) {
    return '"' + path + '"';
}

// Whether what lstat found is a regular file of the user's, of a size a journal can have; else
// why says what it is.
bool ownRegularFile(const struct stat& info, std::string& why) {
    if (S_ISLNK(info.st_mode))
        why = "is a symbolic link";
    else if (S_ISDIR(info.st_mode))
        why = "is a folder";
    else if (!S_ISREG(info.st_mode))
        why = "is not a regular file (a pipe, device or socket)";
    else if (info.st_uid != ::geteuid())
        why = "belongs to another user";
    else if (info.st_size > MaxJournalBytes)
        why = "is too large for a file of counted plays";
    else
        return true;
    return false;
}

enum class JournalFile { Missing, Opened, Foreign, Unreadable };

// Opens a journal for reading without following a link, waiting on a pipe or opening a device;
// only a regular file of the user's is opened. why tells what else stands there, or the error.
JournalFile openExisting(const std::string& path, int& descriptor, std::string& why) {
    descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0) {
        const int failure = errno;
        if (failure == ENOENT) return JournalFile::Missing;
        if (::lstat(path.c_str(), &info) == 0 && !ownRegularFile(info, why)) return JournalFile::Foreign;
        why = std::strerror(failure);
        return JournalFile::Unreadable;
    }
    if (::fstat(descriptor, &info) != 0) {
        why = std::strerror(errno);
        ::close(descriptor);
        return JournalFile::Unreadable;
    }
    if (ownRegularFile(info, why)) return JournalFile::Opened;
    ::close(descriptor);
    return JournalFile::Foreign;
}

// Whether path still names the file open as descriptor.
bool stillNamed(const std::string& path, int descriptor) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// An exclusive lock that no other program holds. A file system without locks lets it be.
bool lockFor(int descriptor) {
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// The n-th name of a numbered series: path itself, then path + separator + n from 2.
std::string numberedName(const std::string& path, const std::string& separator, int n) {
    return n == 1 ? path : path + separator + std::to_string(n);
}

// The first name of path's numbered series that nothing holds.
std::string freeName(const std::string& path, const std::string& separator) {
    for (int n = 1; n < 100; ++n) {
        std::string name = numberedName(path, separator, n);
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
    }
    return {};
}

// Reads the whole file open as descriptor into data; 0, or the errno of the failure (data then
// holds what came before it).
int readWhole(int descriptor, std::string& data) {
    data.clear();
    char block[65536];
    for (uint64_t offset = 0;;) {
        const ssize_t count = ::pread(descriptor, block, sizeof block, off_t(offset));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return 0;
        data.append(block, size_t(count));
        offset += uint64_t(count);
    }
}

std::string unreadableMessage(const std::string& path, const std::string& why) {
    return "The file of counted plays " + quoted(path) + " could not be read (" + why +
           "); its plays are not counted now, and it is kept.";
}

void syncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (const int directory =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

} // namespace

PlayJournal::PlayJournal(const std::string& settingsPath)
    : settings(settingsPath), base(pathFor(settingsPath)) {}

PlayJournal::~PlayJournal() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_one();
    if (syncer.joinable()) syncer.join();
    if (own.fd >= 0) ::close(own.fd);
    for (const Held& held : takenOver) ::close(held.fd);
}

std::vector<std::string> PlayJournal::pathsFor(const std::string& settingsPath) {
    const std::string base = pathFor(settingsPath);
    const std::filesystem::path folder = std::filesystem::path(base).parent_path();
    const std::string name = std::filesystem::path(base).filename().string();
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string entryName = entry->path().filename().string();
        if (entryName == name) {
            found.emplace_back(1, base);
            continue;
        }
        // Another program's: name-N.
        if (entryName.size() <= name.size() + 1 || entryName.size() > name.size() + 3 ||
            entryName.compare(0, name.size() + 1, name + "-") != 0)
            continue;
        const std::string number = entryName.substr(name.size() + 1);
        int value = 0;
        const auto [stop, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (failure == std::errc() && stop == number.data() + number.size() && value >= 2 &&
            std::to_string(value) == number)
            found.emplace_back(value, base + "-" + number);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

std::string PlayJournal::encode(const CountedPlay& play) {
    std::string payload;
    putText(payload, play.name);
    putText(payload, play.folder);
    putText(payload, play.count);
    const auto seconds =
        uint64_t(std::chrono::duration_cast<std::chrono::seconds>(play.date.time_since_epoch()).count());
    putU32(payload, uint32_t(seconds));
    putU32(payload, uint32_t(seconds >> 32));
    std::string record(Magic, sizeof Magic);
    putU32(record, uint32_t(payload.size()));
    record += payload;
    putU32(record, checksum(record.data() + 4, record.size() - 4));
    return record;
}

void PlayJournal::moveAside(const std::string& path, const std::string& why) {
    const std::string target = freeName(path + ".set-aside", ".");
    std::string message = "The file of counted plays " + quoted(path) + " " + why;
    if (!target.empty() && ::rename(path.c_str(), target.c_str()) == 0)
        message += "; it was moved aside to " + quoted(target) + " and is neither read nor written.";
    else
        message += "; it could not be moved aside (" +
                   std::string(target.empty() ? "every name for it is taken" : std::strerror(errno)) +
                   ") and is neither read nor written.";
    if (std::find(messages.begin(), messages.end(), message) == messages.end()) messages.push_back(message);
}

std::vector<std::string> PlayJournal::takeMessages() {
    return std::exchange(messages, {});
}

bool PlayJournal::createOwn() {
    for (int n = 1; n < 100; ++n) {
        const std::string path = numberedName(base, "-", n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int descriptor = ::open(
                path.c_str(),
                O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
            if (descriptor < 0 && errno == ENOENT && attempt == 0) {
                std::error_code ignored;
                std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
                continue;
            }
            if (descriptor < 0 && errno == EEXIST) {
                // Something put there since the start that is no file of ours goes aside; a
                // journal of another program's is left to it.
                struct stat info {};
                std::string why;
                if (attempt == 0 && ::lstat(path.c_str(), &info) == 0 && !ownRegularFile(info, why)) {
                    moveAside(path, why);
                    continue;
                }
                break;
            }
            if (descriptor < 0) {
                error = std::strerror(errno);
                return false;
            }
            // A program starting now may have taken the new file over before the lock.
            if (!lockFor(descriptor) || !stillNamed(path, descriptor)) {
                ::close(descriptor);
                break;
            }
            own = {path, descriptor};
            return true;
        }
    }
    error = "every name for it is taken";
    return false;
}

bool PlayJournal::append(const TrackRecord& played) {
    error.clear();
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::string bytes =
        encode({played.tbcol1, played.tbcol3, played.tbcol4, played.tbcol6.value_or(now)});
    if (bytes.size() - HeadSize - TailSize > MaxPayload) {
        error = "the file's name and folder are too long for a record";
        return false;
    }
    if (own.fd >= 0 && !stillNamed(own.path, own.fd)) {
        // The file was moved, removed or replaced since: what stands at its name now is looked
        // at like anything found there, and the plays the file held go into a new one.
        const Held old = std::exchange(own, Held{});
        struct stat info {};
        std::string why;
        if (::lstat(old.path.c_str(), &info) == 0 && !ownRegularFile(info, why)) moveAside(old.path, why);
        std::string held;
        const int unread = readWhole(old.fd, held);
        if (unread != 0) error = std::strerror(unread);
        const bool readable = unread == 0;
        ::close(old.fd);
        if (!createOwn()) return false;
        if (const int failure = readable ? writeAll(own.fd, held) : 0; failure != 0) {
            error = std::strerror(failure);
            return false;
        }
    }
    if (own.fd < 0 && !createOwn()) return false;
    struct stat info {};
    const bool sized = ::fstat(own.fd, &info) == 0;
    // One write: a kill leaves the whole record or a torn one, which the reader passes over.
    if (const int failure = writeAll(own.fd, bytes); failure != 0) {
        error = std::strerror(failure);
        // A full disk may take part of it: the file is cut back to its whole records.
        if (sized) (void)!::ftruncate(own.fd, info.st_size);
        return false;
    }
    ++appendedPlays;
    if (const int copy = ::fcntl(own.fd, F_DUPFD_CLOEXEC, 0); copy >= 0) syncInBackground(copy);
    return true;
}

void PlayJournal::syncInBackground(int descriptor) {
    const std::lock_guard<std::mutex> guard(lock);
    toSync.push_back(descriptor);
    if (!syncer.joinable())
        syncer = std::thread([this] {
            std::unique_lock<std::mutex> held(lock);
            for (;;) {
                wake.wait(held, [this] { return stopping || !toSync.empty(); });
                if (toSync.empty()) return;
                std::vector<int> descriptors;
                descriptors.swap(toSync);
                held.unlock();
                // A file's contents are durable once one of its descriptors is synced.
                std::vector<std::pair<dev_t, ino_t>> synced;
                for (int d : descriptors) {
                    struct stat info {};
                    if (::fstat(d, &info) == 0 &&
                        std::find(synced.begin(), synced.end(), std::pair(info.st_dev, info.st_ino)) ==
                            synced.end()) {
                        ::fdatasync(d);
                        synced.emplace_back(info.st_dev, info.st_ino);
                    }
                    ::close(d);
                }
                held.lock();
            }
        });
    wake.notify_one();
}

std::vector<CountedPlay> PlayJournal::read(const std::string& path) {
    std::vector<CountedPlay> plays;
    int descriptor = -1;
    std::string why;
    if (openExisting(path, descriptor, why) != JournalFile::Opened) return plays;
    std::string data;
    // What came before a read error is read as well.
    (void)readWhole(descriptor, data);
    ::close(descriptor);
    parseRecords(data, plays);
    return plays;
}

size_t PlayJournal::foldInto(mac::PropertyList& defaults, const std::vector<CountedPlay>& plays) {
    if (plays.empty()) return 0;
    // Per track: the highest count and the latest date among its plays. A count is the track's
    // whole count after the play, so the highest is the last play's, however the clock went.
    struct Best {
        uint64_t count = 0;
        const std::string* countText = nullptr;
        TrackRecord::Date date;
    };
    std::unordered_map<std::string, Best> best;
    std::unordered_set<std::string> names;
    for (const CountedPlay& play : plays) {
        const uint64_t count = countOf(play.count).value_or(0);
        auto [found, added] = best.try_emplace(identity(play.name, play.folder));
        Best& b = found->second;
        if (added || count > b.count) b.count = count, b.countText = &play.count;
        if (added || play.date > b.date) b.date = play.date;
        names.insert(play.name);
    }
    std::unordered_set<std::string> inLibrary;
    const auto apply = [&](mac::PropertyList& stored, bool library) {
        // Most records are of tracks that did not play: their folder is not even read.
        std::string name = storedPath(stored, "tbcol1");
        if (!names.contains(name)) return;
        std::string key = identity(name, storedPath(stored, "tbcol3"));
        const auto found = best.find(key);
        if (found == best.end()) return;
        if (library)
            inLibrary.insert(std::move(key));
        else if (!inLibrary.contains(key))
            return;
        const Best& play = found->second;
        // A record saved after these plays (a journal whose removal failed, the clock put back)
        // keeps what is higher or later.
        const std::optional<uint64_t> storedCount = countOf(stored.stringForKey("tbcol4").value_or(""));
        if (!storedCount || play.count > *storedCount) stored.setString("tbcol4", *play.countText);
        if (auto last = stored.dateForKey("tbcol6"); !last || play.date > *last)
            stored.setDate("tbcol6", play.date);
    };
    defaults.updateDictionariesInArray(playlistKey(MainLibraryName),
                                       [&](mac::PropertyList& stored) { apply(stored, true); });
    for (const std::string& name : storedPlaylistNames(defaults))
        if (name != MainLibraryName)
            defaults.updateDictionariesInArray(playlistKey(name),
                                               [&](mac::PropertyList& stored) { apply(stored, false); });
    return inLibrary.size();
}

size_t PlayJournal::foldIntoAtStart(mac::PropertyList& defaults) {
    std::vector<CountedPlay> plays;
    for (const std::string& path : pathsFor(settings)) {
        int descriptor = -1;
        std::string why;
        switch (openExisting(path, descriptor, why)) {
        case JournalFile::Missing:
            continue;
        case JournalFile::Foreign:
            moveAside(path, why);
            continue;
        case JournalFile::Unreadable:
            messages.push_back(unreadableMessage(path, why));
            continue;
        case JournalFile::Opened:
            break;
        }
        // Locked: its program is gone, and this one takes the file over. Else another program
        // that runs now appends to it: its plays are folded in, the file stays its.
        const bool gone = lockFor(descriptor) && stillNamed(path, descriptor);
        std::string data;
        if (const int unread = readWhole(descriptor, data); unread != 0) {
            messages.push_back(unreadableMessage(path, std::strerror(unread)));
            ::close(descriptor);
            continue;
        }
        parseRecords(data, plays);
        if (gone)
            takenOver.push_back({path, descriptor});
        else
            ::close(descriptor);
    }
    error.clear();
    return foldInto(defaults, plays);
}

void PlayJournal::setAside(const std::string& keptAs) {
    for (const std::string& path : pathsFor(settings)) {
        int descriptor = -1;
        std::string why;
        const JournalFile found = openExisting(path, descriptor, why);
        if (found == JournalFile::Foreign) moveAside(path, why);
        if (found != JournalFile::Opened) continue;
        // Only the journals of programs that are gone: one running now saves its own plays.
        if (lockFor(descriptor) && stillNamed(path, descriptor))
            if (const std::string target = freeName(pathFor(keptAs), "-"); !target.empty())
                ::rename(path.c_str(), target.c_str());
        ::close(descriptor);
    }
}

void PlayJournal::settingsSaved() {
    if (!pending() || storedPlays < appendedPlays) return;
    // The renamed settings file is to be on disk before the plays leave the journals.
    syncFolderOf(base);
    const auto remove = [](Held& held) {
        // Only the file this program holds: what stands at its name now may be another's.
        if (stillNamed(held.path, held.fd) && ::unlink(held.path.c_str()) != 0 && errno != ENOENT)
            return false;
        ::close(held.fd);
        held = {};
        return true;
    };
    if (own.fd >= 0) remove(own);
    std::erase_if(takenOver, remove);
    appendedPlays = storedPlays = 0;
}

} // namespace tarnolux
