#include "PlayJournal.h"

#include "PlaylistStore.h"
#include "PropertyList.h"
#include "StoredPlaylists.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

namespace tarnolux {

namespace {

constexpr char Magic[4] = {'T', 'N', 'P', 'J'};
// Magic and length before the payload, the checksum after it.
constexpr size_t HeadSize = 8, TailSize = 4;
// Two paths and a number: anything longer is no record of ours.
constexpr uint32_t MaxPayload = 64 * 1024;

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

// Reads the payload of one record; false when its fields do not fill it exactly.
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
    uint64_t seconds = uint64_t(getU32(payload, at)) | uint64_t(getU32(payload, at + 4)) << 32;
    play.date = TrackRecord::Date(std::chrono::seconds(int64_t(seconds)));
    return !play.name.empty();
}

void writeAll(int descriptor, const std::string& bytes, bool& ok) {
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
            ok = false;
        else
            done += size_t(written);
    }
}

std::string identity(const std::string& name, const std::string& folder) {
    // Neither a file name nor a folder holds a NUL.
    return name + '\0' + folder;
}

} // namespace

PlayJournal::PlayJournal(const std::string& settingsPath) : file(pathFor(settingsPath)) {}

PlayJournal::~PlayJournal() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_one();
    if (syncer.joinable()) syncer.join();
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

bool PlayJournal::append(const TrackRecord& played) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::string bytes =
        encode({played.tbcol1, played.tbcol3, played.tbcol4, played.tbcol6.value_or(now)});
    if (bytes.size() - HeadSize - TailSize > MaxPayload) return false;
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == ENOENT) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
        descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    if (descriptor < 0) return false;
    // One write: a kill leaves the whole record or a torn one, which the reader passes over.
    bool ok = true;
    writeAll(descriptor, bytes, ok);
    present = true;
    if (!ok) {
        ::close(descriptor);
        return false;
    }
    ++appendedPlays;
    syncInBackground(descriptor);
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
                // All name the same file: one sync takes in what each of them wrote.
                ::fdatasync(descriptors.back());
                for (int d : descriptors) ::close(d);
                held.lock();
            }
        });
    wake.notify_one();
}

std::vector<CountedPlay> PlayJournal::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<CountedPlay> plays;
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
    return plays;
}

size_t PlayJournal::foldInto(mac::PropertyList& defaults, const std::vector<CountedPlay>& plays) {
    if (plays.empty()) return 0;
    std::unordered_map<std::string, const CountedPlay*> latest;
    std::unordered_set<std::string> names;
    for (const CountedPlay& play : plays) {
        latest[identity(play.name, play.folder)] = &play;
        names.insert(play.name);
    }
    std::unordered_set<std::string> inLibrary;
    const auto apply = [&](mac::PropertyList& stored, bool library) {
        // Most records are of tracks that did not play: their folder is not even read.
        std::string name = storedPath(stored, "tbcol1");
        if (!names.contains(name)) return;
        std::string key = identity(name, storedPath(stored, "tbcol3"));
        const auto found = latest.find(key);
        if (found == latest.end()) return;
        if (library)
            inLibrary.insert(std::move(key));
        else if (!inLibrary.contains(key))
            return;
        const CountedPlay& play = *found->second;
        // A play saved later than this one (a journal whose removal failed) stays.
        if (auto last = stored.dateForKey("tbcol6"); last && *last > play.date) return;
        stored.setString("tbcol4", play.count);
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
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return 0;
    present = true;
    return foldInto(defaults, read(file));
}

void PlayJournal::setAside(const std::string& keptAs) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return;
    std::filesystem::rename(file, pathFor(keptAs), error);
}

void PlayJournal::settingsSaved() {
    if (!present || storedPlays < appendedPlays) return;
    // The renamed settings file is to be on disk before the plays leave the journal.
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (const int directory =
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return;
    present = false;
    appendedPlays = storedPlays = 0;
}

} // namespace tarnolux
