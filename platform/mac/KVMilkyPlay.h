#pragma once

// The module-player framework, rebuilt on libxmp: loads a module for playing, plays it through the
// sound output, describes it (sub-songs from libxmp's sequences, position times), measures song
// lengths and writes a module out as WAV. Calls come from one thread; the sound output renders on
// its own thread under the object's lock.

#include "AudioOutput.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mac {

class KVMilkyPlay {
  public:
    struct Song {
        int Start = 0;  // first position
        int End = 0;    // last position
        int Length = 0; // seconds
        int SongNumberInFile = 0;
    };
    // The information dictionary; FilePath empty means the file could not be read.
    struct TrackInformation {
        std::string Trackname;
        std::string Comment;
        int PatternCount = 0;
        int PositionCount = 0;
        int BPM = 0;
        int InstrumentCount = 0;
        int SongLength = 0;             // seconds
        std::vector<int> TimePositions; // seconds at the start of each position
        std::optional<int> SongsCount;  // index of the last sub-song; only when scanned
        std::map<int, Song> Songs;      // keyed 0 to SongsCount
        std::vector<std::string> Instruments;
        std::vector<std::string> Samples;
        std::string FilePath;
    };

    KVMilkyPlay();
    ~KVMilkyPlay();
    KVMilkyPlay(const KVMilkyPlay&) = delete;
    KVMilkyPlay& operator=(const KVMilkyPlay&) = delete;

    bool loadFileAtPath(const std::string& path, bool scanSubSongs);
    TrackInformation getTrackInformation() const;
    TrackInformation loadTrackInformationAtPath(const std::string& path, bool scanSubSongs) const;
    // Seconds of the sub-song (0-based; -1 the song the file starts with), 0 when there is none.
    int getSongLengthFromFile(const std::string& path, bool scanSubSongs, int subSong);

    // False with the reason in getLastError() when the sound output does not open.
    bool play();
    void togglePause();
    bool stop();
    bool isPlaying() const;
    // Why the sound output went away while it played; nothing while all is well.
    std::optional<std::string> outputLost() const { return output.lost(); }
    bool isPaused() const;
    // How much of the song the sound output took since it was loaded, in 1/1024 s: it stands
    // still while the output takes nothing (paused, or its server stalls).
    int64_t playedTime() const;
    // Whether what the player rendered since the song started held a sample other than silence;
    // a song rendered while the volume was 0 counts as sounded, since that says nothing of it.
    bool hasSounded() const;
    // 0-200, where 200 is the module's own level (what writeTrack writes); the controller sends
    // twice its 0-100 volume.
    void setVolume(int volume);
    // libxmp's volume for ours: 100 is its unity.
    static int libraryVolume(int volume) { return volume / 2; }
    int getPosition() const;
    void setPosition(int position);
    int getSpeed() const;
    int getPatternLength(int position) const;
    void switchToSubSong(int subSong); // 1-based
    int getPlayModeType() const { return 0; }
    int getFCOverallPosition() const;

    void setLoopSong(bool on) { options.loop = on; }
    void setHighQuality(bool on) { options.highQuality = on; }
    void set3Octaveslimit(bool on) { options.threeOctaves = on; }
    void set8xxEffect(bool on) { options.effect8xx = on; }
    void setE8xEffect(bool on) { options.effectE8x = on; }
    void setPlayMode(int index) { options.playMode = index; }
    void setFrequenz(int rate) { options.rate = rate == 22000 ? 22000 : 44100; }
    void setSampleShift(int shift) { options.sampleShift = shift; }
    // Applies the options to the playing module.
    void update();

    // 44100 Hz 16-bit stereo; seconds written, 0 on failure.
    int writeTrack(const std::string& modulePath, const std::string& wavPath);
    bool writeTrackAsXM(const std::string& modulePath, const std::string& xmPath);

    std::string getLastError() const;
    std::optional<std::string> getLibraryVersion() const;
    std::optional<std::string> getDriverVersion() const;

    // Decodes the loaded module once through, without sound output, as 44100 Hz 16-bit stereo;
    // the frames written, 0 at the song's end.
    size_t decode(int16_t* samples, size_t frames);

    struct Options {
        bool loop = false;
        bool highQuality = true;
        bool threeOctaves = false;
        bool effect8xx = true;
        bool effectE8x = false;
        int playMode = 0;
        int rate = 44100;
        int sampleShift = 1;
    };
    const Options& currentOptions() const { return options; }

  private:
    struct Context;
    bool startPlayer(Context& context, int rate) const;
    void applyOptions(Context& context) const;
    void render(void* buffer, uint32_t bytes);

    mutable std::mutex lock;
    std::unique_ptr<Context> loaded;
    Options options;
    int volume = 200;
    bool playing = false;
    bool paused = false;
    int playingRate = 44100;
    int64_t playedNanoseconds = 0; // of the loaded song, through the sound output
    AudioOutput output;
    mutable std::string lastError;
};

} // namespace mac
