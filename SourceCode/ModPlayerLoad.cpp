// Loading a file through the active back end and describing the loaded module.

#include "ModuleInfo.h"
#include "TRNModInfoReader.h"
#include "modplayer.h"

#include <mikmod.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <strings.h>

namespace tarnolux {

namespace {

// A module without a comment shows a blank.
const std::string kNoComment = " ";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// "<prefix>"<reason>"<between>\n\nFile : "<path>""
std::string loadError(const std::string& prefix, const std::string& reason, const std::string& between,
                      const std::string& path) {
    return prefix + quoted(reason) + between + "\n\nFile : " + quoted(path);
}

// A TFMX file named the Amiga way, its type in front ("mdat.NAME", "smpl.NAME"), is named by
// what follows; any other by its name without extension.
std::string tfmxFileTitle(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const size_t dot = name.find('.');
    if (dot != std::string::npos && dot + 1 < name.size())
        for (const char* type : {"mdat", "tfmx", "tfx", "smpl", "smp", "spl", "sam"})
            if (strcasecmp(name.substr(0, dot).c_str(), type) == 0) return name.substr(dot + 1);
    return file.stem().string();
}

} // namespace

bool modplayer::loadmodFile(const std::string& path, const TrackRecord& object) {
    const std::filesystem::path file(path);
    modfileInfo = ModFileInfo{};
    tfmxSongShown = false;
    modfileInfo.CurrentPlayingLib = libInfo;
    modfileInfo.Filename = file.stem().string();
    modfileInfo.FilenameExt = file.filename().string();
    modfileInfo.OriginalFilenameExt = object.tbcol1;
    modfileInfo.Fullpath = path;
    modfileInfo.TrackCount = std::atoi(object.tbcol4.c_str());
    modfileInfo.TrackLength = "0:00";
    measuredLength = false;
    // The stored length is in 1/176400 s; the field holds seconds.
    modfileInfo.TotalTime = object.tbcol_length.value_or(0) / 176400;
    setActiveLib();
    subsong_record.clear();
    freeMikMod(); // libmikmod holds one player: a module left loaded would play on
    // The song before is over: how its process ended still refuses its file if it crashed.
    if (settleEndingPlayback()) playbackFailure.clear();
    endPlaybackProcess();
    if (bassmod.BASSMOD_MusicIsActive() == mac::BASSMOD_ACTIVE_STOPPED) bassmodOutput.close();

    bool loaded = false;
    if (playsInOwnProcess()) {
        // Refused as at the failure itself, saying why it is not tried again.
        if (const auto reason = crashedBefore(path, activeLIB)) {
            loadFailures.push_back(*reason +
                                   " earlier in this run; the file is not given to that library again "
                                   "until Tarnolux restarts or the file changes");
            lastErrorString = "Could not play the file " + quoted(path) + ": " + loadFailures.back();
            return false;
        }
        loaded = loadInPlaybackProcess(path);
    } else {
        // A file that crashes or hangs a library in the reader process is not given to it here.
        // Within what is left of the play command's time.
        const auto limit = reader.timeLimit;
        reader.timeLimit = std::clamp(loadWait, std::chrono::milliseconds(1), limit);
        const std::string failure = vetBeforePlaying(path);
        reader.timeLimit = limit;
        if (!failure.empty()) {
            lastErrorString = "Could not play the file " + quoted(path) + ": " + failure;
            return false;
        }
        loaded = loadActiveLib(path);
    }
    if (!loaded) return false;

    // The back ends give the header's bytes as they are; the record may store this name.
    modfileInfo.Trackname = printableText(modfileInfo.Trackname);
    updateLibraryTrackName(path, object);
    modfileInfo.ModType = modInfoReader.loadModTypFromFile(path);
    modfileInfo.Trackname = modInfoReader.loadModTrackNameFromFile(path);
    modfileInfo.PlayingMusicLib = libInfo;
    modfileInfo.RunningTime = 0;
    return true;
}

bool modplayer::loadActiveLib(const std::string& path) {
    bool loaded = false;
    switch (activeLIB) {
    case MikModLib:
        loaded = loadMikMod(path);
        break;
    case TFMXLib:
        loaded = loadTFMX(path);
        break;
    case BASSMODLib:
        loaded = loadBASSMOD(path);
        break;
    case MilkyPlayLib:
        loaded = loadMilkyPlay(path);
        break;
    default:
        lastErrorString = "No player library is selected";
        break;
    }
    if (!loaded) return false;
    setRunningTime(0);
    if (activeLIB == MikModLib && mikMod) modfileInfo.NumberOfChannels = mikMod->numchn;
    // The position slider's range; in a playback process it goes to the player with every answer.
    if (activeLIB != TFMXLib) positionMax = modfileInfo.PositionCount;
    return true;
}

bool modplayer::loadmodFileChoosingLib(const std::string& path, const TrackRecord& object, bool automatic) {
    // One play command waits at most so long on loads, however many back ends hang: each try gets
    // its share of what is left.
    const auto started = std::chrono::steady_clock::now();
    const auto shareLeft = [&](size_t tries) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        loadWait = std::max(std::chrono::milliseconds(0), playCommandLimit - spent) / int64_t(tries);
    };
    loadFailures.clear();
    bool loaded = false;
    std::string reason;
    if (!automatic) {
        shareLeft(1);
        loaded = loadmodFile(path, object);
    } else {
        // The TFMX back end only says that a file is no TFMX song: for a file of another format,
        // what the other back ends found is the reason it cannot play.
        const bool tfmxSong = TRNModInfoReader::_identifyTFMXModuleAtPath(path).has_value();
        for (size_t row = 0; row < recordlib.size() && !loaded; ++row) {
            selectedLibRow = row;
            selectlib();
            shareLeft(recordlib.size() - row);
            loaded = loadmodFile(path, object);
            if (!loaded && (activeLIB != TFMXLib || tfmxSong || reason.empty())) reason = lastErrorString;
        }
    }
    if (loaded) return true;
    // That libraries crashed, hung or were ended on the file says more than another's "not
    // recognised": each is named.
    if (!loadFailures.empty()) {
        reason = "Could not play the file " + quoted(path) + ": " + loadFailures.front();
        for (size_t i = 1; i < loadFailures.size(); ++i) reason += "; " + loadFailures[i];
    }
    if (!reason.empty()) lastErrorString = reason;
    return false;
}

bool modplayer::loadMikMod(const std::string& path) {
    mikmodReverbMax = 15;
    mikmodSpeedMin = 32;
    mikmodSpeedMax = 255;
    subsongWindowVisible = false;
    if (!initMikMod()) return false;
    mikMod = mikmodOutput.locked([&] { return Player_Load(path.c_str(), 255, 1); });
    if (!mikMod) {
        lastErrorString = loadError("(MIKMOD) Error : ", MikMod_strerror(MikMod_errno), " ", path);
        exitMikMod();
        return false;
    }
    mikmodOutput.locked([&] {
        mikMod->loop = settings.mikmodSetCheckLooping;
        mikMod->fadeout = settings.mikmodSetFadeOut;
        mikMod->extspd = settings.mikmodSetCheckExtendedSpeed;
        mikMod->panflag = settings.mikmodSetCheckPanningEffect;
        modfileInfo.Trackname = mikMod->songname ? mikMod->songname : "";
        modfileInfo.Kommentar =
            mikMod->comment && *mikMod->comment ? std::string(mikMod->comment) : kNoComment;
        modfileInfo.BPM = mikMod->bpm;
        modfileInfo.PatternCount = mikMod->numpat;
        modfileInfo.PositionCount = mikMod->numpos;
        modfileInfo.InstrumentCount = mikMod->numins;
    });
    return true;
}

bool modplayer::loadTFMX(const std::string& path) {
    if (!tfmx) {
        lastErrorString = mac::KVTFMX::initError();
        return false;
    }
    if (!tfmx->loadFileAtPath(path)) {
        lastErrorString = tfmx->getLastError();
        return false;
    }
    const auto info = tfmx->getTrackInformation();
    char song[32];
    std::snprintf(song, sizeof song, " %d : ", tfmx->getCurrentSong());
    modfileInfo.Trackname = song + info.Trackname;
    modfileInfo.Kommentar = kNoComment;
    modfileInfo.PatternCount = info.PatternCount;
    modfileInfo.PositionCount = info.SongsCount;
    modfileInfo.BPM = 0;
    modfileInfo.InstrumentCount = 0;
    showTfmxLengths();
    // TFMX files hold no track name: the status line and the media controls show this one.
    modfileInfo.Filename = tfmxFileTitle(path);
    textNumberSubSongs = std::to_string(info.SongsCount) + " tracks";
    subsongWindowVisible = true;
    tfmxSongShown = true;
    return true;
}

void modplayer::showTfmxLengths() {
    const auto info = tfmx->getTrackInformation();
    subsong_record.clear();
    for (int i = 1; i <= info.SongsCount; ++i) {
        const auto song = info.Songs.find(i);
        if (song == info.Songs.end()) continue;
        char number[16];
        std::snprintf(number, sizeof number, "%2d", i);
        subsong_record.push_back({number, song->second.Start, song->second.End, song->second.Length});
    }
    modfileInfo.TrackLength = info.TrackLength;
    // The stored length stays for a song that plays on, and until the song's own is found.
    if (const int seconds = tfmx->getSongSeconds(); seconds > 0) modfileInfo.TotalTime = seconds;
    positionMax = tfmx->getSongLength();
}

bool modplayer::takeFoundLength() {
    if (!tfmxLengthFound.exchange(false) || activeLIB != TFMXLib || !tfmx || !tfmxSongShown) return false;
    showTfmxLengths();
    return true;
}

bool modplayer::loadBASSMOD(const std::string& path) {
    subsongWindowVisible = false;
    bassmod.BASSMOD_MusicFree();
    if (!bassmod.BASSMOD_MusicLoad(false, path.c_str(), 0, 0, GetBassmodFlags())) {
        lastErrorString =
            loadError("(BASSMOD) Error : ", getBassModeErrorString(bassmod.BASSMOD_ErrorGetCode()), "", path);
        return false;
    }
    setBassmodAmlifyAndPanSep(1);
    setBassmodAmlifyAndPanSep(2);
    const char* name = bassmod.BASSMOD_MusicGetName();
    modfileInfo.Trackname = name ? name : "";
    modfileInfo.Kommentar = kNoComment;
    modfileInfo.PatternCount = 0;
    modfileInfo.PositionCount = static_cast<int>(std::max<int64_t>(bassmod.BASSMOD_MusicGetLength(false), 0));
    modfileInfo.BPM = 0;
    modfileInfo.InstrumentCount = 0;
    const int64_t bytes = bassmod.BASSMOD_MusicGetLength(true);
    if (bytes > 0) {
        setLengthSeconds(bytes / bassmodBytesPerSecond());
        measuredLength = true;
    }
    return true;
}

bool modplayer::loadMilkyPlay(const std::string& path) {
    subsongWindowVisible = false;
    if (!milkyplay) return false;
    if (!milkyplay->loadFileAtPath(path, settings.milkyplayScanSubSongs)) {
        lastErrorString = loadError("(MilkyPlay) Error : ", milkyplay->getLastError(), "", path);
        return false;
    }
    _setMilkyplayPlayOptions(false);
    auto info = milkyplay->getTrackInformation();
    if (!settings.milkyplayScanSubSongs) info.SongsCount.reset();
    modfileInfo.Trackname = info.Trackname;
    modfileInfo.Kommentar = info.Comment.empty() ? kNoComment : info.Comment;
    modfileInfo.PatternCount = info.PatternCount;
    modfileInfo.PositionCount = info.PositionCount;
    modfileInfo.BPM = info.BPM;
    modfileInfo.InstrumentCount = info.InstrumentCount;
    if (info.SongLength != 0) {
        setLengthSeconds(info.SongLength);
        measuredLength = true;
        modfileInfo.TimePositions = info.TimePositions;
    }
    modfileInfo.CurrentSubSong = 0;
    modfileInfo.TotalSubSongs = info.SongsCount;
    if (!info.SongsCount) return true;
    for (int i = 0; i <= *info.SongsCount; ++i) {
        const auto& song = info.Songs[i];
        char number[16];
        std::snprintf(number, sizeof number, "%2d", i + 1);
        subsong_record.push_back({number, song.Start, song.End, song.Length});
    }
    textNumberSubSongs = std::to_string(*info.SongsCount + 1) + " tracks";
    subsongWindowVisible = subsong_record.size() >= 2;
    return true;
}

void modplayer::setLengthSeconds(int64_t seconds) {
    modfileInfo.TrackLength = minutesAndSeconds(seconds);
    modfileInfo.TotalTime = seconds;
}

// A record without a track name gets the loaded module's. The record is found by its full path:
// file names alone are not unique (two folders, or a module unpacked from an archive).
void modplayer::updateLibraryTrackName(const std::string& path, const TrackRecord& object) {
    const std::string wanted = object.tbcol3.empty() ? path : object.fullPath();
    const auto found = std::find_if(main_record.begin(), main_record.end(),
                                    [&](const TrackRecord& r) { return r.fullPath() == wanted; });
    if (found == main_record.end() || !found->tbcol2.empty()) return;
    const TrackRecord old = *found;
    TrackRecord named = old;
    named.tbcol2 = modfileInfo.Trackname;
    *found = named;
    const auto shown = std::find(record.begin(), record.end(), old);
    if (shown != record.end()) *shown = named;
    if (playlistChanged) playlistChanged();
}

} // namespace tarnolux
