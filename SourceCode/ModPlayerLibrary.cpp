// Making library records: which paths are taken, what a new record holds, the music-folder
// import, and refreshing the song information of records.

#include "Localizable.h"
#include "ModuleInfo.h"
#include "PathText.h"
#include "PlayJournal.h"
#include "UserDefaults.h"
#include "modplayer.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <unistd.h>

namespace tarnolux {

namespace {

// Stored dates keep whole seconds; so does the record in memory.
TrackRecord::Date now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

} // namespace

int modplayer::addeintragtotable(const std::string& path, int index, const std::string& comment) {
    const std::string name = fileNameOf(path);
    if (checkExtension && !knownName(fileext, name)) return -1;
    std::error_code error;
    if (name.empty() || name[0] == '.' || std::filesystem::is_directory(path, error)) return -1;

    // A record is one file: its folder and name. With the music folder in use, a file of that
    // name there is the one the record would point to. A file the library knows is not read again.
    const auto sameAs = [&](const std::string& folder) {
        return std::find_if(main_record.begin(), main_record.end(),
                            [&](const TrackRecord& r) { return r.tbcol1 == name && r.tbcol3 == folder; });
    };
    const std::string music = musicFolderPath();
    auto known = sameAs(folderOf(path));
    if (known == main_record.end() && checkusemusic && !music.empty()) known = sameAs(music);
    TrackRecord used;
    if (known != main_record.end()) {
        used = *known;
    } else {
        if (addStopped) return -1;
        if (playlistUi) playlistUi->setStatusText(localizedString("AddFileToMainList") + " " + name, true);
        // Reading the file lets the interface run meanwhile, and act on input: nothing found
        // above is kept.
        std::optional<TrackRecord> added;
        {
            const InputPoint point(*this);
            added = newRecord(path, comment);
        }
        if (!respondBetweenFiles()) addStopped = true;
        if (!added) return -1;
        if (checkusemusic) importIntoMusicFolder(*added);
        main_record.push_back(*added);
        used = *added;
        saveAddedRecords();
    }
    if (playlistUi) playlistUi->setStatusText(versionStatusText(), false);

    const auto shown =
        std::find_if(record.begin(), record.end(), [&](const TrackRecord& r) { return r.sameFile(used); });
    if (shown != record.end()) return static_cast<int>(shown - record.begin());
    // A search in use shows the new record when it matches, as it would had it been typed now.
    if (index < 0 || size_t(index) >= record.size()) {
        record.push_back(used);
        showInSearch(record.size() - 1);
        return static_cast<int>(record.size() - 1);
    }
    record.insert(record.begin() + index, used);
    showInSearch(size_t(index));
    return index;
}

std::string modplayer::namedFileRefusal(const std::string& path) const {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return "a folder: add it with Add Folder or drop it";
    // A record of a missing file could only fail when it plays (a link to nothing is missing too).
    if (!std::filesystem::exists(path, error) && !error) return "it does not exist";
    const std::string name = fileNameOf(path);
    if (checkExtension && !knownName(fileext, name)) return "not a known module type";
    if (name.empty() || name[0] == '.') return "a hidden file (its name starts with a dot)";
    return {};
}

bool modplayer::leaveOutNamedFile(const std::string& path) {
    std::string why = namedFileRefusal(path);
    if (why.empty()) return false;
    if (!addStopped) leftOut.push_back({path, std::move(why)});
    return true;
}

std::string modplayer::leaveOutUnplayableFile(const std::string& path) {
    std::string why = namedFileRefusal(path);
    std::error_code error;
    // A list is read and an archive unpacked by the add, which tells when nothing comes of them;
    // a TFMX song plays through our own replay, which no outside library is asked about. Anything
    // but a regular file the add refuses with its reason, without a reader waiting on it.
    if (why.empty() && std::filesystem::is_regular_file(path, error) && !isArchivePath(path) &&
        lowerCase(extensionOf(fileNameOf(path))) != "m3u" &&
        !TRNModInfoReader::_identifyTFMXModuleAtPath(path)) {
        const ReaderProcess::Result result = reader.plays(path);
        if (result.cancelled) addStopped = true;
        if (!result.reading) why = result.failure;
    }
    if (!why.empty() && !addStopped) leftOut.push_back({path, why});
    return why;
}

int modplayer::addNamedFile(const std::string& path, int index) {
    return leaveOutNamedFile(path) ? -1 : addeintragtotable(path, index, "");
}

std::optional<TrackRecord> modplayer::newRecord(const std::string& path, const std::string& comment) {
    TrackRecord added;
    added.tbcol1 = fileNameOf(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    added.tbcol_size = error ? 0 : static_cast<int64_t>(size);
    const std::string failure = measure(added, path, true);
    if (!failure.empty()) {
        if (!addStopped) leftOut.push_back({path, failure});
        return std::nullopt;
    }
    if (!comment.empty()) added.tbcol2 = printableText(comment);
    added.tbcol3 = folderOf(path);
    added.tbcol4.assign(1, '0'); // (a literal here trips a false -Wrestrict in g++ 12)
    added.tbcol5 = now();
    added.tbcol6.reset();
    return added;
}

// Track name, type and length of the module the path holds, read by the reader process; for an
// archive, of the module it unpacks to. An archive without a module, and a file that crashes or
// hangs the reader, give the reason they cannot be taken.
std::string modplayer::measure(TrackRecord& measured, const std::string& path, bool readTrackName) {
    std::string file = path;
    // A pipe or a device by a module's or an archive's name holds neither; the reader's libraries
    // would wait on it until its time limit, and the unpacker would only refuse it.
    if (const RegularFile checked(path, EmptyFile::Allowed); checked.Refusal() == FileRefusal::NotRegular)
        return std::string(isArchivePath(path) ? "The archive " : "The file ") +
               FileRefusalText(checked.Refusal());
    if (isArchivePath(path) && unpackArchive) {
        const std::vector<std::string> result = unpackArchive(path);
        if (result.size() < 2) return "Found no module in the archive";
        file = result[1];
    }
    const ReaderProcess::Result result = reader.read(file, settings.milkyplayScanSubSongs);
    if (result.cancelled) addStopped = true;
    if (!result.reading) return result.failure;
    if (readTrackName) measured.tbcol2 = result.reading->trackName;
    measured.tbcol_tracker = result.reading->typeName;
    measured.tbcol_length = result.reading->length;
    return {};
}

void modplayer::saveAddedRecords() {
    if (defaults == nullptr) return;
    const auto time = std::chrono::steady_clock::now();
    if (time - lastAddSave < saveWhileAdding) return;
    lastAddSave = time;
    storePlaylist(*defaults, MainLibraryName, main_record);
    if (plays) plays->libraryStored();
    defaults->synchronize();
}

void modplayer::reportLeftOutFiles() {
    std::vector<LeftOutFile> files;
    files.swap(leftOut);
    addStopped = false;
    if (!files.empty() && reportLeftOut) reportLeftOut(files);
}

modplayer::WorkScope::WorkScope(modplayer& player) : player(player) {
    if (player.workDepth++ == 0 && player.workChanged) player.workChanged(true);
}

modplayer::WorkScope::~WorkScope() {
    if (--player.workDepth == 0 && player.workChanged) player.workChanged(false);
}

bool modplayer::respondBetweenFiles() {
    const InputPoint point(*this);
    return !betweenFiles || betweenFiles();
}

modplayer::AddScope::AddScope(modplayer& player)
    : work(player), player(player), own(player.addDepth == 0 || player.otherEventsRun) {
    if (own) {
        outerLeftOut = std::exchange(player.leftOut, {});
        outerDepth = std::exchange(player.addDepth, 0);
        outerEvents = std::exchange(player.otherEventsRun, false);
    }
    ++player.addDepth;
}

modplayer::AddScope::~AddScope() {
    --player.addDepth;
    if (!own) return;
    player.reportLeftOutFiles();
    player.leftOut = std::move(outerLeftOut);
    player.addDepth = outerDepth;
    player.otherEventsRun = outerEvents;
}

std::string modplayer::vetBeforePlaying(const std::string& path) {
    const std::optional<FileStamp> stamp = stampOf(path);
    if (stamp && vetted && vetted->file == *stamp) return vetted->failure;
    const ReaderProcess::Result result = reader.vet(path);
    if (result.cancelled) return result.failure;
    if (stamp) vetted = VettedFile{*stamp, result.failure};
    return result.failure;
}

std::string modplayer::musicFolderPath() const {
    std::string folder = musicFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void modplayer::importIntoMusicFolder(TrackRecord& added) {
    const std::string folder = musicFolderPath();
    if (folder.empty()) return;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return;
    const std::string target = folder + "/" + added.tbcol1;
    if (std::filesystem::exists(target, error)) {
        added.tbcol3 = folder;
        return;
    }
    if (playlistUi) playlistUi->setStatusText(localizedString("copyImportFile") + " " + added.tbcol1, true);
    if (std::filesystem::copy_file(added.fullPath(), target, error) && !error) added.tbcol3 = folder;
}

void modplayer::reloadSongLength() {
    const std::vector<TrackRecord>& shown = shownRecords();
    const std::vector<int> rows = playlistUi ? playlistUi->selectedRows() : std::vector<int>();
    if (rows.empty() || rows.front() < 0 || size_t(rows.front()) >= shown.size()) return;
    if (playlistUi) playlistUi->setProgress(true);
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t row = size_t(rows[i]);
        if (row >= shown.size()) continue;
        const TrackRecord old = shown[row];
        const std::string path = old.fullPath();
        std::error_code error;
        if (!std::filesystem::exists(path, error) || ::access(path.c_str(), R_OK) != 0) continue;
        if (playlistUi) {
            playlistUi->setStatusText(localizedString("ReloadSongInformationsFrom") + " " + old.tbcol1, true);
            playlistUi->setDockNumbers({int(rows.size() - i), int(i)});
        }
        TrackRecord updated = old;
        if (!measure(updated, path, true).empty()) continue;
        if (search) {
            const auto inList = std::find(record.begin(), record.end(), old);
            if (inList != record.end()) *inList = updated;
            searchrecord[row] = updated;
        } else {
            record[row] = updated;
        }
    }
    if (active_playlist == MainLibraryName) main_record = record;
    if (playlistUi) playlistUi->reloadTable();
    savecurrentplaylist();
    if (playlistUi) {
        playlistUi->setStatusText(versionStatusText(), false);
        playlistUi->setProgress(false);
        playlistUi->setDockNumbers({0});
    }
}

} // namespace tarnolux
