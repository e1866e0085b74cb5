#pragma once

// Conversion of playlist records into sound files: by the external timidity program, one child
// process per track, or internally through the module frameworks as WAV. A conversion runs on a
// thread of its own with its own back-end objects; existing outputs are never replaced unless
// overwriting is on.

#include "ModuleReading.h"
#include "PlayerRecords.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnolux {

enum ConvertMethod : int { ConvertWithTimidity = 1, ConvertInternal = 2 };

// The conversion window's options (the convert* controls).
struct ConvertSettings {
    int method = ConvertInternal;
    std::string convertPath = "/usr/bin/timidity"; // the timidity program
    std::string convertOutput = "~/Music";         // may start with "~"
    std::string timidityConfig;                    // empty: timidityConfigPath()
    bool convertAA = true;
    bool convertFreq = true;   // 44100 Hz, else 22000
    bool convertFormat = true; // WAV, else AIFF
    bool convertStereo = true;
    bool convertUseTrackname = false;
    bool convertOverwriteFile = false;
    int volume = 100; // sliderConvertVolume
    int reverb = 0;   // sliderConvertReverb
};

// What a conversion did: the files written, and the records that failed or were skipped.
struct ConversionReport {
    std::vector<std::string> written;
    std::vector<std::string> failed;
    std::vector<std::string> skipped;
};

// Every double quote, "\", "/", "~", "*", ":" and "|" becomes "_"; trailing blanks go.
std::string makeCleanFilename(const std::string& text);
// A leading "~" becomes the home folder.
std::string expandTilde(const std::string& path);
// $XDG_DATA_HOME/Tarnolux/timidity/timidity.cfg.
std::string timidityConfigPath();

// The timidity output of a record: its name without the last extension, plus ".wav"/".aiff".
std::string timidityOutputPath(const TrackRecord& record, const ConvertSettings& settings);
// The program and its arguments for one record.
std::vector<std::string> timidityArguments(const TrackRecord& record, const ConvertSettings& settings);
// The internal output of a record: the whole name plus ".wav".
std::string internalOutputPath(const TrackRecord& record, const ConvertSettings& settings);
// "<output without extension>_<nn>.<extension>" for song number of a multi-song file.
std::string numberedOutputPath(const std::string& output, int number);

// An empty reason when the timidity program is there and its configuration exists or could be
// made; else the text to show.
std::string checkTimidityInstallation(const ConvertSettings& settings);

// Converts the records one after the other on the calling thread until the list ends or stop is
// set (a track being written is finished first). log gets each line of the log view. With
// timidity, a missing program or configuration fails every record. Files written in this process
// are tried by the reader program first (none: they are not tried).
ConversionReport convertTracks(const std::vector<TrackRecord>& records, const ConvertSettings& settings,
                               const std::atomic<bool>& stop,
                               const std::function<void(const std::string&)>& log,
                               const std::string& readerProgram = ReaderProcess::besideProgram());

// Runs convertTracks on a thread of its own.
class TrackConverter {
  public:
    TrackConverter() = default;
    ~TrackConverter() { stop(); }
    TrackConverter(const TrackConverter&) = delete;
    TrackConverter& operator=(const TrackConverter&) = delete;

    // Called on the conversion thread: each log line, then the report once at the end.
    std::function<void(const std::string&)> log;
    std::function<void(const ConversionReport&)> finished;

    // False, starting nothing, while a conversion runs or with no records.
    bool start(std::vector<TrackRecord> records, ConvertSettings settings);
    // Asks the conversion to end after the current track and waits for it.
    void stop();
    // Asks the conversion to end after the current track; finished follows.
    void requestStop() { stopRequested.store(true); }
    // Waits for the conversion to end by itself.
    void wait();
    bool running() const { return busy.load(); }

  private:
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> busy{false};
    std::mutex control; // start, stop and wait
    std::thread worker;
};

} // namespace tarnolux
