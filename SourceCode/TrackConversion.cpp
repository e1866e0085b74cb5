/*
 * Turns track records into audio files, either by running timidity as a separate program or with
 * the built-in writers: KVTFMX for TFMX modules and, for everything else, a reader process using
 * libopenmpt or libxmp. convertTracks creates the output folder, checks timidity's installation
 * when that method is chosen, then hands each record to one Conversion until the stop flag is set,
 * collecting written, failed and skipped paths in a report. TrackConverter runs convertTracks on
 * its own thread, one run at a time, and its stop() sets the flag that each step polls, then joins
 * the thread.
 */
#include "TrackConversion.h"

#include "BackgroundWork.h"
#include "KVTFMX.h"
#include "ModuleReading.h"
#include "PathText.h"
#include "TRNModInfoReader.h"
#include "Task.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tarnolux {
namespace {

// A timidity run that takes longer than this is taken as hung.
constexpr auto kTimidityLimit = std::chrono::minutes(30);
// The longest an internal writer may take, and how long its file may stay the same size.
constexpr auto kWriterLimit = std::chrono::minutes(30);
// A writer's output is polled while it runs; 20 seconds without a size change counts as hung, even
// well within kWriterLimit.
constexpr auto kWriterStall = std::chrono::seconds(20);

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // With HOME unset the home folder is empty, so "~/x" expands to "/x".
    return home ? home : "";
}

bool isFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool exists(const std::string& path) {
    std::error_code error;
    // Checks the link itself, so a dangling symbolic link still counts as an existing output and
    // is not replaced without leave.
    return fs::exists(fs::symlink_status(path, error));
}

void removeFile(const std::string& path) {
    std::error_code error;
    // Errors are ignored, because a missing file is the usual case before a write.
    fs::remove(path, error);
}

std::string baseName(const TrackRecord& record, const ConvertSettings& settings) {
    // The track name is used only when asked for and non-empty; otherwise tbcol1. Either one
    // passes through makeCleanFilename.
    if (settings.convertUseTrackname && !record.tbcol2.empty()) return makeCleanFilename(record.tbcol2);
    return makeCleanFilename(record.tbcol1);
}

// Converts one record; the log lines go to log, the outcome into report.
class Conversion {
  public:
    // Holds references only, so settings, stop, log, report and readerProgram must outlive it, as
    // they do in convertTracks. Its own TRNModInfoReader keeps the shared decoder alive for the
    // whole run.
    Conversion(const ConvertSettings& settings, const std::atomic<bool>& stop,
               const std::function<void(const std::string&)>& log, ConversionReport& report,
               const std::string& readerProgram)
        : settings(settings), stop(stop), log(log), report(report), readerProgram(readerProgram) {}

    void convert(const TrackRecord& record) {
        const std::string input = record.fullPath();
        // A record whose file is gone is counted as skipped, not failed, and nothing is attempted
        // for it.
        if (!isFile(input)) {
            say("Skipped (no file) : " + input + "\n");
            report.skipped.push_back(input);
            return;
        }
        say("Convert : " + record.tbcol1 + "\n");
        if (settings.method == ConvertWithTimidity)
            convertWithTimidity(record);
        else
            convertInternally(record, input);
    }

  private:
    void say(const std::string& text) {
        if (log) log(text);
    }

    // False, with a log line, when output is there and may not be replaced.
    bool mayWrite(const std::string& output) {
        // An existing output is replaced only with convertOverwriteFile; a refused one goes into
        // skipped under its output path, not its input path.
        if (!exists(output) || settings.convertOverwriteFile) return true;
        say("File exists at path " + fileNameOf(output) + "\n");
        report.skipped.push_back(output);
        return false;
    }

    // Callers pass an empty output when no file of theirs can exist yet, so an older file at that
    // path is not deleted.
    void failed(const TrackRecord& record, const std::string& output, const std::string& reason) {
        say("Error converting : " + record.tbcol1 + "\n" + (reason.empty() ? "" : reason + "\n") + "\n");
        report.failed.push_back(record.fullPath());
        if (!output.empty()) removeFile(output); // no partial file stays
    }

    void finishedSong(const TrackRecord& record, const std::string& output, int seconds,
                      std::chrono::steady_clock::time_point start) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        // Whole seconds rounded down, at least 1: a write that takes 0.4 seconds reports ~1 sec.
        const long needed = std::max<long>(1, static_cast<long>(elapsed.count()));
        say("Finished converting : " + record.tbcol1 + "\nSong Length : ~" + std::to_string(seconds) +
            " sec\nFile saved to " + output + "\nTime needed to write Song : ~" + std::to_string(needed) +
            " sec\n");
        report.written.push_back(output);
    }

    void convertWithTimidity(const TrackRecord& record) {
        const std::string output = timidityOutputPath(record, settings);
        if (!mayWrite(output)) return;
        // The predicate keeps the task running until stop is set; kTimidityLimit ends a run that
        // hangs.
        const mac::TaskResult result = mac::runTask(timidityArguments(record, settings), kTimidityLimit,
                                                    [this] { return !stop.load(); });
        // A task that never started leaves the output alone. After a run, status 0 with no output
        // file still counts as a failure.
        if (!result.started)
            failed(record, "", "can't start " + settings.convertPath);
        else if (result.stopped)
            failed(record, output, "stopped");
        else if (result.exitStatus != 0 || !isFile(output))
            failed(record, output, "timidity ended with status " + std::to_string(result.exitStatus));
        else {
            say("File saved to " + output + "\n");
            report.written.push_back(output);
        }
    }

    void convertInternally(const TrackRecord& record, const std::string& input) {
        const std::string output = internalOutputPath(record, settings);
        const auto start = std::chrono::steady_clock::now();
        const std::optional<ModuleTypeId> type = reader.identifyModTypeAtPath(input);
        // TFMX takes its own path before mayWrite, because it writes one numbered file per song
        // and each of them is checked on its own.
        if (type && *type == "TFMX") {
            convertTfmx(record, input, output, start);
            return;
        }
        if (!mayWrite(output)) return;
        // The libraries write in a reader process: a file that crashes or hangs one of them costs
        // that process. libopenmpt writes Impulse Tracker files and libxmp the others; what one
        // cannot write (it crashed, hung or refused), the other writes when it can.
        const bool it = type && *type == "IT";
        std::string reasons;
        // Order of tries: for IT, openmpt then xmp; for anything else, including a file that could
        // not be identified, xmp then openmpt.
        for (const char* library : {it ? "openmpt" : "xmp", it ? "xmp" : "openmpt"}) {
            removeFile(output); // nothing half-written by the library before
            ReaderProcess writer;
            writer.program = readerProgram;
            writer.timeLimit = kWriterLimit;
            // A writer whose file stops growing for long has hung.
            bool stalled = false;
            uintmax_t written = 0;
            auto lastGrowth = std::chrono::steady_clock::now();
            // Polled while the writer runs, and returning false cancels it. A file not yet created
            // leaves lastGrowth at its starting value, so a writer that creates nothing for 20
            // seconds also counts as stalled.
            writer.whileWaiting = [&] {
                if (stop.load()) return false;
                std::error_code error;
                const uintmax_t size = fs::file_size(output, error);
                const auto now = std::chrono::steady_clock::now();
                if (!error && size != written) {
                    written = size;
                    lastGrowth = now;
                }
                stalled = now - lastGrowth > kWriterStall;
                return !stalled;
            };
            const ReaderProcess::Result result = writer.convert(library, input, output);
            // Success needs a reading with a positive length; any other result moves on to the
            // next library.
            if (result.reading && result.reading->length > 0)
                return finishedSong(record, output, static_cast<int>(result.reading->length), start);
            // A user stop ends the record at once, without trying the other library; a stall
            // instead falls through as that library's failure.
            if (result.cancelled && !stalled) return failed(record, output, "stopped");
            const std::string why = stalled ? "the module library stopped writing it" : result.failure;
            // Neither may write it, each for its own reason: both are told, each with its name.
            if (!reasons.empty()) reasons += "\n";
            // For example "libxmp: the module library stopped writing it", a line break, then
            // "libopenmpt: it could not write it".
            reasons += "lib" + std::string(library) + ": " + (why.empty() ? "it could not write it" : why);
        }
        // Reached only when both libraries failed, and the output is removed.
        failed(record, output, reasons);
    }

    void convertTfmx(const TrackRecord& record, const std::string& input, const std::string& output,
                     std::chrono::steady_clock::time_point start) {
        std::unique_ptr<mac::KVTFMX> tfmx = mac::KVTFMX::init();
        // Init and read failures pass an empty output, because no file has been written yet.
        if (!tfmx) return failed(record, "", mac::KVTFMX::initError());
        const mac::KVTFMX::TrackInformation info = tfmx->readInformationAtPath(input);
        if (info.FilePath.empty()) return failed(record, "", "can't read the TFMX file");
        // Songs are numbered from 1, and stop is checked before each one, so a stop leaves the
        // songs already finished in place.
        for (int i = 1; i <= info.SongsCount && !stop.load(); ++i) {
            const std::string numbered = numberedOutputPath(output, i);
            if (!mayWrite(numbered)) continue;
            const auto song = info.Songs.find(i);
            // The song map may give a position a different number inside the file; a position
            // missing from the map uses itself.
            const int number = song == info.Songs.end() ? i : song->second.SongNumberInFile;
            std::unique_ptr<mac::KVTFMX> writer = mac::KVTFMX::init(); // a fresh object per song
            // A failed init counts as 0 seconds, so the song fails with the init error.
            const int seconds = writer ? writer->writeTrack(input, numbered, number) : 0;
            if (seconds <= 0)
                failed(record, numbered, writer ? writer->getLastError() : mac::KVTFMX::initError());
            else
                finishedSong(record, numbered, seconds, start);
        }
    }

    const ConvertSettings& settings;
    const std::atomic<bool>& stop;
    const std::function<void(const std::string&)>& log;
    ConversionReport& report;
    const std::string& readerProgram;
    TRNModInfoReader reader;
};

} // namespace

std::string makeCleanFilename(const std::string& text) {
    std::string clean = text;
    // Example: "AC/DC: Live  " becomes "AC_DC_ Live". Only trailing spaces are removed; leading
    // ones stay.
    for (char& c : clean)
        if (c == '"' || c == '\\' || c == '/' || c == '~' || c == '*' || c == ':' || c == '|') c = '_';
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    return clean;
}

std::string expandTilde(const std::string& path) {
    // Only "~" and "~/..." expand; "~name/x" is returned as it is.
    if (path == "~") return homeFolder();
    if (path.rfind("~/", 0) == 0) return homeFolder() + path.substr(1);
    return path;
}

std::string timidityConfigPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is absolute; an empty or relative value falls back to
    // ~/.local/share.
    const std::string base = data && *data == '/' ? data : homeFolder() + "/.local/share";
    return base + "/Tarnolux/timidity/timidity.cfg";
}

std::string timidityOutputPath(const TrackRecord& record, const ConvertSettings& settings) {
    std::string base = baseName(record, settings);
    // Drops the last extension: "tune.mid" gives "tune.wav" with convertFormat and "tune.aiff"
    // without it.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    return expandTilde(settings.convertOutput) + "/" + base + (settings.convertFormat ? ".wav" : ".aiff");
}

std::vector<std::string> timidityArguments(const TrackRecord& record, const ConvertSettings& settings) {
    // Program path first, then the options, then the output (the same path convertWithTimidity
    // checks), and the input last.
    std::vector<std::string> arguments{
        settings.convertPath, "-c",
        settings.timidityConfig.empty() ? timidityConfigPath() : expandTilde(settings.timidityConfig)};
    if (settings.convertAA) arguments.push_back("-a");
    arguments.push_back("-s");
    // convertFreq picks 44100 or 22000. For the output option, WAV in stereo gives -OwS and AIFF
    // in mono gives -OaM.
    arguments.push_back(settings.convertFreq ? "44100" : "22000");
    arguments.push_back(std::string(settings.convertFormat ? "-Ow" : "-Oa") +
                        (settings.convertStereo ? "S" : "M"));
    arguments.push_back("-A");
    arguments.push_back(std::to_string(settings.volume));
    arguments.push_back("-EFreverb=1," + std::to_string(settings.reverb));
    arguments.push_back("-o");
    arguments.push_back(timidityOutputPath(record, settings));
    arguments.push_back(record.fullPath());
    return arguments;
}

std::string internalOutputPath(const TrackRecord& record, const ConvertSettings& settings) {
    // Keeps the source extension, unlike timidityOutputPath: "song.mod" gives "song.mod.wav".
    return expandTilde(settings.convertOutput) + "/" + baseName(record, settings) + ".wav";
}

std::string numberedOutputPath(const std::string& output, int number) {
    const std::string name = fileNameOf(output);
    const size_t dot = name.rfind('.');
    // output.size() - name.size() is where the file name starts, so adding dot gives the index of
    // the dot in output: "/o/Song.wav" with 3 gives "/o/Song_03.wav"; numbers past 99 take more
    // digits.
    const std::string stem =
        dot == std::string::npos ? output : output.substr(0, output.size() - name.size() + dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    char digits[16];
    std::snprintf(digits, sizeof digits, "_%02d.", number);
    return stem + digits + extension;
}

std::string checkTimidityInstallation(const ConvertSettings& settings) {
    // An empty result means ready; any other text is the reason to show.
    if (!isFile(settings.convertPath)) return "Could not find \"" + settings.convertPath + "\"";
    const std::string config =
        settings.timidityConfig.empty() ? timidityConfigPath() : expandTilde(settings.timidityConfig);
    if (isFile(config)) return "";
    std::error_code error;
    // A missing config file is created, and it stays empty unless the system configuration exists.
    fs::create_directories(folderOf(config), error);
    {
        // Debian's timidity finds its instruments through the system configuration.
        std::ofstream file(config);
        if (isFile("/etc/timidity/timidity.cfg")) file << "source /etc/timidity/timidity.cfg\n";
    }
    // Checked again, because creating the folder or the file may have failed without a report.
    return isFile(config) ? "" : "Could not find \"" + config + "\"";
}

ConversionReport convertTracks(const std::vector<TrackRecord>& records, const ConvertSettings& settings,
                               const std::atomic<bool>& stop,
                               const std::function<void(const std::string&)>& log,
                               const std::string& readerProgram) {
    ConversionReport report;
    std::error_code error;
    // Folder errors are ignored here; they show up later as failures of single files.
    fs::create_directories(expandTilde(settings.convertOutput), error);
    if (settings.method == ConvertWithTimidity) {
        // A broken timidity setup fails every record without trying any of them.
        if (const std::string reason = checkTimidityInstallation(settings); !reason.empty()) {
            if (log) log(reason + "\n");
            for (const TrackRecord& record : records) report.failed.push_back(record.fullPath());
            return report;
        }
    }
    Conversion conversion(settings, stop, log, report, readerProgram);
    for (const TrackRecord& record : records) {
        // Stop is checked between records; the record being converted sees it through its own
        // checks.
        if (stop.load()) break;
        conversion.convert(record);
    }
    if (log)
        log("Finished converting: " + std::to_string(report.written.size()) + " written, " +
            std::to_string(report.failed.size()) + " failed, " + std::to_string(report.skipped.size()) +
            " skipped\n");
    return report;
}

bool TrackConverter::start(std::vector<TrackRecord> records, ConvertSettings settings) {
    std::lock_guard guard(control);
    // Refuses while a run is busy, or when there is nothing to convert.
    if (busy.load() || records.empty()) return false;
    // busy is cleared as the thread's last step, so the thread may still be ending; join waits for
    // it.
    if (worker.joinable()) worker.join(); // the last conversion has ended
    stopRequested.store(false);
    busy.store(true);
    // Records and settings are moved into the thread, so the caller's copies are no longer needed.
    worker = std::thread([this, records = std::move(records), settings = std::move(settings)] {
        mac::becomeBackgroundWork(); // a song may play meanwhile
        const ConversionReport report = convertTracks(records, settings, stopRequested, log);
        // finished runs on the worker thread, before busy is cleared.
        if (finished) finished(report);
        busy.store(false);
    });
    return true;
}

void TrackConverter::stop() {
    std::lock_guard guard(control);
    // Holding control keeps start from launching a new run while this one is being joined.
    stopRequested.store(true);
    if (worker.joinable()) worker.join();
}

void TrackConverter::wait() {
    std::lock_guard guard(control);
    // Waits without setting stop, so the run goes on to its end.
    if (worker.joinable()) worker.join();
}

} // namespace tarnolux
