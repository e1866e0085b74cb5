// The controller's side of the playback process: loading a module into it, asking it what the
// back end knows, and what is kept of a back end that crashed or hung on a file.

#include "PlaybackChannel.h"
#include "PlaybackProcess.h"
#include "modplayer.h"

#include <algorithm>
#include <cstdio>

namespace tarnolux {

using playback::Op;
using playback::PlaybackProcess;
using playback::Reader;
using playback::Writer;

namespace {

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
    return PlaybackProcess::start(reader.program, mikmodOutput.silent(), failure, stallLimit);
}

void modplayer::keepSpareProcess() {
    if (spareProcess && spareProcess->alive()) return;
    std::string failure;
    spareProcess = PlaybackProcess::start(reader.program, mikmodOutput.silent(), failure, stallLimit);
}

void modplayer::endPlaybackProcess() {
    playback.reset();
}

bool modplayer::settleEndingPlayback() {
    if (!playback || !playback->ending()) return false;
    // Bounded by the time an ending process is given: it says how it ended within milliseconds.
    const auto take = [&](playback::Sequence sequence, Reader& in) {
        return takeRunningState(*playback, in, sequence >= lastCommand);
    };
    if (playback->collect(0, std::chrono::seconds(5), take) != PlaybackProcess::Outcome::Failed) return false;
    losePlayback();
    return true;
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

bool modplayer::takeRunningState(PlaybackProcess& process, Reader& in, bool current) {
    const std::optional<playback::RunningState> state = playback::readRunningState(in);
    if (!state) {
        process.fault(in.good() ? "sent values out of range" : "sent a short answer");
        return false;
    }
    // The song's sound output went away: it ended there, whatever came after.
    if (!state->lostOutput.empty() && &process == playback.get()) {
        failForLostOutput(state->lostOutput);
        playbackActive = false;
        playbackLostOutput = true;
    }
    // An answer to a request that a command follows says how it was before that command: the
    // state of the last current answer, and what the commands sent since have done to it, stand.
    if (!current) return true;
    ModFileInfo& info = modfileInfo;
    info.TrackLength = state->trackLength;
    info.TotalTime = state->totalTime;
    info.RunningTime = state->runningTime;
    info.PositionCount = state->positionCount;
    info.CurrentSubSong = state->currentSubSong;
    positionMax = state->positionMax;
    measuredLength = state->measuredLength;
    settings.mikmodSpeedControl = float(state->speedControl);
    mikmodCurrentTempo = state->tempo;
    playbackActive = state->active;
    playbackPaused = state->paused;
    playbackPosition = state->position;
    return true;
}

std::string modplayer::failureOf(const PlaybackProcess& process, int lib) const {
    const std::string library = "the " + backEndName(lib) + " library";
    return (process.libraryFault() ? library : library + "'s playback process") + " " + process.failure();
}

namespace {

// Whether a module's description from a load holds only what a module may have.
bool plausible(const ModFileInfo& info) {
    if (!playback::plausibleCount(info.PatternCount) || !playback::plausibleCount(info.PositionCount) ||
        !playback::plausibleCount(info.InstrumentCount) || !playback::plausibleCount(info.NumberOfChannels) ||
        !playback::plausibleCount(info.CurrentSubSong) ||
        (info.TotalSubSongs && !playback::plausibleCount(*info.TotalSubSongs)) ||
        (info.BPM && !playback::plausibleCount(*info.BPM)))
        return false;
    return std::all_of(info.TimePositions.begin(), info.TimePositions.end(),
                       [](int seconds) { return seconds >= 0; });
}

} // namespace

bool modplayer::loadInPlaybackProcess(const std::string& path) {
    const std::string name = backEndName(activeLIB);
    const std::string couldNot = "Could not play the file " + inQuotes(path) + ": ";
    if (const auto reason = crashedBefore(path, activeLIB)) {
        loadFailures.push_back(*reason);
        lastErrorString = couldNot + *reason;
        return false;
    }
    std::string failure;
    std::unique_ptr<PlaybackProcess> process = takePlaybackProcess(failure);
    if (!process) {
        lastErrorString = couldNot + failure;
        return false;
    }
    process->longLimit = playbackHangLimit;
    Writer request;
    request.integer(int64_t(Op::Load));
    playback::writeSettings(request, settings);
    request.text(name).text(path);
    playback::writeModFileInfo(request, modfileInfo);

    bool loaded = false;
    std::string error, songCount;
    ModFileInfo info;
    std::vector<SubSongRecord> songs;
    bool songWindow = false;
    const auto take = [&](playback::Sequence, Reader& in) {
        if (!takeRunningState(*process, in, !process->late())) return false;
        const int64_t done = in.integer();
        error = in.text();
        info = playback::readModFileInfo(in);
        songs.clear();
        const int64_t count = in.integer();
        for (int64_t i = 0; i < count && in.good(); ++i) {
            SubSongRecord song;
            song.Number = in.text();
            song.Start = int(in.integer());
            song.End = int(in.integer());
            song.Length = int(in.integer());
            songs.push_back(song);
        }
        songCount = in.text();
        const int64_t window = in.integer();
        if (!in.good()) {
            process->fault("sent a short answer");
            return false;
        }
        if ((done != 0 && done != 1) || (window != 0 && window != 1) || !playback::plausibleCount(count) ||
            !plausible(info)) {
            process->fault("sent values out of range");
            return false;
        }
        loaded = done == 1;
        songWindow = window == 1;
        return true;
    };
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = process->collect(process->send(request.bytes()), loadWait, take);
    loadWait -=
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (outcome != PlaybackProcess::Outcome::Answered) {
        std::string reason;
        if (outcome == PlaybackProcess::Outcome::Late) {
            // Not proof of a hang: the next play of the file tries again.
            const auto seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            char within[32];
            std::snprintf(within, sizeof within, "%.1f", seconds);
            process->fault("stopped answering");
            reason = "the " + name + " library did not load it within " + within + " s";
        } else {
            reason = failureOf(*process, activeLIB) + " while loading it";
            if (process->libraryFault()) noteCrash(path, activeLIB, reason);
        }
        loadFailures.push_back(reason);
        lastErrorString = couldNot + reason;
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
    playbackValues.clear();
    playbackCpu = 0.0f;
    playbackSpectrumKnown = false;
    queriesInFlight.clear();
    lastCommand = playRequest = 0;
    playbackLostOutput = false;
    keepSpareProcess();
    return true;
}

void modplayer::losePlayback() {
    const std::string reason = failureOf(*playback, playbackLib) + " while playing it";
    if (playback->libraryFault()) noteCrash(playbackPath, playbackLib, reason);
    lastErrorString = "Could not play the file " + inQuotes(playbackPath) + ": " + reason;
    playbackFailure = lastErrorString;
    playbackLoss = reason;
    outputLost = false;
    playback.reset();
    // Nothing is loaded any more: no sub-song of it is there to step to.
    modfileInfo.TotalSubSongs.reset();
}

std::optional<Reader> modplayer::askPlayback(const Writer& request, bool command, playback::Sequence* sent,
                                             bool sentWhileLate) {
    if (!playback) return std::nullopt;
    playback::Sequence awaited = 0;
    std::optional<Reader> answer;
    const auto take = [&](playback::Sequence sequence, Reader& in) {
        if (!takeRunningState(*playback, in, sequence >= lastCommand)) return false;
        if (sequence == awaited) {
            answer = std::move(in);
        } else if (sequence == playRequest) {
            // A song that a late process could not start fails as a lost one does, on the next tick.
            std::string refusal;
            if (!takePlayAnswer(in, refusal)) return false;
            if (!refusal.empty()) playbackFailure = refusal, outputLost = false;
        } else if (const auto query = queriesInFlight.find(sequence); query != queriesInFlight.end()) {
            // A late answer is the latest the process said: it stands from now on.
            const auto key = query->second;
            queriesInFlight.erase(query);
            int64_t value = 0;
            if (!takePlaybackValue(Op(key.first), in, value)) return false;
            keepPlaybackValue(key, value);
        }
        return true;
    };
    // First what a late process answered meanwhile.
    if (playback->late() &&
        playback->collect(0, std::chrono::milliseconds(0), take) == PlaybackProcess::Outcome::Failed) {
        losePlayback();
        return std::nullopt;
    }
    // Still late: a query is answered from the last state, a command waits its turn there. One that
    // has caught up is prompt again.
    const bool late = playback->late();
    if (late && !command && !sentWhileLate) return std::nullopt;
    awaited = playback->send(request.bytes());
    if (sent) *sent = awaited;
    if (command && awaited != 0) lastCommand = awaited;
    // A process that was late is not waited for; a prompt one within what the window may wait.
    const auto asked = std::chrono::steady_clock::now();
    const auto outcome = playback->collect(
        awaited, late ? std::chrono::milliseconds(0) : playbackAllowance.available(playbackWait, asked),
        take);
    playbackAllowance.spent(asked);
    if (outcome == PlaybackProcess::Outcome::Failed) {
        losePlayback();
        return std::nullopt;
    }
    if (playbackLostOutput) {
        // The song stays ended: whatever its output still holds goes with its process, also when
        // its server comes back.
        playbackLostOutput = false;
        endPlaybackProcess();
    }
    return answer;
}

std::optional<int64_t> modplayer::askPlaybackValue(Op op, std::optional<int64_t> argument) {
    // Commands change what plays; the rest only ask.
    const bool command = op == Op::Play || op == Op::TogglePause || op == Op::SetPosition ||
                         op == Op::SongLength || op == Op::SwitchSubSong || op == Op::Volume ||
                         op == Op::Tempo || op == Op::Reverb || op == Op::PlaySample;
    const std::pair<int64_t, int64_t> key{int64_t(op), argument.value_or(0)};
    // A late process is asked again for a value once its last answer to it came, and not waited
    // for: the value catches up as the answers come.
    bool sentWhileLate = false;
    if (!command && playback && playback->late())
        sentWhileLate = std::none_of(queriesInFlight.begin(), queriesInFlight.end(),
                                     [&](const auto& query) { return query.second == key; });
    Writer request;
    request.integer(int64_t(op));
    if (argument) request.integer(*argument);
    playback::Sequence sent = 0;
    auto in = askPlayback(request, command, &sent, sentWhileLate);
    if (!playback) return std::nullopt;
    if (!in && sent != 0 && !command) queriesInFlight[sent] = key;
    // What the answer says, or what the last state and the commands since say.
    if (op == Op::IsActive) return playbackActive;
    if (op == Op::IsPaused) return playbackPaused;
    if (op == Op::GetPosition) return playbackPosition;
    if (op == Op::Play) playbackActive = true, playbackPaused = false;
    if (op == Op::TogglePause && !in) playbackPaused = !playbackPaused;
    if (op == Op::SetPosition && !in) playbackPosition = int(*argument);
    if (!in) {
        const auto last = playbackValues.find(key);
        return last == playbackValues.end() ? std::nullopt : std::optional<int64_t>(last->second);
    }
    int64_t value = 0;
    if (!takePlaybackValue(op, *in, value)) {
        losePlayback();
        return std::nullopt;
    }
    if (!command) keepPlaybackValue(key, value);
    return value;
}

void modplayer::keepPlaybackValue(std::pair<int64_t, int64_t> key, int64_t value) {
    playbackValues[key] = value;
    // The song time the tick asks for is the elapsed time too (after the second it counted): the
    // latest answer to either stands for both.
    if (key.first == int64_t(Op::SongTime)) playbackValues[{int64_t(Op::ElapsedTime), 0}] = value;
}

bool modplayer::takePlaybackValue(Op op, Reader& in, int64_t& value) {
    value = in.integer();
    // Times in 1/1024 s up to a few decades; speeds and pattern lengths as any count.
    const bool fits = op == Op::SongTime || op == Op::ElapsedTime ? value >= 0 && value <= (int64_t(1) << 40)
                                                                  : playback::plausibleCount(value);
    if (in.good() && fits) return true;
    playback->fault(in.good() ? "sent values out of range" : "sent a short answer");
    return false;
}

bool modplayer::playInPlaybackProcess() {
    Writer request;
    request.integer(int64_t(Op::Play)).integer(std::clamp(volumecontrol, 0, 100));
    playbackActive = true, playbackPaused = false;
    std::optional<Reader> in = askPlayback(request, true, &playRequest);
    // A process lost meanwhile is the failure the next tick takes.
    if (!playback || !in) return true;
    std::string refusal;
    if (!takePlayAnswer(*in, refusal)) {
        losePlayback();
        return true;
    }
    if (refusal.empty()) return true;
    lastErrorString = refusal;
    playbackActive = false;
    return false;
}

bool modplayer::takePlayAnswer(Reader& in, std::string& refusal) {
    const int64_t started = in.integer();
    std::string reason = in.text();
    if (!in.good() || (started != 0 && started != 1) || (started == 0 && reason.empty())) {
        playback->fault(in.good() ? "sent values out of range" : "sent a short answer");
        return false;
    }
    if (started == 0) refusal = std::move(reason);
    return true;
}

void modplayer::sendPlaybackSettings(int change, int tag) {
    Writer request;
    request.integer(int64_t(Op::Settings));
    playback::writeSettings(request, settings);
    request.integer(change).integer(tag);
    askPlayback(request, true);
}

std::optional<std::string> modplayer::takePlaybackFailure() {
    if (playbackFailure.empty()) return std::nullopt;
    std::string failure = std::move(playbackFailure);
    playbackFailure.clear();
    return failure;
}

} // namespace tarnolux
