// Set-up of the back ends, the library table, options and error texts.

#include "modplayer.h"

#include <mikmod.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace tarnolux {

namespace {

// The order here matches the availability flags in registerAvailableLibs, and setActiveLib and
// selectlib compare table rows against these same spellings, so a renamed entry would no longer
// select its back end.
constexpr const char* kLibNames[] = {"MilkyPlay", "BASSMOD", "Mikmod", "TFMX"};

// getLastError falls back to this text when a failure left lastErrorString empty.
constexpr const char* kNoReason = "The song could not be played; the player library gave no reason.";

// Output longer than the 255 characters the buffer holds is cut off by snprintf rather than
// overflowing. For example, minutesAndSeconds passes "%d:%.2d" with 3 and 7 and gets "3:07".
std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

} // namespace

modplayer::modplayer(PlayerOptions options)
    : mikmodOutput(options.mikmodDriver), offerBackEnds(options.backEnds) {
    fa.fill("0");
    // The default reader program is replaced only when the options name one.
    if (!options.readerProgram.empty()) reader.program = options.readerProgram;
}

modplayer::~modplayer() {
    releaseLibs();
}

// All four flags are cleared first, so a repeated call reflects only this call. Once offerBackEnds
// is true, MikMod and MilkyPlay are always marked available, which makes the result true. MikMod's
// sound output is not opened here; initMikMod opens it at each load.
bool modplayer::initLibs(bool withTfmx) {
    availableMikMod = availableBASSMOD = availableTFMX = availableMilkyPlay = false;
    if (!offerBackEnds) return false;
    availableMikMod = true;
    MikModOutput::registerDrivers();
    // A failed BASSMOD_Init is only logged, leaving availableBASSMOD false. On success the device
    // flags are recorded as 0, meaning 16-bit stereo.
    if (bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DEFAULT, 44100, 0)) {
        bassmod.BASSMOD_SetVolume(100);
        bassmodDeviceFlags = 0;
        availableBASSMOD = true;
    } else {
        std::cerr << "Could not initialize BASSMOD\n\n";
    }
    milkyplay = std::make_unique<mac::KVMilkyPlay>();
    availableMilkyPlay = true;
    if (withTfmx) tfmx = makeTfmx();
    availableTFMX = tfmx != nullptr;
    return availableMikMod || availableBASSMOD || availableMilkyPlay || availableTFMX;
}

// The notes capture this, and the TFMX object lives in the tfmx member, which releaseLibs resets.
// The length note sets tfmxLengthFound, which takeFoundLength clears and acts on.
std::unique_ptr<mac::KVTFMX> modplayer::makeTfmx() {
    std::unique_ptr<mac::KVTFMX> made = mac::KVTFMX::init();
    if (!made) return made;
    made->setLengthNote([this] {
        tfmxLengthFound = true;
        if (songLengthFound) songLengthFound();
    });
    made->setInformationNote([this](const std::string& path) {
        if (tfmxLengthsFoundAt) tfmxLengthsFoundAt(path);
    });
    return made;
}

// The sound output is held only while BASSMOD plays: some audio drivers open one device at a time.
bool modplayer::openBassmodOutput() {
    // An output that is already open is kept rather than restarted. Its format follows the flags
    // of the last successful BASSMOD_Init: with flags 0 this is 44100 Hz, two channels and 16
    // bits.
    if (bassmodOutput.isOpen()) return true;
    const uint32_t flags = bassmodDeviceFlags;
    const mac::AudioOutput::Format format{44100, (flags & mac::BASSMOD_DEVICE_MONO) ? 1 : 2,
                                          (flags & mac::BASSMOD_DEVICE_8BITS) != 0};
    std::string failure;
    if (bassmodOutput.start(
            format, [this](void* buffer, uint32_t bytes) { bassmod.renderOutput(buffer, bytes); }, failure))
        return true;
    lastErrorString = "(BASSMOD) Error : " + failure;
    std::cerr << lastErrorString << "\n";
    return false;
}

// With flags 0 this gives 44100 × 2 × 2 = 176400 bytes; with 8-bit mono it gives 44100.
// loadBASSMOD divides the module's byte length by this figure to get seconds.
uint32_t modplayer::bassmodBytesPerSecond() const {
    return 44100 * ((bassmodDeviceFlags & mac::BASSMOD_DEVICE_8BITS) ? 1 : 2) *
           ((bassmodDeviceFlags & mac::BASSMOD_DEVICE_MONO) ? 1 : 2);
}

bool modplayer::initMikMod() {
    // The mode is rebuilt from the settings on every call, so a changed setting applies at the
    // next MikMod load.
    md_mode = DMODE_SOFT_MUSIC | DMODE_INTERP;
    if (settings.mikmodUseHighQuality) md_mode |= DMODE_HQMIXER;
    if (settings.mikmodUse16BitOutput) md_mode |= DMODE_16BITS;
    if (settings.mikmodSetCheckStereo) md_mode |= DMODE_STEREO;
    if (settings.mikmodSetCheckFloat) md_mode |= DMODE_FLOAT;
    if (settings.mikmodSurround) md_mode |= DMODE_SURROUND;
    md_mixfreq = settings.mikmodUse44khzOutput ? 44100 : 22000;
    md_reverb = 0;
    md_musicvolume = 120;
    // A sound output that does not open now (its server is away) may open at the next try:
    // MikMod stays in the library table.
    const int failed = mikmodOutput.init();
    if (failed) {
        lastErrorString = "(MIKMOD) Error : Could not initialize sound, reason: " +
                          std::string(MikMod_strerror(MikMod_errno));
        std::cerr << lastErrorString << "\n\n";
    }
    // exitMikMod calls MikMod_Exit only when this flag is set, that is, after a successful init.
    mikmodInitialised = !failed;
    return mikmodInitialised;
}

void modplayer::exitMikMod() {
    // The pump is stopped before the exit. The exit runs inside mikmodOutput.locked, the same
    // wrapper loadMikMod uses for Player_Load.
    mikmodOutput.stopPump();
    if (mikmodInitialised) mikmodOutput.locked([] { MikMod_Exit(); });
    mikmodInitialised = false;
}

// Only the active back end is asked. MikMod is asked only while a module is loaded. An unknown
// activeLIB, or no loss, gives nullopt; otherwise the result is the back end's prefix followed by
// its reason.
std::optional<std::string> modplayer::lostOutput() {
    std::optional<std::string> reason;
    std::string prefix;
    switch (activeLIB) {
    case MikModLib:
        if (const auto why = mikMod ? mikmodOutput.lost() : std::nullopt)
            reason = "the sound output was lost (" + *why + ")";
        prefix = "(MIKMOD) Error : ";
        break;
    case BASSMODLib:
        reason = bassmodOutput.lost();
        prefix = "(BASSMOD) Error : ";
        break;
    case MilkyPlayLib:
        if (milkyplay) reason = milkyplay->outputLost();
        prefix = "(MilkyPlay) Error : ";
        break;
    case TFMXLib:
        if (tfmx) reason = tfmx->outputLost();
        prefix = "(TFMX) Error : ";
        break;
    default:
        break;
    }
    if (!reason) return std::nullopt;
    return prefix + *reason;
}

void modplayer::setSoundStallLimit(std::chrono::milliseconds limit) {
    stallLimit = limit;
    // The limit is kept here and also handed to MikModOutput as a whole.
    MikModOutput::setStallLimit(limit);
}

bool modplayer::endSongOnLostOutput() {
    const std::optional<std::string> reason = lostOutput();
    if (!reason) return false;
    std::cerr << *reason << "\n";
    // The song stays ended, and this is said once: its output is closed (without waiting for a
    // server that stalls) and plays nothing of it when the server comes back.
    stopmodFile();
    // stopmodFile runs before the failure is recorded, so the song is already closed when
    // outputLost is set.
    failForLostOutput(*reason);
    return true;
}

void modplayer::failForLostOutput(const std::string& reason) {
    // As a song that could not start: not counted, and a playing list goes on.
    lastErrorString = playbackFailure = reason;
    playbackLoss.clear();
    outputLost = true;
}

// Given tableLibs, the table is rebuilt in that stored order. Each available back end missing from
// it is then inserted at the position counted by inserted, and unavailable ones are removed.
// Example: stored {Mikmod, BASSMOD} with TFMX unavailable becomes {MilkyPlay, Mikmod, BASSMOD}.
void modplayer::registerAvailableLibs(const std::optional<std::vector<std::string>>& tableLibs,
                                      std::optional<int> selectLibIndex) {
    if (tableLibs) {
        recordlib.clear();
        for (const auto& name : *tableLibs) recordlib.push_back({name});
    }
    menuControl.clear();
    const bool available[] = {availableMilkyPlay, availableBASSMOD, availableMikMod, availableTFMX};
    size_t inserted = 0;
    for (size_t i = 0; i < std::size(kLibNames); ++i) {
        const MusicLibRecord row{kLibNames[i]};
        const auto found = std::find(recordlib.begin(), recordlib.end(), row);
        if (available[i]) {
            if (found == recordlib.end())
                recordlib.insert(recordlib.begin() + long(std::min(inserted++, recordlib.size())), row);
            // The menu lists available back ends in kLibNames order, whatever order the table has.
            menuControl.push_back(kLibNames[i]);
        } else if (found != recordlib.end()) {
            recordlib.erase(found);
        }
    }
    const int index = selectLibIndex.value_or(0);
    // An index outside the table leaves no row selected. setActiveLib then keeps the old
    // activeLIB, and selectlib only clears the checked item.
    selectedLibRow =
        index >= 0 && size_t(index) < recordlib.size() ? std::optional<size_t>(index) : std::nullopt;
    setActiveLib();
    selectlib();
}

// An unknown name also leaves activeLIB unchanged.
void modplayer::setActiveLib() {
    if (!selectedLibRow) return;
    const std::string& name = recordlib[*selectedLibRow].libcol;
    if (name == "Mikmod") activeLIB = MikModLib;
    if (name == "TFMX") activeLIB = TFMXLib;
    if (name == "BASSMOD") activeLIB = BASSMODLib;
    if (name == "MilkyPlay") activeLIB = MilkyPlayLib;
}

void modplayer::selectlib() {
    checkedMenuItem.reset();
    if (!selectedLibRow) return;
    const std::string& name = recordlib[*selectedLibRow].libcol;
    if (name == "Mikmod") {
        const long v = MikMod_GetVersion();
        libInfo = format("MikMod (%ld.%ld.%ld)", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        // The driver text is copied before MikMod_free releases it.
        char* driver = MikMod_InfoDriver();
        driverInfo = driver ? driver : "";
        MikMod_free(driver);
    } else if (name == "BASSMOD") {
        const uint32_t v = bassmod.BASSMOD_GetVersion();
        libInfo = format("BASSMOD %d.%d", int(v & 0xFFFF), int(v >> 16));
        const char* device = bassmod.BASSMOD_GetDeviceDescription(mac::BASSMOD_DEVICE_NOSOUND);
        driverInfo = device ? device : "";
    } else if (name == "MilkyPlay" && milkyplay) {
        libInfo = milkyplay->getLibraryVersion().value_or("Unknown");
        driverInfo = milkyplay->getDriverVersion().value_or("Unknown");
    } else if (name == "TFMX" && tfmx) {
        libInfo = tfmx->getLibraryVersion();
        driverInfo = tfmx->getDriverVersion();
    }
    checkedMenuItem = name;
}

void modplayer::selectLibFromMenu(const std::string& title) {
    const auto found = std::find(recordlib.begin(), recordlib.end(), MusicLibRecord{title});
    // A title not in the table keeps the current row, and its information is refreshed anyway.
    if (found != recordlib.end()) selectedLibRow = size_t(found - recordlib.begin());
    selectlib();
}

// Tag 1 toggles the menu state and stores it; tag 2 restores the menu from the stored value. Any
// other tag does nothing.
void modplayer::setAutoLibChange(int tag) {
    if (tag == 1) {
        menuAutoLibChange = !menuAutoLibChange;
        checkautolib = menuAutoLibChange;
    } else if (tag == 2) {
        menuAutoLibChange = checkautolib;
    }
}

// Each setting that is turned off adds its flag, so 16-bit stereo gives 0.
uint32_t modplayer::bassmodDeviceFlagsOfSettings() const {
    uint32_t flags = 0;
    if (!settings.bassmodUse16BitOutput) flags |= mac::BASSMOD_DEVICE_8BITS;
    if (!settings.bassmodSetCheckStereo) flags |= mac::BASSMOD_DEVICE_MONO;
    return flags;
}

void modplayer::reInitBASSMOD() {
    // The output is closed before BASSMOD_Free. On a failed init, bassmodDeviceFlags keeps the old
    // flags and availableBASSMOD is left as it was.
    bassmodOutput.close();
    bassmod.BASSMOD_Free();
    const uint32_t flags = bassmodDeviceFlagsOfSettings();
    if (bassmod.BASSMOD_Init(mac::BASSMOD_DEVICE_DEFAULT, 44100, flags))
        bassmodDeviceFlags = flags;
    else
        std::cerr << "Could not initialize BASSMOD\n\n";
}

void modplayer::resetLibs() {
    if (availableBASSMOD) reInitBASSMOD();
    if (milkyplay) {
        milkyplay->setHighQuality(settings.milkyplayUseHighQuality);
        milkyplay->setFrequenz(settings.milkyplayUse44khzOutput ? 44100 : 22000);
    }
    // A new TFMX object replaces the old one, and the settings are applied to the new one.
    // MilkyPlay is reconfigured in place.
    if (availableTFMX) {
        tfmx = makeTfmx();
        if (tfmx) {
            tfmx->setStereo(settings.tfmxSetCheckStereo);
            tfmx->set16BitOutput(settings.tfmxUse16BitOutput);
            tfmx->setLoopSong(settings.tfmxSetCheckLooping);
        }
    }
}

void modplayer::releaseLibs() {
    // The playback process ends first. A loaded MikMod module is stopped before exitMikMod, and
    // the BASSMOD output is closed before BASSMOD_Free. availableMikMod is not cleared.
    endPlaybackProcess();
    spareProcess.reset();
    if (activeLIB == MikModLib && mikMod) stopmodFile();
    exitMikMod();
    bassmodOutput.close();
    if (availableBASSMOD) bassmod.BASSMOD_Free();
    tfmx.reset();
    milkyplay.reset();
    availableBASSMOD = availableTFMX = availableMilkyPlay = false;
}

uint32_t modplayer::GetBassmodFlags() const {
    uint32_t flags = 0x2100;
    if (settings.bassmodUseHighQuality) flags |= mac::BASSMOD_MUSIC_RAMPS;
    if (!settings.bassmodSetCheckLooping) flags |= mac::BASSMOD_MUSIC_STOPATEND;
    if (!settings.bassmodInterpolation) flags |= mac::BASSMOD_MUSIC_NONINTER;
    if (settings.bassmodSurround) flags |= mac::BASSMOD_MUSIC_SURROUND;
    // Play types 1 and 2 each add one flag; any other value adds neither.
    if (settings.bassmodPlaytype == 1) flags |= mac::BASSMOD_MUSIC_PT1MOD;
    if (settings.bassmodPlaytype == 2) flags |= mac::BASSMOD_MUSIC_FT2MOD;
    return flags;
}

void modplayer::updateBassmodSettings() {
    // With a playback process, the settings go only to that process; otherwise they are reapplied
    // to a BASSMOD module that is not stopped.
    if (playback) return sendPlaybackSettings(1);
    if (activeLIB == BASSMODLib && bassmod.BASSMOD_MusicIsActive() != mac::BASSMOD_ACTIVE_STOPPED)
        bassmod.BASSMOD_MusicPlayEx(-1, static_cast<int32_t>(GetBassmodFlags()), false);
}

// Tag 1 sets the pan separation and tag 2 the amplification, both clamped to 0–100. The text shows
// the unclamped setting, so 150 sends 100 but shows "150".
void modplayer::setBassmodAmlifyAndPanSep(int tag) {
    if (playback) sendPlaybackSettings(2, tag);
    if (tag == 1) {
        bassmod.BASSMOD_MusicSetPanSep(static_cast<uint32_t>(std::clamp(settings.bassmodPanSep, 0, 100)));
        bassmodPanSepText = std::to_string(settings.bassmodPanSep);
    } else if (tag == 2) {
        bassmod.BASSMOD_MusicSetAmplify(static_cast<uint32_t>(std::clamp(settings.bassmodAmplify, 0, 100)));
        bassmodAmplifyText = std::to_string(settings.bassmodAmplify);
    }
}

void modplayer::_setMilkyplayPlayTypeOptions() {
    MusicSettings& s = settings;
    s.milkyplay3Octaveslimit = s.milkyplay8xxEffect = s.milkyplayE8xEffect = false;
    // Types 0 and 4 turn on 8xx, types 1 and 2 the three-octave limit, and type 3 both 8xx and
    // E8x. Any other type leaves all three off.
    switch (s.milkyplayPlaytype) {
    case 0:
        s.milkyplay8xxEffect = true;
        break;
    case 1:
    case 2:
        s.milkyplay3Octaveslimit = true;
        break;
    case 3:
        s.milkyplay8xxEffect = s.milkyplayE8xEffect = true;
        break;
    case 4:
        s.milkyplay8xxEffect = true;
        break;
    default:
        break;
    }
}

void modplayer::_setMilkyplayPlayOptions(bool fromPlayTypePopup) {
    if (fromPlayTypePopup) _setMilkyplayPlayTypeOptions();
    if (!milkyplay) return;
    milkyplay->setLoopSong(settings.milkyplayCheckLooping);
    milkyplay->setPlayMode(settings.milkyplayPlaytype);
    milkyplay->setHighQuality(settings.milkyplayUseHighQuality);
    milkyplay->setFrequenz(settings.milkyplayUse44khzOutput ? 44100 : 22000);
    // The setting is inverted here: 0 is sent as 2, and 2 as 0.
    milkyplay->setSampleShift(2 - settings.milkyplaySampleShift);
    milkyplay->set3Octaveslimit(settings.milkyplay3Octaveslimit);
    milkyplay->set8xxEffect(settings.milkyplay8xxEffect);
    milkyplay->setE8xEffect(settings.milkyplayE8xEffect);
}

void modplayer::setMilkyplayPlayOptions(bool fromPlayTypePopup) {
    _setMilkyplayPlayOptions(fromPlayTypePopup);
    // The options are applied locally first, then sent to the playback process, and only then does
    // MilkyPlay update.
    if (playback) sendPlaybackSettings(3);
    if (milkyplay) milkyplay->update();
}

std::string modplayer::getBassModeErrorString(int code) {
    switch (code) {
    case 1:
        return "Memory Error";
    case 2:
        return "can't open the file";
    case 3:
        return "can't find a free/valid driver";
    case 5:
        return "invalid handle";
    case 6:
        return "unsupported format";
    case 7:
        return "invalid playback position";
    case 8:
        return "BASS_Init has not been successfully called";
    case 14:
        return "already initialized/loaded";
    case 19:
        return "an illegal type was specified";
    case 20:
        return "an illegal parameter was specified";
    case 23:
        return "illegal device number";
    case 24:
        return "not playing";
    case 28:
        return "no MOD music has been loaded";
    case 30:
        return "synchronizers have been disabled";
    case 37:
        return "requested data is not available";
    case 38:
        return "the channel is a \"decoding channel\"";
    case 41:
        return "unsupported file format";
    default:
        // Any code not listed above falls through to this text.
        return "Unkown";
    }
}

std::string modplayer::getLastError() {
    // An alert says what went wrong, even when the failure left no text of its own.
    if (lastErrorString.empty()) lastErrorString = kNoReason;
    if (showError) showError(lastErrorString);
    return lastErrorString;
}

float modplayer::getLIBCPUUsage() {
    if (playback) {
        playback::Writer request;
        request.integer(int64_t(playback::Op::Cpu));
        // A late process is not asked: its last figure stands.
        if (auto in = askPlayback(request, false)) playbackCpu = float(in->real());
        // If asking ended the playback process, 0 is returned instead of the old figure.
        return playback ? playbackCpu : 0.0f;
    }
    return activeLIB == BASSMODLib ? bassmod.BASSMOD_GetCPU() : 0.0f;
}

std::string minutesAndSeconds(int64_t seconds) {
    // A count of 125 seconds gives "2:05"; the seconds are always two digits.
    return format("%d:%.2d", int(seconds / 60), int(seconds % 60));
}

} // namespace tarnolux
