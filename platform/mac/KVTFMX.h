#pragma once

// The TFMX player framework. It plays a song file and its sample file through the sound output
// with the project's own TFMX replay, reached through TfmxReplay (TfmxMachineReplay.cpp).
// Without a replay, init() gives nothing and the player counts as unavailable.

#include "AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mac {

// What the framework needs of a TFMX replay: 44100 Hz 16-bit stereo from a loaded pair.
class TfmxReplay {
  public:
    virtual ~TfmxReplay() = default;
    // Either file of the pair; false with a reason.
    virtual bool load(const std::string& path, std::string& error) = 0;
    virtual int songCount() const = 0;
    virtual void startSong(int song) = 0; // 1-based
    virtual int positions() const = 0;    // positions of the current song
    // Whether the current song ends by itself within what positions() measured; one that does not
    // plays on past it, and positions() is no length of it.
    virtual bool ends() const = 0;
    struct Length {
        int positions = 0;
        bool ends = false;
    };
    // positions() and ends() of a song (1-based), found by rendering it through on a machine of its
    // own: seconds for a long song. Nothing when stop() says so before it is found.
    virtual std::optional<Length> measure(int song, const std::function<bool()>& stop) const = 0;
    virtual int position() const = 0;
    virtual uint64_t elapsedFrames() const = 0; // rendered since the song started
    virtual std::string name() const = 0;
    virtual void setOutput(bool stereo, bool sixteenBit, bool loop) = 0;
    // Frames rendered; fewer than asked once the song has ended.
    virtual size_t render(int16_t* samples, size_t frames) = 0;
    virtual std::string version() const = 0;
};

// The built-in replay.
std::unique_ptr<TfmxReplay> makeTfmxReplay();

class KVTFMX {
  public:
    struct Song {
        int Start = 0;
        int End = 0;
        int Length = 0;
        int SongNumberInFile = 0;
        bool operator==(const Song&) const = default;
    };
    struct TrackInformation {
        std::string Trackname;
        int PatternCount = 0;
        std::string TrackLength;
        std::vector<std::string> Comment;
        std::string FilePath; // empty: not valid
        int SongsCount = 0;
        std::map<int, Song> Songs; // keyed 1 to SongsCount
    };

    // Nothing when the player cannot work (no replay built in); the reason is initError().
    static std::unique_ptr<KVTFMX> init();
    static std::string initError();
    ~KVTFMX();
    KVTFMX(const KVTFMX&) = delete;
    KVTFMX& operator=(const KVTFMX&) = delete;

    void setStereo(bool on) { stereo = on; }
    void set16BitOutput(bool on) { sixteenBit = on; }
    void setLoopSong(bool on) { loop = on; }

    // The songs' lengths are found afterwards, on a thread of their own: the playing song's first.
    bool loadFileAtPath(const std::string& path);
    // The loaded file's songs, with the lengths found so far (0 for one not found yet).
    TrackInformation getTrackInformation() const;
    // A file's songs, with the lengths known of it so far (those of the loaded file, or of the
    // file whose information was asked last), finding none.
    TrackInformation readInformationAtPath(const std::string& path) const;
    // As readInformationAtPath; the lengths not known yet are found afterwards on a thread of
    // their own, and the information note is called with the path as each is found.
    TrackInformation loadInformationAtPath(const std::string& path);
    // The songs of a file whose lengths are known so far, by song number.
    std::map<int, Song> knownSongsAtPath(const std::string& path) const;
    // Called on the thread that finds the loaded file's lengths, as each is found.
    void setLengthNote(std::function<void()> note);
    // Called on the threads that find lengths (the loaded file's too), as each is found.
    void setInformationNote(std::function<void(const std::string& path)> note);
    // False with the reason in getLastError() when the sound output does not open.
    bool play();
    void togglePause();
    bool stop();
    bool isPlaying() const;
    // Why the sound output went away while it played; nothing while all is well.
    std::optional<std::string> outputLost() const { return output.lost(); }
    bool isPaused() const;
    void setVolume(int volume); // 0-100
    int getCurrentSong() const;
    // 0 until the song's length is found.
    int getSongLength() const;
    int getCurrentPositionInSong() const;
    // The time the song has played, in 1/1024 s.
    int64_t getElapsedTime() const;
    // The song's length in seconds, as getSongLength() gives it, where the song ends by itself;
    // 0 for one that plays on, and until it is found.
    int getSongSeconds() const;
    // Whether what was rendered since the song started held a sample other than silence, at any
    // volume: a damaged song can play to its end without a sound.
    bool hasSounded() const;
    void switchToTFMXSong(int song); // 1-based
    int writeTrack(const std::string& modulePath, const std::string& wavPath, int subSong);
    std::string getLastError() const;
    std::string getLibraryVersion() const;
    std::string getDriverVersion() const;

  private:
    explicit KVTFMX(std::unique_ptr<TfmxReplay> replay);
    void render(void* buffer, uint32_t bytes);
    // The lengths of one file's songs, found on a thread of its own.
    struct LengthFinder {
        std::string file;                          // set while no thread runs
        std::map<int, TfmxReplay::Length> lengths; // under lock
        std::atomic<bool> stop{false};
        std::thread thread;
    };
    std::optional<TfmxReplay::Length> knownLength(int song) const; // under lock
    // The lengths known of a file; none for a file no finder has. Under lock.
    const std::map<int, TfmxReplay::Length>* lengthsOf(const std::string& file) const;
    // The songs of a replay with the file loaded, with the lengths known of that file. Under lock.
    TrackInformation informationOf(const TfmxReplay& songs, const std::string& file) const;
    void startFinding(LengthFinder& finder, const std::string& file, int songs);
    void findLengths(LengthFinder& finder, int songs);
    static void stopFinding(LengthFinder& finder);

    mutable std::mutex lock;
    std::unique_ptr<TfmxReplay> replay;
    std::string path;
    int song = 1;
    bool stereo = true, sixteenBit = true, loop = false;
    bool loaded = false, playing = false, paused = false, ended = false, sounded = false;
    int volume = 100;
    AudioOutput output;
    std::string lastError;
    std::function<void()> lengthNote;
    std::function<void(const std::string&)> informationNote;
    // The loaded file's song lengths (the playing song's first), and those of the file whose
    // information was asked last.
    LengthFinder songLengths, informationLengths;
};

} // namespace mac
