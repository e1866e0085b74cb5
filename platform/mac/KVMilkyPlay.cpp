/*
 * Plays, inspects and converts tracker modules through libxmp. A Context owns one libxmp context
 * with its module, whether its player runs, and decoded samples not yet handed out. loadFileAtPath
 * swaps a new Context in as loaded; play starts its player and an audio output whose callback,
 * render, mixes straight into the output buffer; decode instead pulls whole ticks for writeTrack.
 * Methods that touch loaded or the playback flags take lock, since render runs on the output's
 * thread. Queries about a file load it into a Context of their own and leave playback alone.
 * Failures leave text in lastError.
 */
#include "KVMilkyPlay.h"

#include "WaveFile.h"
#include "XmWriter.h"

#include <SDL.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace mac {

namespace {

// The play types of the options pop-up, as libxmp player personalities.
constexpr int kPlayModes[] = {XMP_MODE_AUTO, XMP_MODE_PROTRACKER, XMP_MODE_NOISETRACKER, XMP_MODE_FT2,
                              XMP_MODE_ST3};

// Takes a negative libxmp result: -XMP_ERROR_FORMAT gives "unsupported module format". Any code
// not listed gives "internal error".
std::string xmpErrorText(int code) {
    switch (-code) {
    case XMP_ERROR_FORMAT:
        return "unsupported module format";
    case XMP_ERROR_LOAD:
        return "error loading the file";
    case XMP_ERROR_DEPACK:
        return "error unpacking the file";
    case XMP_ERROR_SYSTEM:
        return std::strerror(xmp_syserrno());
    case XMP_ERROR_INVALID:
        return "invalid parameter";
    case XMP_ERROR_STATE:
        return "invalid player state";
    default:
        return "internal error";
    }
}

// Checked before loading so that a folder or a missing path gets the one message "can't open the
// file".
bool isRegularFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Rounds half up: 1499 ms gives 1 and 1500 ms gives 2. Zero or a negative time gives 0.
int msToSeconds(int ms) {
    return ms > 0 ? (ms + 500) / 1000 : 0;
}

} // namespace

// started says xmp_start_player succeeded, so xmp_end_player runs only then. ended is set once
// libxmp reports the song over. sounded is set once a nonzero sample was mixed. pending holds
// interleaved stereo samples of the last tick, with pendingAt as the next one to give.
struct KVMilkyPlay::Context {
    xmp_context xmp = xmp_create_context();
    bool started = false;
    bool ended = false;
    bool sounded = false;
    std::string path;
    std::vector<int16_t> pending; // decoded, not yet handed out
    size_t pendingAt = 0;
    ~Context() {
        if (started) xmp_end_player(xmp);
        xmp_release_module(xmp); // safe when nothing is loaded
        xmp_free_context(xmp);
    }
    // Read afresh from libxmp on each call; the pointer is only good while this context keeps its
    // module loaded.
    const xmp_module* module() const {
        xmp_module_info info;
        xmp_get_module_info(xmp, &info);
        return info.mod;
    }
};

KVMilkyPlay::KVMilkyPlay() = default;

KVMilkyPlay::~KVMilkyPlay() {
    // Closing first stops the callback into render before loaded and the lock are destroyed.
    output.close();
}

// The caller holds lock, since lastError and the Context are written here. A playMode out of range
// is clamped into the table: 7 picks XMP_MODE_ST3 and -1 picks XMP_MODE_AUTO.
bool KVMilkyPlay::startPlayer(Context& context, int rate) const {
    xmp_set_player(context.xmp, XMP_PLAYER_MODE,
                   kPlayModes[std::clamp(options.playMode, 0, int(std::size(kPlayModes)) - 1)]);
    const int result = xmp_start_player(context.xmp, rate, 0);
    if (result != 0) {
        lastError = xmpErrorText(result);
        return false;
    }
    // A fresh player starts at the top of the song, so old end and sound flags and leftover tick
    // samples no longer apply.
    context.started = true;
    context.ended = false;
    context.sounded = false;
    context.pending.clear();
    context.pendingAt = 0;
    applyOptions(context);
    return true;
}

void KVMilkyPlay::applyOptions(Context& context) const {
    // High quality is libxmp's own interpolation, low quality none. Its spline interpolation
    // overshoots at every steep edge of a sample and clips loud modules far more than the library
    // does at its defaults (thousands of samples in a full-scale MOD that otherwise stays clean).
    xmp_set_player(context.xmp, XMP_PLAYER_INTERP,
                   options.highQuality ? XMP_INTERP_LINEAR : XMP_INTERP_NEAREST);
    // A larger shift is a quieter mix: shift 1 is libxmp's usual amplification.
    xmp_set_player(context.xmp, XMP_PLAYER_AMP, std::clamp(2 - options.sampleShift, 0, 3));
    xmp_set_player(context.xmp, XMP_PLAYER_VOLUME, libraryVolume(volume));
}

// Stopping first keeps render off the old Context. The new module loads into its own Context
// outside the lock, and only a successful load replaces loaded, so a failed load leaves the old
// module loaded but stopped.
bool KVMilkyPlay::loadFileAtPath(const std::string& path, bool /*scanSubSongs: libxmp always scans*/) {
    stop();
    auto next = std::make_unique<Context>();
    if (!isRegularFile(path)) {
        std::lock_guard guard(lock);
        lastError = "can't open the file";
        return false;
    }
    const int result = xmp_load_module(next->xmp, path.c_str());
    std::lock_guard guard(lock);
    if (result != 0) {
        lastError = xmpErrorText(result);
        return false;
    }
    next->path = path;
    // The old Context is destroyed here, under the lock; stop already ended its player.
    loaded = std::move(next);
    playedNanoseconds = 0;
    return true;
}

KVMilkyPlay::TrackInformation KVMilkyPlay::loadTrackInformationAtPath(const std::string& path,
                                                                      bool scanSubSongs) const {
    Context context;
    // Any failure gives a default-constructed TrackInformation with no FilePath.
    if (!isRegularFile(path) || xmp_load_module(context.xmp, path.c_str()) != 0) return {};
    context.path = path;
    TrackInformation info;
    xmp_module_info mi;
    xmp_get_module_info(context.xmp, &mi);
    const xmp_module& mod = *mi.mod;
    info.Trackname = mod.name;
    info.Comment = mi.comment ? mi.comment : "";
    info.PatternCount = mod.pat;
    info.PositionCount = mod.len;
    info.BPM = mod.bpm;
    info.InstrumentCount = mod.ins;
    // libxmp makes an instrument of each sample of a format without instruments (MOD, S3M, 669
    // ...) and keeps the sample's name there: those names are the samples'.
    bool samplesNamed = false, onlySamples = true;
    // onlySamples holds when every instrument has at most one sample and that sample has the
    // instrument's own index. With that and no named sample, the instrument names are listed as
    // samples; otherwise both lists are filled.
    for (int i = 0; i < mod.smp; ++i) samplesNamed = samplesNamed || mod.xxs[i].name[0] != '\0';
    for (int i = 0; i < mod.ins; ++i)
        onlySamples =
            onlySamples && mod.xxi[i].nsm <= 1 && (mod.xxi[i].nsm == 0 || mod.xxi[i].sub[0].sid == i);
    if (!samplesNamed && onlySamples) {
        for (int i = 0; i < mod.ins; ++i) info.Samples.emplace_back(mod.xxi[i].name);
    } else {
        for (int i = 0; i < mod.ins; ++i) info.Instruments.emplace_back(mod.xxi[i].name);
        for (int i = 0; i < mod.smp; ++i) info.Samples.emplace_back(mod.xxs[i].name);
    }
    // The first sequence is the main song.
    info.SongLength = mi.num_sequences > 0 ? msToSeconds(mi.seq_data[0].duration) : 0;
    if (scanSubSongs && mi.num_sequences > 0) {
        // One sequence gives 0, so SongsCount counts the songs beyond the first.
        info.SongsCount = mi.num_sequences - 1;
        std::vector<int> entries;
        for (int i = 0; i < mi.num_sequences; ++i) entries.push_back(mi.seq_data[i].entry_point);
        for (int i = 0; i < mi.num_sequences; ++i) {
            Song song;
            song.Start = mi.seq_data[i].entry_point;
            // A song ends just before the next higher entry point, else at the last position: with
            // length 20 and entries 0, 8 and 14, the songs cover 0–7, 8–13 and 14–19.
            song.End = mod.len - 1;
            for (int entry : entries)
                if (entry > song.Start) song.End = std::min(song.End, entry - 1);
            song.Length = msToSeconds(mi.seq_data[i].duration);
            song.SongNumberInFile = i;
            info.Songs[i] = song;
        }
    }
    // The time at each position, from libxmp's scan of the order list.
    if (xmp_start_player(context.xmp, 8000, XMP_FORMAT_MONO) == 0) {
        context.started = true;
        xmp_frame_info frame;
        for (int pos = 0; pos < mod.len; ++pos) {
            int seconds = 0;
            if (xmp_set_position(context.xmp, pos) == pos && xmp_play_frame(context.xmp) == 0) {
                xmp_get_frame_info(context.xmp, &frame);
                seconds = frame.time / 1000;
            }
            info.TimePositions.push_back(seconds);
        }
    }
    info.FilePath = path;
    return info;
}

// The path is copied under the lock and the file read again without it, so the result describes
// the file on disk rather than the playing state.
KVMilkyPlay::TrackInformation KVMilkyPlay::getTrackInformation() const {
    std::string path;
    {
        std::lock_guard guard(lock);
        if (!loaded) return {};
        path = loaded->path;
    }
    return loadTrackInformationAtPath(path, true);
}

int KVMilkyPlay::getSongLengthFromFile(const std::string& path, bool /*scanSubSongs*/, int subSong) {
    Context context;
    if (!isRegularFile(path) || xmp_load_module(context.xmp, path.c_str()) != 0) return 0;
    xmp_module_info mi;
    xmp_get_module_info(context.xmp, &mi);
    // A negative subSong means the first; one past the sequences gives 0.
    const int index = subSong < 0 ? 0 : subSong;
    if (index >= mi.num_sequences) return 0;
    return msToSeconds(mi.seq_data[index].duration);
}

bool KVMilkyPlay::play() {
    {
        std::lock_guard guard(lock);
        if (!loaded) {
            lastError = "no module loaded";
            return false;
        }
        // An already playing module is left running, not restarted.
        if (playing) return true;
        if (!startPlayer(*loaded, options.rate)) return false;
        playingRate = options.rate;
        playing = true;
        paused = false;
    }
    std::string failure;
    // Started outside the lock, because the callback, render, takes it.
    if (!output.start(
            {static_cast<uint32_t>(playingRate), 2, false},
            [this](void* buffer, uint32_t bytes) { render(buffer, bytes); }, failure)) {
        std::lock_guard guard(lock);
        lastError = failure;
        playing = false;
        return false;
    }
    return true;
}

// The buffer is zeroed first, so stopped, paused or ended playback gives silence.
void KVMilkyPlay::render(void* buffer, uint32_t bytes) {
    std::lock_guard guard(lock);
    std::memset(buffer, 0, bytes);
    if (!playing || paused || !loaded || loaded->ended) return;
    // libxmp counts loops itself: 0 plays on for ever, 1 stops at the end of the song.
    if (xmp_play_buffer(loaded->xmp, buffer, static_cast<int>(bytes), options.loop ? 0 : 1) != 0)
        loaded->ended = true;
    else
        playedNanoseconds += int64_t(bytes / (2 * sizeof(int16_t))) * 1000000000 / playingRate;
    if (!loaded->sounded) {
        const auto* samples = static_cast<const int16_t*>(buffer);
        // A volume of 0 counts as sounded at once, since silence is then expected.
        loaded->sounded = volume == 0 || std::any_of(samples, samples + bytes / sizeof(int16_t),
                                                     [](int16_t sample) { return sample != 0; });
    }
}

// Gives up to frames interleaved stereo frames and fewer only at the end of the song. A player not
// yet started is started at 44100 Hz whatever options.rate says, matching writeTrack's file.
size_t KVMilkyPlay::decode(int16_t* samples, size_t frames) {
    std::lock_guard guard(lock);
    if (!loaded) return 0;
    if (!loaded->started && !startPlayer(*loaded, 44100)) return 0;
    if (loaded->ended) return 0;
    size_t done = 0;
    while (done < frames) {
        // Frames left over from the last tick go first.
        if (loaded->pendingAt < loaded->pending.size()) {
            // got is in frames; pending holds two samples per frame.
            const size_t got = std::min(frames - done, (loaded->pending.size() - loaded->pendingAt) / 2);
            std::copy_n(loaded->pending.begin() + long(loaded->pendingAt), 2 * got, samples + 2 * done);
            loaded->pendingAt += 2 * got;
            done += got;
            continue;
        }
        xmp_frame_info frame;
        if (xmp_play_frame(loaded->xmp) != 0) {
            loaded->ended = true;
            break;
        }
        xmp_get_frame_info(loaded->xmp, &frame);
        // A loop count above zero means the song came back round, so decoding stops after one
        // pass.
        if (frame.loop_count > 0) {
            loaded->ended = true;
            break;
        }
        const auto* tick = static_cast<const int16_t*>(frame.buffer);
        // buffer_size is in bytes; the player was started with format flags 0, read here as 16-bit
        // stereo.
        loaded->pending.assign(tick, tick + frame.buffer_size / 2);
        loaded->pendingAt = 0;
    }
    return done;
}

void KVMilkyPlay::togglePause() {
    std::lock_guard guard(lock);
    if (playing) paused = !paused;
}

bool KVMilkyPlay::stop() {
    // render takes the same lock, so closing while holding it could wait for ever.
    output.close(); // outside the lock: closing waits for the output thread
    std::lock_guard guard(lock);
    playing = false;
    paused = false;
    // The module stays loaded; the next play starts its player again from the top.
    if (loaded && loaded->started) {
        xmp_end_player(loaded->xmp);
        loaded->started = false;
    }
    return true;
}

bool KVMilkyPlay::isPlaying() const {
    std::lock_guard guard(lock);
    // Once the song has ended this is false, even with playing still set.
    return playing && loaded && !loaded->ended;
}

int64_t KVMilkyPlay::playedTime() const {
    std::lock_guard guard(lock);
    // In units of 1/1024 second: one second played gives 1024.
    return playedNanoseconds * 1024 / 1000000000;
}

bool KVMilkyPlay::hasSounded() const {
    std::lock_guard guard(lock);
    return loaded && loaded->sounded;
}

bool KVMilkyPlay::isPaused() const {
    std::lock_guard guard(lock);
    return playing && paused;
}

void KVMilkyPlay::setVolume(int value) {
    std::lock_guard guard(lock);
    volume = std::clamp(value, 0, 200);
    // A player not yet started gets the volume through applyOptions when it starts.
    if (loaded && loaded->started) xmp_set_player(loaded->xmp, XMP_PLAYER_VOLUME, libraryVolume(volume));
}

int KVMilkyPlay::getPosition() const {
    std::lock_guard guard(lock);
    if (!loaded || !loaded->started) return 0;
    xmp_frame_info frame;
    xmp_get_frame_info(loaded->xmp, &frame);
    return frame.pos;
}

void KVMilkyPlay::setPosition(int position) {
    std::lock_guard guard(lock);
    if (!loaded || !loaded->started) return;
    // ended is cleared only when libxmp took the position, so a jump after the end plays on.
    // Dropping pending keeps decode from giving samples from before the jump, and the next tick
    // resets pendingAt.
    if (xmp_set_position(loaded->xmp, position) == position) loaded->ended = false;
    loaded->pending.clear();
}

int KVMilkyPlay::getSpeed() const {
    std::lock_guard guard(lock);
    if (!loaded) return 0;
    // Before the player starts, this is the module's initial speed.
    if (!loaded->started) return loaded->module()->spd;
    xmp_frame_info frame;
    xmp_get_frame_info(loaded->xmp, &frame);
    return frame.speed;
}

int KVMilkyPlay::getPatternLength(int position) const {
    std::lock_guard guard(lock);
    if (!loaded) return 0;
    const xmp_module& mod = *loaded->module();
    if (position < 0 || position >= mod.len) return 0;
    // xxo is the order list: a position picks a pattern, checked against the pattern count and a
    // missing pattern.
    const int pattern = mod.xxo[position];
    if (pattern >= mod.pat || !mod.xxp[pattern]) return 0;
    return mod.xxp[pattern]->rows;
}

void KVMilkyPlay::switchToSubSong(int subSong) {
    std::lock_guard guard(lock);
    if (!loaded || !loaded->started) return;
    xmp_module_info mi;
    xmp_get_module_info(loaded->xmp, &mi);
    // subSong counts from 1: subSong 1 is sequence 0.
    if (subSong < 1 || subSong > mi.num_sequences) return;
    const int entry = mi.seq_data[subSong - 1].entry_point;
    if (xmp_set_position(loaded->xmp, entry) == entry) loaded->ended = false;
    loaded->pending.clear();
}

int KVMilkyPlay::getFCOverallPosition() const {
    std::lock_guard guard(lock);
    return loaded ? loaded->module()->len : 0;
}

void KVMilkyPlay::update() {
    int position = -1;
    {
        std::lock_guard guard(lock);
        if (!loaded || !loaded->started) return;
        // At the same rate the options are applied to the running player. Otherwise the player is
        // rebuilt through stop and play.
        if (playing && options.rate == playingRate) {
            applyOptions(*loaded);
            return;
        }
        xmp_frame_info frame;
        xmp_get_frame_info(loaded->xmp, &frame);
        position = frame.pos;
    }
    // A new mixing rate needs a new player and output; play on from the same position.
    const bool wasPaused = isPaused();
    stop();
    play();
    std::lock_guard guard(lock);
    // A new player starts at position 0, so only a later position is restored.
    if (loaded && loaded->started && position > 0) xmp_set_position(loaded->xmp, position);
    paused = playing && wasPaused;
}

int KVMilkyPlay::writeTrack(const std::string& modulePath, const std::string& wavPath) {
    // A separate player leaves this one's playback alone, and with looping off, decode reaches an
    // end.
    KVMilkyPlay writer;
    writer.options = options;
    writer.options.loop = false;
    if (!writer.loadFileAtPath(modulePath, false)) {
        std::lock_guard guard(lock);
        lastError = writer.getLastError();
        return 0;
    }
    WaveFile wave;
    if (!wave.create(wavPath, 44100, 2)) {
        std::lock_guard guard(lock);
        lastError = "can't create the file";
        return 0;
    }
    // libxmp may miss the end of a song whose jumps it takes differently from its own length
    // estimate, and play on for ever: a song that runs far past that estimate is not written.
    const int64_t estimate = writer.getTrackInformation().SongLength;
    // A 200 s estimate allows max(400, 500) = 500 s, and a 600 s estimate allows 1200 s. With no
    // estimate the limit is three hours.
    const int64_t limitSeconds = estimate > 0 ? std::max<int64_t>(2 * estimate, estimate + 300) : 3 * 3600;
    const uint64_t limitFrames = uint64_t(limitSeconds) * 44100;
    std::vector<int16_t> block(2 * 4096);
    bool written = true, endless = false;
    uint64_t frames = 0;
    // decode returns 0 at the end of the song, which ends the loop; each frame is two samples.
    while (const size_t got = writer.decode(block.data(), 4096)) {
        if (!(written = wave.write(block.data(), got * 2))) break;
        if ((frames += got) > limitFrames) {
            endless = true;
            break;
        }
    }
    if (endless) {
        wave.finish();
        std::remove(wavPath.c_str());
        std::lock_guard guard(lock);
        lastError = "the song does not end";
        return 0;
    }
    // Read before finish.
    const uint64_t bytes = wave.dataBytes();
    if (!wave.finish() || !written) {
        std::remove(wavPath.c_str());
        std::lock_guard guard(lock);
        lastError = "can't write the file";
        return 0;
    }
    if (bytes == 0) {
        std::remove(wavPath.c_str());
        std::lock_guard guard(lock);
        lastError = "the module gives no sound";
        return 0;
    }
    // To the nearest second, and at least one: a song shorter than half a second is written too.
    return std::max(1, static_cast<int>((bytes + 88200) / 176400));
}

bool KVMilkyPlay::writeTrackAsXM(const std::string& modulePath, const std::string& xmPath) {
    // The module is only loaded, never played, and writeXmFile converts it. Any failure text is
    // stored under the lock at the end.
    Context context;
    std::string error;
    if (!isRegularFile(modulePath)) {
        error = "can't open the file";
    } else if (const int result = xmp_load_module(context.xmp, modulePath.c_str()); result != 0) {
        error = xmpErrorText(result);
    } else if (writeXmFile(*context.module(), usesLinearFrequencies(modulePath), xmPath, error)) {
        return true;
    }
    std::lock_guard guard(lock);
    lastError = error;
    return false;
}

std::string KVMilkyPlay::getLastError() const {
    std::lock_guard guard(lock);
    return lastError;
}

std::optional<std::string> KVMilkyPlay::getLibraryVersion() const {
    return std::string("libxmp ") + xmp_version;
}

std::optional<std::string> KVMilkyPlay::getDriverVersion() const {
    SDL_version v;
    // SDL_GetVersion reports the SDL library linked at run time. The audio driver's name is added
    // only when it is known.
    SDL_GetVersion(&v);
    std::string text =
        "SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    const std::string driver = AudioOutput::driverName();
    if (!driver.empty()) text += " (" + driver + ")";
    return text;
}

} // namespace mac
