#pragma once

// The player's transport: play, pause, stop, next and previous track or sub-song, pattern steps,
// the play actions, volume steps and the one-second tick that notices the end of a song, counts
// the play, moves on and writes the status line. It reaches the back ends only through the
// controller's per-file operations and the playlist through TransportHost. Main thread only.

#include "CacheFolder.h"
#include "modplayer.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

// What the transport needs of the playlist table, the library and the rest of the interface.
// The interface methods have quiet defaults so that a test host overrides only what it watches.
class TransportHost {
  public:
    virtual ~TransportHost() = default;

    // The shown list: the search result while a search is shown, else the playlist.
    virtual std::vector<TrackRecord>& shownList() = 0;
    // Every list a record may be in (library, playlist, search result): a record counted as
    // played is replaced in each of them.
    virtual std::vector<std::vector<TrackRecord>*> recordLists() = 0;
    virtual std::string activePlaylist() const = 0;
    virtual std::optional<int> selectedRow() const = 0;
    virtual void selectRow(int row) = 0;

    virtual void reloadTable() {}
    // A play was counted in the lists (the record as it is now): the count and date are to reach
    // the disk soon.
    virtual void playCounted(const TrackRecord&) {}
    virtual void scrollRowToVisible(int) {}
    // The open panel; adds to the shown list.
    virtual void loadlist() {}
    // Unpacks an archive; its second element is the module to play.
    virtual std::vector<std::string> unpackArchive(const std::string&) { return {}; }
    // Downloads a web address; the downloaded file's path, nothing on failure.
    virtual std::optional<std::string> download(const std::string&, bool /*useCache*/) {
        return std::nullopt;
    }
    struct DownloadProgress {
        std::string address;
        int64_t received = 0;
        int64_t expected = -1; // below 1 when the server sends no length
    };
    // The download running now, if any.
    virtual std::optional<DownloadProgress> downloadInProgress() const { return std::nullopt; }
    // Tells the world what plays: 1 with the track name and the module, 0 when stopped.
    virtual void exportStatus(int /*playing*/, const std::string& /*text*/, const ModFileInfo* /*song*/) {}
    // What is known of the playing song grew since its start (its length was found).
    virtual void songChanged(const ModFileInfo& /*song*/) {}
    virtual void beep() {}
    virtual void requestAttention() {}
    // Empties the information panel's sample, instrument and sub-song lists.
    virtual void clearInformationLists() {}
    virtual void storeSelectedRow(const std::string& /*playlist*/, int /*row*/) {}
    virtual void refreshInformation() {}
};

// What the transport shows; the interface copies it into its controls after each call.
struct TransportView {
    std::string statusLine;
    std::string statusToolTip;
    bool spinning = false;
    bool positionEnabled = false;
    int position = 0;
    int volume = 100; // the volume slider, 0-100
    // "play.png"/"pause.png" with textured windows, else the classic pair.
    std::string playButtonImage = "classicplay.png";
    bool texturedWindow = false;
    int playMenuIndex = 0;
    // The checked play-action menu item (0-3), none for another index.
    std::optional<int> checkedPlayAction = 0;
};

enum PlayAction : int { PlayListOnce = 0, LoopTrack = 1, LoopList = 2, RandomTrack = 3 };

// Fills the status-line template: %s, %tc, %to, %pc, %po, %l and %cpu, matched without regard
// to case. Each value is put in once; text taken from a module is never read as a placeholder.
struct StatusValues {
    std::optional<std::string> trackName; // nothing: %s stays
    std::string elapsed, total, position;
    std::optional<std::string> positionCount, library; // nothing: the placeholder stays
    std::optional<std::string> cpu;                    // nothing: %cpu is removed
};
std::string fillStatusLine(const std::string& format, const StatusValues& values);

class Transport {
  public:
    Transport(modplayer& player, TransportHost& host);

    // Play commands.
    void play();
    // Plays this record, whether the table shows it or not (a search may hide it); its row, when
    // shown, takes the track name the back end reads.
    void play(const TrackRecord& wanted);
    void next(bool keyRelease = false);
    void prev(bool keyRelease = false);
    void patternprev();
    void patternnext();
    void stop();
    // The program ends: stops what plays, and counts a song that ended by itself since the last
    // tick before the saves that follow.
    void quit();
    void pause();
    void doubleclick(bool rowClicked);
    void normalaction();
    // After a change of the back ends' options: stops what plays, sets the back ends up again and
    // plays that track on from where it was (paused when it was paused).
    void initplayer();

    // Play actions.
    void setNothing() { setPlayAction(playaction = PlayListOnce); }
    void setLoopOne() { setPlayAction(playaction = LoopTrack); }
    void setLoopAll() { setPlayAction(playaction = LoopList); }
    void setRandom() { setPlayAction(playaction = RandomTrack); }
    void setPlayAction(int index);

    // Volume: the slider's value to the back end; menu tag 1 up 10, 2 down 10, 3 silent.
    void setvolume();
    void setMenuVolume(int tag);

    // The one-second tick.
    void checkplayer();
    // A length of the playing song found since its start goes where it is shown.
    void takeFoundLength();

    int playaction = PlayListOnce;
    bool stopplay = true;
    std::string currentPlayingObj; // file name of the playing record
    // Its folder: file names alone are not unique, the record is found by folder and name.
    std::string currentPlayingFolder;
    std::string currentPlayingPlaylist;
    bool useCache = true;
    bool checkasactiv = false;
    std::string textas;
    // The status line's template.
    std::string formatStatusText = "\"%s\" %tc/%to (%pc/%po)";
    TransportView view;
    // Picks the random row; seeded with the time at start-up.
    uint32_t randomState = 1;

  private:
    // row: the record's row in the shown list, -1 when it is not shown.
    void start(TrackRecord copy, int row);
    bool playPath(const std::string& path, TrackRecord& copy, int row);
    void failStart();
    // When the playing song's back end crashed or hung: the song plays on another back end
    // (automatic choice) or is refused with the reason, and the list goes on. False when all is well.
    bool recoverFromBackEndFailure();
    // After a song ended (or failed): replays it or goes to the next track; a track that cannot
    // start is skipped, until as many failed in a row as the list has tracks.
    void moveOn(bool replay);
    void moveTo(int row);
    // Where Next and Previous step from: the selected row, else the row of the record that plays
    // (or played last) when the shown list holds it; nothing when neither is there.
    std::optional<int> rowToGoOnFrom() const;
    int randomRow(int rows);
    void countPlay();
    // The playing song is over (ended, failed or refused): nothing more of it is counted.
    void forgetPlayingSong();
    // After the song ended by itself: counts it, unless its back end rendered nothing but
    // silence (sounded false), which the status line tells.
    void finishEndedSong(std::optional<bool> sounded);
    // The same for a song found ended by a stop: when its late playback process has not said yet
    // whether it gave sound, that is left to the tick (endAwaited), nothing counted meanwhile.
    void settleEndedSong();
    // A song that ended by itself since the last tick is settled as the tick would, before a
    // command puts another song in its place or ends the list: it played through.
    void settleUnseenEnd();
    // Waits a moment (bounded) for the late answer a song found ended by a stop waits for.
    void awaitEndAnswer();
    std::string statusText(int64_t seconds);
    void setIdleStatus();

    modplayer& player;
    TransportHost& host;
    // A track that cannot start while the list plays on is skipped; after as many failures in
    // a row as the list has tracks, playback stops.
    bool startFailed = false;
    int failedInARow = 0;
    // The record that plays (or played last), as it was started.
    std::optional<TrackRecord> playingRecord;
    // The playing song was moved to this back end when the one before failed on it: why, which
    // the status line says while it plays.
    std::optional<std::string> handOver;
    // A song found ended by a stop waits for its process's answer on whether it gave sound.
    bool endAwaited = false;
};

} // namespace tarnolux
