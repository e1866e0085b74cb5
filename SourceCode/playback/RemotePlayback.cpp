// The controller's side of the playback process: loading a module into it, asking it what the
// back end knows, and what is kept of a back end that crashed or hung on a file.

#include "PlaybackChannel.h"
#include "PlaybackProcess.h"
#include "modplayer.h"

namespace tarnolux {

using playback::Op;
using playback::PlaybackProcess;
using playback::Reader;
using playback::Writer;

namespace {

// A request the process answers from what it holds; only a hung library takes longer.
constexpr std::chrono::milliseconds kAnswerLimit{2000};
// Files and back ends that crashed or hung, kept for the run: a few hundred is a long evening.
constexpr size_t kMaxVerdicts = 256;

std::string backEndName(int lib) {
    switch (lib) {
    case MikModLib:
        return "Mikmod";
    case BASSMODLib:
        return "BASSMOD";
    case MilkyPlayLib:
        return "MilkyPlay";
    default:
        return "TFMX";
    }
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

bool modplayer::playsInOwnProcess() const {
    return !reader.program.empty() &&
           (activeLIB == MikModLib || activeLIB == BASSMODLib || activeLIB == MilkyPlayLib);
}

std::unique_ptr<PlaybackProcess> modplayer::takePlaybackProcess(std::string& failure) {
    std::unique_ptr<PlaybackProcess> process = std::move(spareProcess);
    if (process && process->alive()) return process;
    return PlaybackProcess::start(reader.program, mikmodOutput.silent(), failure);
}

void modplayer::keepSpareProcess() {
    if (spareProcess && spareProcess->alive()) return;
    std::string failure;
    spareProcess = PlaybackProcess::start(reader.program, mikmodOutput.silent(), failure);
}

void modplayer::endPlaybackProcess() {
    playback.reset();
}

std::optional<modplayer::FileStamp> modplayer::stampOf(const std::string& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return FileStamp{path, time, size};
}

std::optional<std::string> modplayer::crashedBefore(const std::string& path, int lib) const {
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp) return std::nullopt;
    for (const CrashVerdict& verdict : crashVerdicts)
        if (verdict.lib == lib && verdict.file == *stamp) return verdict.reason;
    return std::nullopt;
}

void modplayer::noteCrash(const std::string& path, int lib, const std::string& reason) {
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp) return;
    if (crashVerdicts.size() >= kMaxVerdicts) crashVerdicts.erase(crashVerdicts.begin());
    crashVerdicts.push_back({*stamp, lib, reason});
}

void modplayer::readRunningState(Reader& in) {
    ModFileInfo& info = modfileInfo;
    info.TrackLength = in.text();
    info.TotalTime = in.integer();
    info.RunningTime = in.integer();
    info.PositionCount = int(in.integer());
    info.CurrentSubSong = int(in.integer());
    positionMax = int(in.integer());
    measuredLength = in.integer() != 0;
    settings.mikmodSpeedControl = float(in.real());
    mikmodCurrentTempo = in.text();
}

bool modplayer::loadInPlaybackProcess(const std::string& path) {
    const std::string name = backEndName(activeLIB);
    if (const auto reason = crashedBefore(path, activeLIB)) {
        lastErrorString = "Could not play the file " + inQuotes(path) + ": " + *reason;
        return false;
    }
    std::string failure;
    std::unique_ptr<PlaybackProcess> process = takePlaybackProcess(failure);
    if (!process) {
        lastErrorString = "Could not play the file " + inQuotes(path) + ": " + failure;
        return false;
    }
    Writer request;
    request.integer(int64_t(Op::Load));
    playback::writeSettings(request, settings);
    request.text(name).text(path);
    playback::writeModFileInfo(request, modfileInfo);
    const auto answer = process->call(request.bytes(), reader.timeLimit);
    if (!answer) {
        const std::string reason = "the " + name + " library " + process->failure() + " while loading it";
        noteCrash(path, activeLIB, reason);
        lastErrorString = "Could not play the file " + inQuotes(path) + ": " + reason;
        keepSpareProcess();
        return false;
    }
    Reader in(*answer);
    readRunningState(in);
    const bool loaded = in.integer() != 0;
    const std::string error = in.text();
    ModFileInfo info = playback::readModFileInfo(in);
    std::vector<SubSongRecord> songs;
    const int64_t count = in.integer();
    for (int64_t i = 0; i < count && in.good(); ++i) {
        SubSongRecord song;
        song.Number = in.text();
        song.Start = int(in.integer());
        song.End = int(in.integer());
        song.Length = int(in.integer());
        songs.push_back(song);
    }
    const std::string songCount = in.text();
    const bool songWindow = in.integer() != 0;
    if (!in.good()) {
        lastErrorString =
            "Could not play the file " + inQuotes(path) + ": the playback process gave no answer";
        keepSpareProcess();
        return false;
    }
    if (!loaded) {
        lastErrorString = error;
        // It holds nothing now: the next try (another back end) takes it.
        if (!spareProcess) spareProcess = std::move(process);
        return false;
    }
    modfileInfo = std::move(info);
    subsong_record = std::move(songs);
    textNumberSubSongs = songCount;
    subsongWindowVisible = songWindow;
    playback = std::move(process);
    playbackPath = path;
    playbackLib = activeLIB;
    keepSpareProcess();
    return true;
}

std::optional<Reader> modplayer::askPlayback(const Writer& request) {
    if (!playback) return std::nullopt;
    auto answer = playback->call(request.bytes(), kAnswerLimit);
    if (!answer) {
        const std::string reason =
            "the " + backEndName(playbackLib) + " library " + playback->failure() + " while playing it";
        noteCrash(playbackPath, playbackLib, reason);
        lastErrorString = "Could not play the file " + inQuotes(playbackPath) + ": " + reason;
        playbackFailure = lastErrorString;
        playback.reset();
        // Nothing is loaded any more: no sub-song of it is there to step to.
        modfileInfo.TotalSubSongs.reset();
        return std::nullopt;
    }
    Reader in(std::move(*answer));
    readRunningState(in);
    return in;
}

std::optional<int64_t> modplayer::askPlaybackValue(Op op, std::optional<int64_t> argument) {
    Writer request;
    request.integer(int64_t(op));
    if (argument) request.integer(*argument);
    auto in = askPlayback(request);
    if (!in) return std::nullopt;
    return in->integer();
}

void modplayer::sendPlaybackSettings(int change, int tag) {
    Writer request;
    request.integer(int64_t(Op::Settings));
    playback::writeSettings(request, settings);
    request.integer(change).integer(tag);
    askPlayback(request);
}

std::optional<std::string> modplayer::takePlaybackFailure() {
    if (playbackFailure.empty()) return std::nullopt;
    std::string failure = std::move(playbackFailure);
    playbackFailure.clear();
    return failure;
}

} // namespace tarnolux
