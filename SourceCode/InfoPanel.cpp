/*
 * Fills the track information panel for one row of the player's shown records.
 * loadTrackInformation resets the panel and unpacks lower-case archives. It reads type, name,
 * length and dates through the player's header reader. It then takes module details from the first
 * reader that succeeds: MilkyPlay, then libmikmod, then TFMX. If vetBeforePlaying reports a
 * failure, that text becomes the comment instead. takeFoundTfmxLengths later copies the sub-song
 * lengths the player's TFMX engine has found into the rows, keyed by panel.path.
 */
#include "InfoPanel.h"

#include "KVArchivHelper.h"
#include "Localizable.h"
#include "PathText.h"
#include "PlaylistTableRules.h"
#include "modplayer.h"

#include <mikmod.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace tarnolux {
namespace {

// The day, date and time with the zone, in one fixed order; names of days and months follow the
// user's locale, as the page export's date does.
std::string calendarText(const TrackRecord::Date& date) {
    const std::time_t time = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&time, &local);
    char text[256];
    // strftime returns 0 when the text does not fit the 256 bytes, which yields an empty string.
    const size_t length = std::strftime(text, sizeof text, "%a, %d. %B %Y - %H:%M:%S %Z", &local);
    return std::string(text, length);
}

bool readable(const std::string& path) {
    std::error_code error;
    // Directories and missing paths fail here; opening the file then checks that it can be read.
    if (!fs::is_regular_file(path, error)) return false;
    std::ifstream file(path, std::ios::binary);
    return file.good();
}

// Every line gets a newline appended, so "a\nb" adds "a\nb\n" after any text already present.
void addLines(std::string& text, const std::string& lines) {
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) text += line + "\n";
}

bool fromMilkyPlay(const mac::KVMilkyPlay::TrackInformation& info, InformationPanel& panel,
                   std::string& name) {
    // An empty FilePath is taken as no information, so the next reader is tried.
    if (info.FilePath.empty()) return false;
    // A name already found by the header reader is kept; this only fills an empty one.
    if (name.empty()) name = info.Trackname;
    panel.infoPattern = std::to_string(info.PatternCount);
    panel.infoBpm = std::to_string(info.BPM);
    // A module without instruments of its own lists and counts its samples.
    if (info.Instruments.empty() && !info.Samples.empty()) {
        panel.infoLabelIns = localizedString("infoLabelSmp");
        panel.infoInstrument = std::to_string(info.Samples.size());
    } else {
        panel.infoInstrument = std::to_string(info.InstrumentCount);
    }
    // Songs are numbered from 0 to SongsCount, so a SongsCount of 2 shows "3" and rows labelled "
    // 1" to " 3"; songs missing from the map get no row.
    panel.infoSubSongNum = std::to_string(info.SongsCount ? std::max(0, *info.SongsCount + 1) : 0);
    panel.instruments_record = info.Instruments;
    panel.samples_record = info.Samples;
    addLines(panel.tableComment, info.Comment);
    if (info.SongsCount) {
        for (int i = 0; i <= *info.SongsCount; ++i) {
            const auto song = info.Songs.find(i);
            if (song == info.Songs.end()) continue;
            char number[16];
            std::snprintf(number, sizeof number, "%2d", i + 1);
            panel.infoSubSongRecord.push_back({number, song->second.SongNumberInFile, song->second.Start,
                                               song->second.End, song->second.Length});
        }
    }
    return true;
}

bool readMikModModule(InformationPanel& panel, const std::string& path, std::string& name) {
    // libmikmod refuses every module's samples when asked for 0 voices.
    MODULE* module = Player_Load(path.c_str(), 255, 0);
    if (!module) return false;
    if (name.empty() && module->songname) name = module->songname;
    panel.infoBpm = std::to_string(module->inittempo);
    panel.infoPattern = std::to_string(module->numpat);
    // Without UF_INST the module's samples are counted, and the label switches to the sample
    // label.
    const bool instruments = module->flags & UF_INST;
    panel.infoInstrument = std::to_string(instruments ? module->numins : module->numsmp);
    if (!instruments) panel.infoLabelIns = localizedString("infoLabelSmp");
    // Null and empty names are left out, so the lists can be shorter than the counts shown.
    for (int i = 0; i < module->numsmp; ++i)
        if (module->samples[i].samplename && *module->samples[i].samplename)
            panel.samples_record.push_back(module->samples[i].samplename);
    if (instruments)
        for (int i = 0; i < module->numins; ++i)
            if (module->instruments[i].insname && *module->instruments[i].insname)
                panel.instruments_record.push_back(module->instruments[i].insname);
    if (module->comment) addLines(panel.tableComment, module->comment);
    Player_Free(module);
    return true;
}

bool fromMikMod(modplayer& player, InformationPanel& panel, const std::string& path, std::string& name) {
    if (!player.availableMikMod) return false;
    // While playback has libmikmod running, the load runs inside mikmodOutput.locked instead of
    // starting the library again.
    if (player.mikmodActive())
        return player.mikmodOutput.locked([&] { return readMikModModule(panel, path, name); });
    // Not playing: brought up on the no-sound driver for the load only, so no device is opened.
    MikModOutput silent(MikModDriver::NoSound);
    MikModOutput::registerDrivers();
    // If initialisation fails, nothing else is called and fromTfmx is tried next.
    if (silent.init() != 0) return false;
    const bool read = readMikModModule(panel, path, name);
    MikMod_Exit();
    return read;
}

// The songs' lengths are found on a thread of their own (those of the playing file, or of the
// file shown last, may be known): the panel shows them as takeFoundTfmxLengths gives them.
bool fromTfmx(modplayer& player, InformationPanel& panel, const std::string& path, std::string& name) {
    mac::KVTFMX::TrackInformation info;
    // Uses the player's engine when present; otherwise a temporary engine reads the file and is
    // destroyed after this branch.
    if (player.tfmx) {
        info = player.tfmx->loadInformationAtPath(path);
    } else if (const std::unique_ptr<mac::KVTFMX> own = mac::KVTFMX::init()) {
        info = own->readInformationAtPath(path);
    }
    if (info.FilePath.empty()) return false;
    panel.infoimage = "tfmx.icns";
    // Unlike the other readers, this replaces any name found so far with the file's name.
    name = fileNameOf(info.FilePath);
    panel.infoBpm.clear();
    panel.infoInstrument.clear();
    panel.infoPattern = std::to_string(info.PatternCount);
    panel.infoSubSongNum = std::to_string(info.SongsCount);
    for (const std::string& line : info.Comment) panel.tableComment += line + "\n";
    // TFMX songs are numbered from 1 to SongsCount, so the row label is the number itself.
    for (int i = 1; i <= info.SongsCount; ++i) {
        const auto song = info.Songs.find(i);
        if (song == info.Songs.end()) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%2d", i);
        panel.infoSubSongRecord.push_back({number, song->second.SongNumberInFile, song->second.Start,
                                           song->second.End, song->second.Length});
    }
    return true;
}

} // namespace

bool takeFoundTfmxLengths(modplayer& player, InformationPanel& panel) {
    // Only a panel filled by fromTfmx, and only while the player has its engine, can take found
    // lengths.
    if (panel.infoimage != "tfmx.icns" || !player.tfmx) return false;
    const std::map<int, mac::KVTFMX::Song> known = player.tfmx->knownSongsAtPath(panel.path);
    bool changed = false;
    for (InfoSubSongRow& row : panel.infoSubSongRecord) {
        const auto song = known.find(row.SongNumberInFile);
        // Rows are matched by SongNumberInFile; a row whose length is unchanged keeps its Start
        // and End, and true is returned only if some row changed.
        if (song == known.end() || song->second.Length == row.Length) continue;
        row.Start = song->second.Start;
        row.End = song->second.End;
        row.Length = song->second.Length;
        changed = true;
    }
    return changed;
}

std::string infoFileSizeText(int64_t bytes) {
    // Kilobytes round up: 0 bytes shows "1 KB"; 1048575 bytes gives 1024, shown as "1024 KB";
    // 1048576 gives 1025, shown as "1.0 MB".
    const int64_t k = bytes / 1024 + 1;
    char text[64];
    if (k > 1024)
        std::snprintf(text, sizeof text, "%.1lf MB", static_cast<double>(k) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0lf KB", static_cast<double>(k));
    return text;
}

bool loadTrackInformation(modplayer& player, InformationPanel& panel, int index) {
    const std::vector<TrackRecord>& rows = player.shownRecords();
    // The flags are set before the bounds check, so they hold even on failure; with 3 rows and
    // index 2, prev is true and next false.
    panel.infoButtonPrev = index > 0;
    panel.infoButtonNext = index < static_cast<int>(rows.size()) - 1;
    if (index < 0 || index >= static_cast<int>(rows.size())) return false;
    const TrackRecord& record = rows[static_cast<size_t>(index)];
    std::string path = record.tbcol3 + "/" + record.tbcol1;
    // An unreadable file returns false and leaves the rest of the panel unchanged.
    if (!readable(path)) return false;

    // A fresh panel drops everything from the previous track except the two navigation flags.
    InformationPanel fresh;
    fresh.infoButtonPrev = panel.infoButtonPrev;
    fresh.infoButtonNext = panel.infoButtonNext;
    panel = std::move(fresh);
    panel.infoLabelIns = localizedString("infoLabelIns");
    const char* home = std::getenv("HOME");
    panel.infoPath = abbreviatedFolder(path, home ? home : "");
    panel.infoimage = "file";

    // Only lower-case archive extensions are unpacked here; a package without a module keeps
    // the archive's own path.
    const std::string extension = extensionOf(fileNameOf(path));
    if (extension == "mdz" || extension == "zip" || extension == "lha" || extension == "umx") {
        // The player's own unpacker is preferred when set; entry 1 of the result becomes the path
        // read from then on.
        const UnpackResult unpacked =
            player.unpackArchive ? UnpackResult(player.unpackArchive(path)) : KVArchivHelper::entpacke(path);
        if (unpacked && unpacked->size() > 1) path = (*unpacked)[1];
    }
    panel.path = path;

    panel.infoURL = player.modInfoReader.getInfoURLForFile(path);
    panel.infoModtyp = player.modInfoReader.loadModTypFromFile(path);
    std::string name = player.modInfoReader.loadModTrackNameFromFile(path);

    // A file the libraries crash or hang on (tried by the reader process first) shows only what
    // the header tells.
    const std::string failure = player.vetBeforePlaying(path);
    mac::KVMilkyPlay::TrackInformation info;
    if (player.milkyplay && failure.empty())
        info = player.milkyplay->loadTrackInformationAtPath(path, player.settings.milkyplayScanSubSongs);
    int64_t lengthBytes = int64_t(info.SongLength) * 176400;
    // The header reader's length is used only when MilkyPlay gave none and the file passed
    // vetting.
    if (lengthBytes == 0 && failure.empty()) lengthBytes = player.modInfoReader.getSongLengthFromFile(path);
    panel.infoTime =
        lengthBytes > 0 ? minutesAndSeconds(lengthBytes / 176400) : localizedString("notAvailable");
    if (record.tbcol6) panel.infoDate2 = calendarText(*record.tbcol6);
    if (record.tbcol5) panel.infoDate = calendarText(*record.tbcol5);

    // Each reader runs only when those before it returned false; a vetting failure skips them all.
    if (!failure.empty())
        panel.tableComment = failure + "\n";
    else if (!fromMilkyPlay(info, panel, name) && !fromMikMod(player, panel, path, name))
        fromTfmx(player, panel, path, name);

    panel.infoSongname = name;
    if (panel.tableComment.empty()) panel.tableComment = " ";
    std::error_code error;
    // This is the size of the unpacked file when an archive was unpacked; a size error shows as "1
    // KB".
    const auto bytes = fs::file_size(path, error);
    panel.infoFilesize = infoFileSizeText(error ? 0 : static_cast<int64_t>(bytes));
    panel.subSongTabLabel = "Sub-Songs ( " + std::to_string(panel.infoSubSongRecord.size()) + " )";
    // The title keeps the record's stored file name, not the unpacked one.
    panel.title = name.empty() ? record.tbcol1 : name + " (" + record.tbcol1 + ")";
    panel.currentInfoIndex = index;
    return true;
}

} // namespace tarnolux
