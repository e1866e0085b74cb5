// Play state, position, time, lengths, volume, tempo, reverb, sub-songs and spectrum values of
// the active back end.

#include "modplayer.h"

#include <mikmod.h>

#include <algorithm>
#include <iostream>

namespace tarnolux {

using playback::Op;

// With a playback process the song already plays there, so only the playlist is noted and the
// process is asked to play. Otherwise the active back end starts, and the shared steps at the end
// follow. False comes only from a failing TFMX or MilkyPlay play or a BASSMOD output that cannot
// open.
bool modplayer::playmodFile() {
    if (playback) {
        modfileInfo.Playlist = playingPlaylist;
        return playInPlaybackProcess();
    }
    switch (activeLIB) {
    case MikModLib:
        if (!mikMod) break;
        // Like the other MikMod calls here, the start runs inside the output's lock. The pump is
        // started only once the player has its module.
        mikmodOutput.locked([&] { Player_Start(mikMod); });
        mikmodOutput.startPump();
        // The speed control and the shown tempo both take the file's BPM, which is 0 when it is
        // unknown.
        settings.mikmodSpeedControl = static_cast<float>(modfileInfo.BPM.value_or(0));
        mikmodCurrentTempo = std::to_string(modfileInfo.BPM.value_or(0));
        break;
    case TFMXLib:
        if (tfmx && !tfmx->play()) {
            lastErrorString = "(TFMX) Error : " + tfmx->getLastError();
            return false;
        }
        break;
    case BASSMODLib:
        if (!openBassmodOutput()) return false;
        bassmod.BASSMOD_MusicPlay();
        break;
    case MilkyPlayLib:
        if (!milkyplay) break;
        if (!milkyplay->play()) {
            lastErrorString = "(MilkyPlay) Error : " + milkyplay->getLastError();
            return false;
        }
        // In MilkyPlay's play mode type 2, the position count in both the file info and
        // positionMax becomes the overall position that MilkyPlay reports.
        if (milkyplay->getPlayModeType() == 2)
            positionMax = modfileInfo.PositionCount = milkyplay->getFCOverallPosition();
        break;
    default:
        break;
    }
    // The volume is set only once the song runs. Length mode 1 is not 2, so the BASSMOD
    // measurement in getSngLength may still run.
    modfileInfo.Playlist = playingPlaylist;
    setSngVolume(volumecontrol);
    getSngLength(1);
    return true;
}

bool modplayer::stopmodFile() {
    if (playback) {
        // One that is going already is let go first: if its library crashed, the file is refused
        // to it for the run as at any crash, though the user asked for silence meanwhile.
        settleEndingPlayback();
        // Ending the process silences it at once: no closing of its sound output to wait for, and
        // no release of a module the library may have damaged.
        playbackFailure.clear();
        endPlaybackProcess();
        return true;
    }
    switch (activeLIB) {
    case MikModLib:
        freeMikMod();
        exitMikMod();
        return true;
    case TFMXLib:
    case MilkyPlayLib: {
        // A TFMX or MilkyPlay object that does not exist counts as stopped. Only a stop that fails
        // prints that library's last error.
        const bool stopped =
            activeLIB == TFMXLib ? (!tfmx || tfmx->stop()) : (!milkyplay || milkyplay->stop());
        if (!stopped)
            std::cerr << (activeLIB == TFMXLib ? tfmx->getLastError() : milkyplay->getLastError()) << "\n";
        return stopped;
    }
    case BASSMODLib: {
        // The output is closed whether or not the stop succeeded, and the stop's result is what
        // the caller gets.
        const bool stopped = bassmod.BASSMOD_MusicStop();
        bassmodOutput.close();
        return stopped;
    }
    default:
        return true;
    }
}

bool modplayer::isactivemodFile() {
    // When the process gives no answer, the song counts as not active.
    if (playback) return askPlaybackValue(Op::IsActive).value_or(0) != 0;
    // When the sound output was lost, the song is ended here and reported as not active, before
    // any back end is asked.
    if (endSongOnLostOutput()) return false;
    switch (activeLIB) {
    case MikModLib:
        return mikMod && mikmodOutput.locked([] { return Player_Active(); });
    case TFMXLib:
        return tfmx && tfmx->isPlaying();
    case BASSMODLib:
        return bassmod.BASSMOD_MusicIsActive() != mac::BASSMOD_ACTIVE_STOPPED;
    case MilkyPlayLib:
        return milkyplay && milkyplay->isPlaying();
    default:
        return false;
    }
}

bool modplayer::ispausedmodFile() {
    if (playback) return askPlaybackValue(Op::IsPaused).value_or(0) != 0;
    switch (activeLIB) {
    case MikModLib:
        return mikMod && mikmodOutput.locked([] { return Player_Paused(); });
    case TFMXLib:
        return tfmx && tfmx->isPaused();
    case BASSMODLib:
        return bassmod.BASSMOD_MusicIsActive() == mac::BASSMOD_ACTIVE_PAUSED;
    case MilkyPlayLib:
        return milkyplay && milkyplay->isPaused();
    default:
        return false;
    }
}

// There are three answers: true or false when it is known whether the song made sound, nullopt
// when it is not known. The process reports 2 for not known yet.
std::optional<bool> modplayer::songGaveSound(bool* awaited) {
    if (playback) {
        const std::optional<int64_t> sounded = askPlaybackValue(Op::Sounded);
        // playback is read again after the ask. So awaited is true only when there was no answer
        // and a process is still there.
        if (awaited) *awaited = !sounded && playback;
        if (!sounded || *sounded == 2) return std::nullopt;
        return *sounded == 1;
    }
    // The song was loaded into a playback process that is gone now, and what it knew with it.
    if (!playbackPath.empty() && playbackPath == modfileInfo.Fullpath && playbackLib == activeLIB)
        return std::nullopt;
    switch (activeLIB) {
    case MikModLib:
        return mikmodOutput.heard();
    case BASSMODLib:
        return bassmod.BASSMOD_MusicSounded();
    case MilkyPlayLib:
        if (milkyplay) return milkyplay->hasSounded();
        return std::nullopt;
    case TFMXLib:
        if (tfmx) return tfmx->hasSounded();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void modplayer::togglepausemodFile() {
    if (playback) {
        askPlaybackValue(Op::TogglePause);
        return;
    }
    switch (activeLIB) {
    case MikModLib:
        if (mikMod) mikmodOutput.locked([] { Player_TogglePause(); });
        break;
    case TFMXLib:
        if (tfmx) tfmx->togglePause();
        break;
    case BASSMODLib:
        if (bassmod.BASSMOD_MusicIsActive() == mac::BASSMOD_ACTIVE_PAUSED)
            bassmod.BASSMOD_MusicPlay();
        else
            bassmod.BASSMOD_MusicPause();
        break;
    case MilkyPlayLib:
        if (milkyplay) milkyplay->togglePause();
        break;
    default:
        break;
    }
}

void modplayer::updatemodFile() {
    if (playback) {
        askPlaybackValue(Op::Update);
        return;
    }
    if (activeLIB == MikModLib && mikMod) mikmodOutput.locked([] { MikMod_Update(); });
}

// Positions are 1-based for the caller. The 0-based positions of MikMod, BASSMOD and MilkyPlay get
// 1 added, TFMX's is passed on as it is, and there is 0 without a back end.
int modplayer::getSngPosition() {
    if (playback) return int(askPlaybackValue(Op::GetPosition).value_or(0));
    switch (activeLIB) {
    case MikModLib:
        return mikMod ? mikmodOutput.locked([&] { return int(mikMod->sngpos); }) + 1 : 0;
    case TFMXLib:
        return tfmx ? tfmx->getCurrentPositionInSong() : 0;
    case BASSMODLib:
        // Only the low 16 bits are the position. For example, 0x00030002 gives 2 + 1 = 3.
        return int(bassmod.BASSMOD_MusicGetPosition() & 0xFFFF) + 1;
    case MilkyPlayLib:
        return milkyplay ? milkyplay->getPosition() + 1 : 0;
    default:
        return 0;
    }
}

void modplayer::setSngPosition(int position) {
    // Positions below 1 are ignored. TFMX has no case here, so it keeps its position.
    if (position < 1) return;
    if (playback) {
        askPlaybackValue(Op::SetPosition, position);
        return;
    }
    switch (activeLIB) {
    case MikModLib:
        if (mikMod) mikmodOutput.locked([&] { Player_SetPosition(UWORD(position - 1)); });
        break;
    case BASSMODLib:
        // The position is made 0-based and bit 16 is set beside it. For example, position 3 sends
        // 0x10002.
        bassmod.BASSMOD_MusicSetPosition(uint32_t(position - 1) | (1u << 16));
        break;
    case MilkyPlayLib:
        if (!milkyplay) break;
        milkyplay->setPosition(position - 1);
        // Only MilkyPlay re-bases the running time, from the stored seconds of that position, and
        // only when the table has an entry for it.
        if (size_t(position - 1) < modfileInfo.TimePositions.size())
            setRunningTime(modfileInfo.TimePositions[size_t(position - 1)]);
        break;
    default:
        break;
    }
}

// Running time is kept in 1/1024 seconds. The back end's played time at this moment is remembered,
// so playedSngTime adds only what played after it. For example, 10 s gives 10240; if the back end
// goes from 5000 to 7048, the time is 12288 and RunningTime is 12.
void modplayer::setRunningTime(int64_t seconds) {
    modfileInfo.RunningTime = seconds;
    runningTimeFrom = seconds * 1024;
    runningTimePlayedAt = backEndPlayedTime();
}

// Only BASSMOD and MilkyPlay report a played time. The others give 0, so their running time stays
// where it was set.
int64_t modplayer::backEndPlayedTime() {
    if (activeLIB == BASSMODLib) return bassmod.BASSMOD_MusicPlayedTime();
    if (activeLIB == MilkyPlayLib && milkyplay) return milkyplay->playedTime();
    return 0;
}

int64_t modplayer::playedSngTime() {
    // Clamping at 0 keeps the time from going back when the back end's count falls below the
    // remembered mark.
    const int64_t time = runningTimeFrom + std::max<int64_t>(0, backEndPlayedTime() - runningTimePlayedAt);
    modfileInfo.RunningTime = time / 1024;
    return time;
}

// TFMX's time comes from getElapsedTime. Every other case is the same as getSngTime.
int64_t modplayer::elapsedSngTime() {
    if (playback) return askPlaybackValue(Op::ElapsedTime).value_or(0);
    // Its song position counts seconds; the time itself is finer.
    if (activeLIB == TFMXLib) return tfmx ? tfmx->getElapsedTime() : 0;
    return getSngTime();
}

// MikMod reads its own song time under the lock. TFMX gives its song position, and BASSMOD and
// MilkyPlay the running time.
int64_t modplayer::getSngTime() {
    if (playback) return askPlaybackValue(Op::SongTime).value_or(0);
    switch (activeLIB) {
    case MikModLib:
        return mikMod ? mikmodOutput.locked([&] { return int64_t(mikMod->sngtime); }) : 0;
    case TFMXLib:
        return tfmx ? tfmx->getCurrentPositionInSong() : 0;
    case BASSMODLib:
    case MilkyPlayLib:
        return playedSngTime();
    default:
        return 0;
    }
}

int modplayer::getModSpeed() {
    if (playback) return int(askPlaybackValue(Op::Speed).value_or(0));
    if (activeLIB == MikModLib && mikMod) return mikmodOutput.locked([&] { return int(mikMod->sngspd); });
    if (activeLIB == MilkyPlayLib && milkyplay) return milkyplay->getSpeed();
    return 0;
}

int modplayer::getPatternLength(int position) {
    if (playback) return int(askPlaybackValue(Op::PatternLength, position).value_or(0));
    if (activeLIB == MikModLib && mikMod)
        return mikmodOutput.locked([&] {
            if (position < 0 || position >= mikMod->numpos) return 0;
            const UWORD pattern = mikMod->positions[position];
            return pattern < mikMod->numpat ? int(mikMod->pattrows[pattern]) : 0;
        });
    if (activeLIB == MilkyPlayLib && milkyplay) return milkyplay->getPatternLength(position);
    return 0;
}

// Mode 2 is the repeated call while a song plays, and it is skipped once a length was measured.
// Any other mode may also load the file into BASSMOD to measure it. TFMX sets its lengths in
// switchSubSong.
void modplayer::getSngLength(int mode) {
    if (activeLIB == TFMXLib) return;
    // A length the back end measured stays: the estimate below takes the speed of the moment,
    // which changes in many songs, and would replace it with a wrong one every few seconds.
    if (mode == 2 && measuredLength) return;
    if (playback) {
        askPlaybackValue(Op::SongLength, mode);
        return;
    }
    // BASSMOD measured its own music at load; the estimate below has no speed for it and would
    // throw that length away.
    if (activeLIB == BASSMODLib) {
        const int64_t bytes = bassmod.BASSMOD_MusicGetLength(true);
        if (bytes > 0) {
            // The length in bytes divided by the output's bytes per second gives whole seconds.
            setLengthSeconds(bytes / bassmodBytesPerSecond());
            measuredLength = true;
            return;
        }
    }
    // For another back end, BASSMOD is used only as a measurer. The file is loaded without samples
    // and with length calculation, and freed right after its length is read. The free before the
    // load drops whatever BASSMOD still held.
    if (availableBASSMOD && activeLIB != BASSMODLib && mode != 2) {
        bassmod.BASSMOD_MusicFree();
        if (bassmod.BASSMOD_MusicLoad(false, modfileInfo.Fullpath.c_str(), 0, 0,
                                      mac::BASSMOD_MUSIC_NOSAMPLE | mac::BASSMOD_MUSIC_CALCLEN)) {
            const int64_t bytes = bassmod.BASSMOD_MusicGetLength(true);
            bassmod.BASSMOD_MusicFree();
            if (bytes > 0) {
                setLengthSeconds(bytes / bassmodBytesPerSecond());
                measuredLength = true;
                return;
            }
        }
    }
    // Estimate from tempo, speed and rows. A tempo below 3 gives no divisor: no estimate then.
    const int speed = getModSpeed();
    // The divisor is 2·BPM/5 in integers: BPM 125 gives 50 and BPM 2 gives 0. For example, speed 6
    // and 10 positions of 64 rows give 1000·6·640/50 = 76800, and 76800/1024 + 1 = 76 s.
    const int64_t divisor = (2 * int64_t(modfileInfo.BPM.value_or(0))) / 5;
    if (modfileInfo.BPM && speed != 0 && divisor > 0) {
        int64_t rows = 0;
        for (int i = 0; i < modfileInfo.PositionCount; ++i) rows += getPatternLength(i);
        const int64_t ms = 1000 * int64_t(speed) * rows / divisor;
        setLengthSeconds(ms / 1024 + 1);
        return;
    }
    // With no measurement and no estimate, the length shows as notAvailable and the total time is
    // 0.
    modfileInfo.TrackLength = notAvailable;
    modfileInfo.TotalTime = 0;
}

// The row is 0-based and the back ends take 1-based sub-songs. Whenever a MilkyPlay object exists,
// the length is then read from the file through it. A nonzero result is kept as measured, so
// mode-2 estimates will not overwrite it.
void modplayer::switchSubSong(std::optional<int> row) {
    if (!row || *row < 0) return;
    if (playback) {
        askPlaybackValue(Op::SwitchSubSong, *row);
        return;
    }
    if (activeLIB == TFMXLib && tfmx) {
        tfmx->switchToTFMXSong(*row + 1);
        positionMax = tfmx->getSongLength();
        modfileInfo.TotalTime = tfmx->getSongSeconds();
    } else if (activeLIB == MilkyPlayLib && milkyplay) {
        milkyplay->switchToSubSong(*row + 1);
    }
    modfileInfo.CurrentSubSong = *row;
    setRunningTime(0);
    if (!milkyplay) return;
    const int seconds =
        milkyplay->getSongLengthFromFile(modfileInfo.Fullpath, settings.milkyplayScanSubSongs, *row);
    if (seconds != 0) {
        setLengthSeconds(seconds);
        measuredLength = true;
    }
}

void modplayer::setSngVolume(int volume) {
    // The volume is clamped to 0–100 for every back end. MilkyPlay gets twice that, 0–200.
    volume = std::clamp(volume, 0, 100);
    if (playback) {
        askPlaybackValue(Op::Volume, volume);
        return;
    }
    switch (activeLIB) {
    case MikModLib:
        mikmodOutput.locked([&] { md_volume = UBYTE(volume); });
        break;
    case TFMXLib:
        if (tfmx) tfmx->setVolume(volume);
        break;
    case BASSMODLib:
        bassmod.BASSMOD_SetVolume(uint32_t(volume));
        break;
    case MilkyPlayLib:
        if (milkyplay) milkyplay->setVolume(2 * volume);
        break;
    default:
        break;
    }
}

void modplayer::setSngTempo(int tempo) {
    if (playback) {
        askPlaybackValue(Op::Tempo, tempo);
        return;
    }
    // Only MikMod takes a tempo. The other local back ends ignore it.
    if (activeLIB == MikModLib && mikMod) mikmodOutput.locked([&] { Player_SetTempo(UWORD(tempo)); });
}

void modplayer::setSngReverb(int reverb) {
    if (playback) {
        askPlaybackValue(Op::Reverb, reverb);
        return;
    }
    // The reverb is clamped to 0–15 for MikMod. Other back ends ignore it.
    if (activeLIB == MikModLib) mikmodOutput.locked([&] { md_reverb = UBYTE(std::clamp(reverb, 0, 15)); });
}

// The pump stops before the module is stopped and freed under the lock. Clearing the pointer turns
// the other methods' MikMod branches into no-ops.
void modplayer::freeMikMod() {
    if (!mikMod) return;
    mikmodOutput.stopPump();
    mikmodOutput.locked([&] {
        Player_Stop();
        Player_Free(mikMod);
    });
    mikMod = nullptr;
    exitMikMod();
}

void modplayer::setreverb(int slider) {
    setSngReverb(slider);
    mikmodCurrentReverb = std::to_string(slider);
}

void modplayer::setSpeed(int tag, int slider) {
    // Only tag 1 acts. The value becomes the speed control, the tempo and the shown tempo text.
    if (tag != 1) return;
    settings.mikmodSpeedControl = float(slider);
    setSngTempo(slider);
    mikmodCurrentTempo = std::to_string(slider);
}

void modplayer::playSample(std::optional<int> row) {
    // The process is asked only with a row of 0 or more. Locally, only MikMod plays samples, and
    // only while a song is active.
    if (playback && row && *row >= 0) {
        askPlaybackValue(Op::PlaySample, *row);
        return;
    }
    if (!row || *row < 0 || activeLIB != MikModLib || !mikMod || !isactivemodFile()) return;
    mikmodOutput.locked([&] {
        // A row past the sample count does nothing. It is checked inside the lock, where the
        // module cannot change.
        if (*row >= mikMod->numsmp) return;
        MikMod_SetNumVoices(0, 2);
        Sample_Play(&mikMod->samples[*row], 0, 0);
    });
}

// For example, mixfreq 44100 and 20 steps give a width of 2205. Then 3000 Hz maps to band 1, 44100
// Hz to 20 (the overflow entry), and 50000 Hz, being above mixfreq, to 0. A mixfreq below n gives
// a width of 1.
size_t frequencyBand(unsigned long frequency, unsigned long mixfreq, int steps) {
    // The steps come from a text field: keep them within the array (n bands and one overflow entry).
    const int n = std::clamp(steps, 1, 1000);
    if (frequency > mixfreq) frequency = 0;
    const unsigned long width = std::max(1ul, mixfreq / static_cast<unsigned long>(n));
    return std::min<size_t>(frequency / width, size_t(n));
}

const std::array<std::string, 1001>* modplayer::getFreqArray() {
    // While the spectrum is hidden nothing is computed, whether in the process or locally.
    if (!spectrumVisible) return nullptr;
    if (playback) {
        playback::Writer request;
        request.integer(int64_t(Op::Spectrum)).integer(freqSteps);
        auto in = askPlayback(request, false);
        // A late process is not asked: the levels it last sent for this song stand.
        if (!in) return playback && playbackSpectrumKnown ? &fa : nullptr;
        playbackSpectrumKnown = false;
        // The reply is a flag, a count, and then band and level pairs. Every entry is reset to "0"
        // first, and bands outside the array are dropped.
        if (in->integer() == 0) return nullptr;
        playbackSpectrumKnown = true;
        fa.fill("0");
        for (int64_t i = in->integer(); i > 0 && in->good(); --i) {
            const int64_t band = in->integer();
            std::string level = in->text();
            if (band >= 0 && size_t(band) < fa.size()) fa[size_t(band)] = std::move(level);
        }
        return &fa;
    }
    // Locally there are no levels while the song is paused or not active. Back ends other than
    // MikMod get the array as it stands.
    if (!isactivemodFile() || ispausedmodFile()) return nullptr;
    if (activeLIB != MikModLib || !mikMod) return &fa;
    mikmodOutput.locked([&] {
        for (int channel = 0; channel < modfileInfo.NumberOfChannels; ++channel) {
            if (Player_Muted(UBYTE(channel))) continue;
            // Entries are not cleared here. A band keeps its last level until an unmuted channel
            // with a nonzero scaled volume writes it again.
            const ULONG v = Voice_RealVolume(SBYTE(channel)) / 216;
            if (v == 0) continue;
            fa[frequencyBand(Voice_GetFrequency(SBYTE(channel)), md_mixfreq, freqSteps)] = std::to_string(v);
        }
    });
    return &fa;
}

} // namespace tarnolux
