// Play commands, play actions and the player tick.

#include "Transport.h"

#include "Localizable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace tarnolux {

namespace {

// How long a new play waits for the late answer on whether the song before gave sound.
constexpr std::chrono::milliseconds kEndAnswerWait{1000};

bool isWebAddress(const std::string& path) {
    return path.find("http:/") != std::string::npos || path.find("https:/") != std::string::npos ||
           path.find("ftp:/") != std::string::npos;
}

bool isArchive(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".mdz" || extension == ".zip" || extension == ".lha" || extension == ".umx";
}

bool readableFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

// The path with the home folder written as "~".
std::string abbreviateWithTilde(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return path;
    const std::string prefix(home);
    if (path.compare(0, prefix.size(), prefix) == 0 &&
        (path.size() == prefix.size() || path[prefix.size()] == '/'))
        return std::string(1, '~').append(path, prefix.size());
    return path;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

std::string fillStatusLine(const std::string& format, const StatusValues& values) {
    struct Placeholder {
        const char* name;
        const std::optional<std::string>* value;
        bool removeWhenMissing;
    };
    const std::optional<std::string> elapsed = values.elapsed, total = values.total,
                                     position = values.position;
    // Longer names first where one could begin another.
    const Placeholder placeholders[] = {
        {"%cpu", &values.cpu, true},
        {"%tc", &elapsed, false},
        {"%to", &total, false},
        {"%pc", &position, false},
        {"%po", &values.positionCount, false},
        {"%s", &values.trackName, false},
        {"%l", &values.library, false},
    };
    std::string out;
    for (size_t i = 0; i < format.size();) {
        bool matched = false;
        if (format[i] == '%') {
            for (const Placeholder& p : placeholders) {
                const size_t length = std::char_traits<char>::length(p.name);
                if (lower(format.substr(i, length)) != p.name) continue;
                if (p.value->has_value())
                    out += **p.value;
                else if (!p.removeWhenMissing)
                    out += format.substr(i, length);
                i += length;
                matched = true;
                break;
            }
        }
        if (!matched) out += format[i++];
    }
    return out;
}

Transport::Transport(modplayer& player, TransportHost& host) : player(player), host(host) {
    setIdleStatus();
}

void Transport::setIdleStatus() {
    view.statusLine = view.statusToolTip = versionStatusText();
}

void Transport::failStart() {
    // What played before is over too: a refused start leaves nothing current to count or go on from.
    forgetPlayingSong();
    startFailed = true;
    host.beep();
    setIdleStatus();
    host.requestAttention();
}

void Transport::play() {
    if (player.isactivemodFile()) {
        pause();
        return;
    }
    if (host.shownList().empty()) {
        host.loadlist();
        if (host.shownList().empty() || playaction == PlayListOnce) return;
    }
    if (!host.selectedRow()) host.selectRow(0);
    const int row = host.selectedRow().value_or(0);
    const std::vector<TrackRecord>& shown = host.shownList();
    if (row < 0 || size_t(row) >= shown.size()) return;
    start(shown[size_t(row)], row);
}

void Transport::play(const TrackRecord& wanted) {
    const std::vector<TrackRecord>& shown = host.shownList();
    const auto found =
        std::find_if(shown.begin(), shown.end(), [&](const TrackRecord& r) { return r.sameFile(wanted); });
    start(wanted, found == shown.end() ? -1 : int(found - shown.begin()));
}

void Transport::start(TrackRecord copy, int row) {
    std::string path = copy.tbcol3 + "/" + copy.tbcol1;

    if (isWebAddress(path)) {
        view.spinning = true;
        view.statusLine = view.statusToolTip = "Downloading: \"" + path + "\" ";
        const auto downloaded = host.download(path, useCache);
        view.spinning = false;
        if (!downloaded) {
            view.statusLine = view.statusToolTip = "Error by downloading " + path;
            return;
        }
        view.statusLine = "Finished downloading";
        path = *downloaded;
    } else if (!readableFile(path)) {
        failStart();
        player.setLastError("Could not load the file at " + abbreviateWithTilde(path));
        player.getLastError();
        return;
    }
    if (isArchive(path)) {
        // The module is the second element; an archive that gave none cannot be played.
        const auto unpacked = host.unpackArchive(path);
        if (unpacked.size() < 2) {
            failStart();
            player.setLastError("Found no module in the archive " + abbreviateWithTilde(path));
            player.getLastError();
            return;
        }
        path = unpacked[1];
    }
    playPath(path, copy, row);
}

bool Transport::playPath(const std::string& path, TrackRecord& copy, int row) {
    settleUnseenEnd();
    // Before it goes with this load.
    awaitEndAnswer();
    handOver.reset();
    host.clearInformationLists();
    if (!player.loadmodFileChoosingLib(path, copy, player.checkautolib)) {
        failStart();
        player.getLastError();
        return false;
    }
    std::vector<TrackRecord>& shown = host.shownList();
    bool changed = false;
    if (copy.tbcol2.empty()) {
        copy.tbcol2 = player.modfileInfo.Trackname;
        changed = true;
    }
    if (copy.tbcol_tracker.empty()) {
        copy.tbcol_tracker = player.modfileInfo.ModType;
        changed = true;
    }
    if (changed && row >= 0 && size_t(row) < shown.size()) shown[size_t(row)] = copy;
    for (size_t i = 0; i <= 100; ++i) player.fa[i].assign(1, '0');
    const bool stoppedBefore = stopplay;
    stopplay = false;
    view.position = 1;
    currentPlayingObj = player.modfileInfo.OriginalFilenameExt;
    currentPlayingFolder = copy.tbcol3;
    playingRecord = copy;
    currentPlayingPlaylist = host.activePlaylist();
    player.playingPlaylist = currentPlayingPlaylist;
    if (!player.playmodFile()) {
        // Its sound output did not open: refused as a file that does not load, and not counted.
        const std::string reason = player.lastErrorString;
        stopplay = stoppedBefore;
        player.stopmodFile();
        player.setLastError(reason);
        failStart();
        player.getLastError();
        return false;
    }
    if (row >= 0) host.scrollRowToVisible(row);
    host.exportStatus(1, player.modfileInfo.Trackname, &player.modfileInfo);
    host.reloadTable();
    return true;
}

void Transport::moveTo(int row) {
    host.selectRow(row);
    host.reloadTable();
    stopplay = true;
    if (player.isactivemodFile()) stop();
    play();
}

std::optional<int> Transport::rowToGoOnFrom() const {
    if (const std::optional<int> selected = host.selectedRow()) return selected;
    // A click beside the rows leaves none selected: the list goes on from the song, not from its
    // start again.
    if (!playingRecord) return std::nullopt;
    const std::vector<TrackRecord>& shown = host.shownList();
    const auto found = std::find_if(shown.begin(), shown.end(),
                                    [&](const TrackRecord& r) { return r.sameFile(*playingRecord); });
    if (found == shown.end()) return std::nullopt;
    return int(found - shown.begin());
}

int Transport::randomRow(int rows) {
    // A small linear congruential generator: reproducible in tests, seeded with the time.
    randomState = randomState * 1103515245u + 12345u;
    return int((randomState >> 8) % uint32_t(rows));
}

void Transport::next(bool keyRelease) {
    if (keyRelease) return;
    ModFileInfo& info = player.modfileInfo;
    if (info.TotalSubSongs && *info.TotalSubSongs > 0 && info.CurrentSubSong + 1 <= *info.TotalSubSongs) {
        player.playmodFile();
        player.switchSubSong(info.CurrentSubSong + 1);
        stopplay = false;
        return;
    }
    // A sub-song goes on in the same module; another row takes the place of the song.
    settleUnseenEnd();
    const int rows = int(host.shownList().size());
    if (rows == 0) return;
    const std::optional<int> from = rowToGoOnFrom();
    int row = from ? *from + 1 : 0;
    if (row >= rows) {
        if (playaction == PlayListOnce) {
            stopplay = true;
            return;
        }
        row = 0;
    }
    if (playaction == RandomTrack) row = randomRow(rows);
    moveTo(row);
}

void Transport::prev(bool keyRelease) {
    if (keyRelease) return;
    settleUnseenEnd();
    if (host.shownList().empty()) {
        host.loadlist();
        if (host.shownList().empty() || playaction == PlayListOnce) return;
    }
    const int rows = int(host.shownList().size());
    const std::optional<int> from = rowToGoOnFrom();
    int row = from ? *from - 1 : rows - 1;
    if (row < 0) {
        if (playaction == PlayListOnce) return;
        row = rows - 1;
    }
    if (playaction == RandomTrack) row = randomRow(rows);
    moveTo(row);
}

void Transport::patternprev() {
    if (!player.isactivemodFile()) return;
    const int position = player.getSngPosition();
    if (position > 1) player.setSngPosition(position - 1);
}

void Transport::patternnext() {
    if (!player.isactivemodFile()) return;
    const int position = player.getSngPosition();
    if (position < player.modfileInfo.PositionCount) player.setSngPosition(position + 1);
}

void Transport::stop() {
    const bool active = player.isactivemodFile();
    // A back end that failed as it was stopped has nothing more to say: the user asked for silence.
    // Its song did not play through.
    if (player.takePlaybackFailure()) forgetPlayingSong();
    handOver.reset();
    if (!active) {
        // A song that ended by itself since the last tick is counted now; the tick does not go on
        // from it (nor from a track that could not start) to the next one. A late playback process
        // is waited for as at the song's end: the tick counts the song once it said whether the
        // song gave sound.
        if (!stopplay && !currentPlayingObj.empty()) settleEndedSong();
        stopplay = true;
        return;
    }
    stopplay = true;
    if (player.stopmodFile()) {
        host.exportStatus(0, "", nullptr);
        setIdleStatus();
    } else {
        stopplay = false;
    }
}

void Transport::pause() {
    player.togglepausemodFile();
}

void Transport::doubleclick(bool rowClicked) {
    if (!rowClicked || !host.selectedRow()) return;
    if (player.isactivemodFile()) stop();
    play();
}

void Transport::normalaction() {
    host.storeSelectedRow(host.activePlaylist(), host.selectedRow().value_or(-1));
    host.refreshInformation();
}

void Transport::initplayer() {
    int position = 0;
    const std::optional<TrackRecord> playing = playingRecord;
    const bool wasPlaying = player.isactivemodFile();
    const bool wasPaused = wasPlaying && player.ispausedmodFile();
    if (wasPlaying) {
        position = player.getSngPosition();
        // Through stop: so that the tick does not take this for the song's end and count a play.
        stop();
    }
    player.resetLibs();
    // TFMX counts its position in seconds from 0: its first second plays on too.
    if (!wasPlaying) return;
    // The song that played, whichever row is selected meanwhile.
    if (playing)
        play(*playing);
    else
        play();
    player.setSngPosition(position);
    view.position = position;
    if (wasPaused) pause();
}

void Transport::setPlayAction(int index) {
    view.playMenuIndex = index;
    view.checkedPlayAction = index >= 0 && index <= 3 ? std::optional<int>(index) : std::nullopt;
}

void Transport::setvolume() {
    player.volumecontrol = view.volume;
    player.setSngVolume(view.volume);
}

void Transport::setMenuVolume(int tag) {
    if (tag == 1) view.volume = std::min(view.volume + 10, 100);
    if (tag == 2) view.volume = std::max(view.volume - 10, 0);
    if (tag == 3) view.volume = 0;
    setvolume();
}

void Transport::countPlay() {
    const std::string folder = currentPlayingFolder, name = currentPlayingObj;
    std::optional<TrackRecord> counted;
    for (std::vector<TrackRecord>* list : host.recordLists()) {
        for (TrackRecord& record : *list) {
            if (record.tbcol1 != name || record.tbcol3 != folder) continue;
            if (!counted) {
                counted = record;
                counted->tbcol4 = std::to_string(std::atoi(record.tbcol4.c_str()) + 1);
                // To the second, as the settings file keeps it.
                counted->tbcol6 = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
            }
            record = *counted;
            break;
        }
    }
    host.reloadTable();
    if (counted) host.playCounted(*counted);
}

void Transport::settleEndedSong() {
    bool awaited = false;
    const std::optional<bool> sounded = player.songGaveSound(&awaited);
    endAwaited = false;
    if (player.takePlaybackFailure())
        forgetPlayingSong();
    else if (awaited)
        endAwaited = true;
    else
        finishEndedSong(sounded);
}

void Transport::awaitEndAnswer() {
    // The song before ended and its late process has not said yet whether it gave sound: it is
    // given a moment. Without that answer it is not counted.
    const auto asked = std::chrono::steady_clock::now();
    while (endAwaited) {
        settleEndedSong();
        if (!endAwaited) break;
        if (std::chrono::steady_clock::now() - asked >= kEndAnswerWait) {
            forgetPlayingSong();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Transport::quit() {
    // A song still playing is stopped and not counted; one that ended by itself since the last
    // tick is counted as a stop counts it, and no tick comes after this one to wait for its
    // process's answer.
    stop();
    awaitEndAnswer();
}

void Transport::settleUnseenEnd() {
    if (stopplay || endAwaited || currentPlayingObj.empty()) return;
    if (player.ispausedmodFile() || player.isactivemodFile()) return;
    settleEndedSong();
}

void Transport::forgetPlayingSong() {
    endAwaited = false;
    currentPlayingObj.clear();
    currentPlayingFolder.clear();
    currentPlayingPlaylist.clear();
}

void Transport::finishEndedSong(std::optional<bool> sounded) {
    if (currentPlayingObj.empty()) return;
    // Decided by what the back end rendered: a song that ended before a sound of it was heard has
    // not been played, however long it claims to be.
    if (sounded == false) {
        const ModFileInfo& info = player.modfileInfo;
        const std::string name = info.Trackname.empty() ? currentPlayingObj : info.Trackname;
        // Until the next track's status takes its place.
        view.statusLine = view.statusToolTip = "\"" + name + "\" gave no sound and is not counted as played";
    } else {
        countPlay();
    }
    forgetPlayingSong();
}

bool Transport::recoverFromBackEndFailure() {
    const auto failure = player.takePlaybackFailure();
    if (!failure) return false;
    // It did not play through: no play is counted.
    forgetPlayingSong();
    startFailed = false;
    // Only a library that crashed or hung on the file gives way to the next one. A lost sound
    // output ends the song (another back end would have none either); so does a process ended
    // from outside, or one that answered wrong: the next back end would only play the song again
    // from its start.
    if (playingRecord && player.checkautolib && !player.lostItsOutput() &&
        player.playbackFailureBlamesLibrary()) {
        // The next back end in the user's order that takes it: the failed one is passed over
        // for this file from now on.
        const TrackRecord record = *playingRecord;
        play(record);
        if (!startFailed) {
            // Said as it plays on, as every hand-over is: the song is not lost.
            handOver = player.playbackFailureReason();
            view.statusLine = view.statusToolTip =
                statusText(player.elapsedSngTime() / 1024 + 1) + " - after " + *handOver;
            return true;
        }
    } else {
        player.setLastError(*failure);
        failStart();
        player.getLastError();
    }
    // On as after the song's end: the next track where a list plays (a track that cannot play
    // is not looped).
    if (playaction == LoopTrack)
        stopplay = true;
    else
        moveOn(false);
    return true;
}

void Transport::moveOn(bool replay) {
    startFailed = false;
    if (replay)
        play();
    else
        next();
    failedInARow = startFailed ? failedInARow + 1 : 0;
    if (startFailed && !replay && failedInARow < int(host.shownList().size())) {
        stopplay = false; // the next tick goes on to the track after it
        return;
    }
    if (startFailed) failedInARow = 0;
    if (stopplay) stop();
}

void Transport::takeFoundLength() {
    if (player.takeFoundLength() && !currentPlayingObj.empty()) host.songChanged(player.modfileInfo);
}

void Transport::checkplayer() {
    takeFoundLength();
    const bool textured = view.texturedWindow;
    const std::string playImage = textured ? "play.png" : "classicplay.png";
    const std::string pauseImage = textured ? "pause.png" : "classicpause.png";
    if (player.ispausedmodFile()) {
        view.playButtonImage = playImage;
        return;
    }
    if (!player.isactivemodFile()) {
        // A song that ended before a stop waits for its late process's answer.
        if (endAwaited) {
            settleEndedSong();
            if (endAwaited) return;
        }
        // The song's end: whether it gave sound is asked now, which also finds a playback process
        // that went away at the end (its library crashed there: the song is not counted).
        const bool ended = !stopplay && !currentPlayingObj.empty();
        bool awaited = false;
        const std::optional<bool> sounded = ended ? player.songGaveSound(&awaited) : std::nullopt;
        if (recoverFromBackEndFailure()) return;
        // A late playback process answers with a later tick: the song's end waits for it.
        if (awaited) return;
        view.positionEnabled = false;
        view.playButtonImage = playImage;
        if (!stopplay) {
            handOver.reset();
            // The song ended by itself. One that gave no sound is not looped.
            finishEndedSong(sounded);
            if (sounded == false && playaction == LoopTrack)
                stopplay = true;
            else
                moveOn(playaction == LoopTrack);
        } else {
            stop();
        }
        return;
    }
    const int64_t seconds = player.getSngTime() / 1024 + 1;
    if (seconds == 1 || seconds % 5 == 0) player.getSngLength(2);
    view.positionEnabled = player.activeLIB != TFMXLib;
    const std::string status = statusText(seconds);
    if (const auto download = host.downloadInProgress()) {
        char progress[64];
        if (download->expected > 0)
            std::snprintf(progress, sizeof progress, "%.0lf%% ",
                          double(download->received) / double(download->expected) * 100.0);
        else // the server sent no length: what came so far
            std::snprintf(progress, sizeof progress, "%.0lf KB ", double(download->received) / 1024.0);
        view.statusLine = "Downloading file: " + std::string(progress) + "\"" + download->address + "\"  ";
    } else {
        view.statusLine = view.statusToolTip = handOver ? status + " - after " + *handOver : status;
    }
    view.position = player.getSngPosition();
    view.playButtonImage = pauseImage;
    player.updatemodFile();
}

std::string Transport::statusText(int64_t seconds) {
    const ModFileInfo& info = player.modfileInfo;
    StatusValues values;
    values.trackName = info.Trackname.empty() ? info.Filename : info.Trackname;
    if (player.activeLIB == TFMXLib && player.tfmx) {
        values.elapsed = std::to_string(player.tfmx->getCurrentPositionInSong());
        values.total = std::to_string(player.tfmx->getSongLength());
        values.position = std::to_string(player.tfmx->getCurrentSong());
    } else {
        // The tick counts the second under way, so a song's last tick would show one more second
        // than its length: the time shown stops at a known length, unless the song loops.
        const MusicSettings& options = player.settings;
        const bool loops = (player.activeLIB == MilkyPlayLib && options.milkyplayCheckLooping) ||
                           (player.activeLIB == BASSMODLib && options.bassmodSetCheckLooping) ||
                           (player.activeLIB == MikModLib && options.mikmodSetCheckLooping);
        values.elapsed =
            minutesAndSeconds(info.TotalTime > 0 && !loops ? std::min(seconds, info.TotalTime) : seconds);
        values.total = info.TrackLength;
        values.position = std::to_string(player.getSngPosition());
    }
    values.positionCount = std::to_string(info.PositionCount);
    values.library = info.PlayingMusicLib;
    if (player.activeLIB == BASSMODLib) {
        char cpu[32];
        std::snprintf(cpu, sizeof cpu, "%.02f%%", double(player.getLIBCPUUsage()));
        values.cpu = cpu;
    }
    return fillStatusLine(formatStatusText, values);
}

} // namespace tarnolux
