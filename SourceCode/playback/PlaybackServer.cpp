#include "PlaybackServer.h"

#include "ModuleReading.h"
#include "AudioOutput.h"
#include "PlaybackChannel.h"
#include "modplayer.h"

#include <csignal>
#include <cstdlib>

#include <sys/syscall.h>
#include <unistd.h>

namespace tarnolux {

using playback::Op;
using playback::Reader;
using playback::Writer;

// Reaches into the controller as the controller itself would: the process runs one.
struct PlaybackServer {
    modplayer& player;

    // What the back end may change in the description while it plays; sent with every answer.
    void writeRunningState(Writer& out) {
        const ModFileInfo& info = player.modfileInfo;
        playback::RunningState state;
        state.trackLength = info.TrackLength;
        state.totalTime = info.TotalTime;
        state.runningTime = info.RunningTime;
        state.positionCount = info.PositionCount;
        state.currentSubSong = info.CurrentSubSong;
        state.positionMax = player.positionMax;
        state.measuredLength = player.measuredLength;
        state.speedControl = player.settings.mikmodSpeedControl;
        state.tempo = player.mikmodCurrentTempo;
        state.active = player.isactivemodFile();
        state.paused = player.ispausedmodFile();
        state.position = player.getSngPosition();
        // The back end ended the song when its output went away (asking whether it plays finds it).
        state.lostOutput = player.takePlaybackFailure().value_or("");
        playback::writeRunningState(out, state);
    }

    void load(Reader& in, Writer& out) {
        player.settings = playback::readSettings(in);
        const std::string library = in.text();
        const std::string path = in.text();
        player.modfileInfo = playback::readModFileInfo(in);
        // The options of the sound output as the player has them now (it set its own BASSMOD up
        // anew when they changed).
        if (player.availableBASSMOD && player.bassmodDeviceFlagsOfSettings() != player.bassmodDeviceFlags)
            player.reInitBASSMOD();
        player._setMilkyplayPlayOptions(false);
        player.selectLibFromMenu(library);
        player.setActiveLib();
        player.subsong_record.clear();
        player.measuredLength = false;
        player.lastErrorString.clear();
        failOnTestMark(path);
        const bool loaded = player.loadActiveLib(path);
        writeRunningState(out);
        out.integer(loaded).text(player.lastErrorString);
        playback::writeModFileInfo(out, player.modfileInfo);
        out.integer(int64_t(player.subsong_record.size()));
        for (const SubSongRecord& song : player.subsong_record)
            out.text(song.Number).integer(song.Start).integer(song.End).integer(song.Length);
        out.text(player.textNumberSubSongs).integer(player.subsongWindowVisible);
    }

    void settings(Reader& in) {
        player.settings = playback::readSettings(in);
        const int64_t change = in.integer();
        const int tag = int(in.integer());
        if (change == 1) player.updateBassmodSettings();
        if (change == 2) player.setBassmodAmlifyAndPanSep(tag);
        if (change == 3) player.setMilkyplayPlayOptions(false);
    }

    void spectrum(Reader& in, Writer& out) {
        player.spectrumVisible = true;
        player.freqSteps = int(in.integer());
        const auto* levels = player.getFreqArray();
        out.integer(levels != nullptr);
        std::vector<std::pair<size_t, std::string>> voiced;
        if (levels)
            for (size_t i = 0; i < levels->size(); ++i)
                if ((*levels)[i] != "0") voiced.emplace_back(i, (*levels)[i]);
        out.integer(int64_t(voiced.size()));
        for (const auto& [band, level] : voiced) out.integer(int64_t(band)).text(level);
    }

    // The answer to one request, with the state after it first.
    std::string answer(Reader& in) {
        const Op op = Op(in.integer());
        Writer out;
        if (op == Op::Load) {
            load(in, out);
            return out.bytes();
        }
        int64_t value = 0;
        switch (op) {
        // Whether the song started, and why not (its sound output did not open).
        case Op::Play: {
            player.volumecontrol = int(in.integer());
            player.lastErrorString.clear();
            const bool started = player.playmodFile();
            writeRunningState(out);
            out.integer(started).text(started ? "" : player.lastErrorString);
            return out.bytes();
        }
        case Op::IsActive:
            value = player.isactivemodFile();
            break;
        case Op::IsPaused:
            value = player.ispausedmodFile();
            break;
        case Op::TogglePause:
            player.togglepausemodFile();
            break;
        case Op::Update:
            player.updatemodFile();
            break;
        case Op::GetPosition:
            value = player.getSngPosition();
            break;
        case Op::SetPosition:
            player.setSngPosition(int(in.integer()));
            break;
        case Op::SongTime:
            value = player.getSngTime();
            break;
        case Op::ElapsedTime:
            value = player.elapsedSngTime();
            break;
        case Op::Speed:
            value = player.getModSpeed();
            break;
        case Op::PatternLength:
            value = player.getPatternLength(int(in.integer()));
            break;
        case Op::SongLength:
            player.getSngLength(int(in.integer()));
            break;
        case Op::SwitchSubSong:
            player.switchSubSong(int(in.integer()));
            break;
        case Op::Volume:
            player.volumecontrol = int(in.integer());
            player.setSngVolume(player.volumecontrol);
            break;
        // As the sliders' actions do: the tempo and its text go back with the running state.
        case Op::Tempo:
            player.setSpeed(1, int(in.integer()));
            break;
        case Op::Reverb:
            player.setreverb(int(in.integer()));
            break;
        case Op::Settings:
            settings(in);
            break;
        case Op::PlaySample:
            player.playSample(int(in.integer()));
            break;
        case Op::Sounded: {
            const std::optional<bool> sounded = player.songGaveSound();
            value = sounded ? int64_t(*sounded) : 2;
            break;
        }
        case Op::Cpu:
            writeRunningState(out);
            out.real(player.getLIBCPUUsage());
            return out.bytes();
        case Op::Spectrum:
            writeRunningState(out);
            spectrum(in, out);
            return out.bytes();
        default:
            break;
        }
        writeRunningState(out);
        out.integer(value);
        return out.bytes();
    }
};

namespace {

// For the player's tests (TARNOLUX_READER_FAULTS): SIGUSR1 makes the process hang as a library
// caught in an endless wait would, runnable but silent.
void hangForever(int) {
    // The thread that answers hangs: another that took the signal hands it on.
    const pid_t process = ::getpid();
    if (pid_t(::syscall(SYS_gettid)) != process) {
        ::syscall(SYS_tgkill, process, process, SIGUSR1);
        return;
    }
    for (;;) ::pause();
}

} // namespace

int servePlayback(bool noSound, std::chrono::milliseconds soundStallLimit) {
    if (std::getenv("TARNOLUX_READER_FAULTS") != nullptr) std::signal(SIGUSR1, hangForever);
    modplayer player(PlayerOptions{noSound ? MikModDriver::NoSound : MikModDriver::System, true, {}});
    if (soundStallLimit.count() > 0) player.setSoundStallLimit(soundStallLimit);
    // Here a song whose SDL output takes no sound for the limit can end without closing it: the
    // player ends this process for it.
    mac::AudioOutput::setStallLimit(player.soundStallLimit());
    // An answer numbered 0 belongs to no request: it says that the process waits on its sound
    // output, so that the player does not take it for hung.
    mac::AudioOutput::setOpenWaitNote([] {
        Writer note;
        note.integer(0);
        playback::sendFrame(1, note.bytes());
    });
    player.initLibs(false);
    player.registerAvailableLibs(std::nullopt, 0);
    PlaybackServer server{player};
    while (const auto request = playback::receiveFrame(0)) {
        Reader in(*request);
        // The answer names its request.
        Writer numbered;
        numbered.integer(in.integer());
        const std::string reply = numbered.bytes() + server.answer(in);
        if (!playback::sendFrame(1, reply)) break;
    }
    return 0;
}

} // namespace tarnolux
