/*
 * Plays and decodes tracker modules through libopenmpt behind the BASSMOD call set. BASSMOD_Init
 * fixes the device, rate and sample format; a load builds a Music record around an
 * openmpt::module, and applyFlags turns the load or play flags into render settings. Sound comes
 * out two ways: renderOutput is pulled by the sound output for a playing music, and
 * BASSMOD_MusicDecode serves a decoding device. Both go through render, which tracks the end of
 * the song and the reported length. Nearly every call takes the one mutex, so a play, stop or seek
 * from another thread waits for a buffer being rendered; each call's outcome is kept in lastError
 * through fail and succeed.
 */
#include "Bassmod.h"

#include "platform/files/RegularFile.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <ostream>
#include <vector>

namespace mac {

namespace {

// Highest rate BASSMOD_Init accepts; 0 is refused as well.
constexpr uint32_t kMaxRate = 192000;
// The neutral midpoint of the 0-100 scales of BASSMOD_MusicSetAmplify and BASSMOD_MusicSetPanSep.
constexpr int kDefaultLevel = 50; // amplification and pan separation that leave the module as it is

// Reads a regular file from offset for length bytes (0: to its end). A folder, pipe or device
// cannot be opened as a module; an empty file is no module.
int readModuleFile(const char* path, uint32_t offset, uint32_t length, std::vector<char>& data) {
    const RegularFile file(path);
    // An empty file is reported as a bad format; every other refusal is an open error.
    if (!file) return file.Refusal() == FileRefusal::Empty ? BASSMOD_ERROR_FILEFORM : BASSMOD_ERROR_FILEOPEN;
    // An offset equal to the size passes and leaves nothing to read.
    if (offset > file.Size()) return BASSMOD_ERROR_FILEOPEN;
    uint64_t count = file.Size() - offset;
    // Example: for a 1000-byte file at offset 200, length 0 reads 800 bytes and length 500 reads
    // 500; a longer length is cut to 800.
    if (length != 0) count = std::min<uint64_t>(count, length);
    data.resize(count);
    // A short read counts as an open failure.
    return file.ReadAt(data.data(), count, offset) == count ? BASSMOD_OK : BASSMOD_ERROR_FILEOPEN;
}

} // namespace

// One loaded module and its playing state; each load builds a new record, so nothing carries over
// from the music before.
struct Bassmod::Music {
    // libopenmpt talks to a log stream for the life of a module; ours goes nowhere.
    struct NullLog : std::ostream {
        NullLog() : std::ostream(nullptr) {}
    };
    NullLog log; // declared first: the module writes to it until it is destroyed
    std::unique_ptr<openmpt::module> module;
    uint32_t flags = 0;
    int state = BASSMOD_ACTIVE_STOPPED;
    // Set once render reaches the end; playing again then starts from the beginning.
    bool ended = false;
    bool sounded = false;
    std::string name;
    // Stays -1 unless BASSMOD_MUSIC_CALCLEN gave a finite length that fits.
    int64_t lengthBytes = -1;
    int64_t framesLeft = -1;  // decoding stops after the reported length; -1 when not known
    // Only renderOutput adds to this; decoding leaves it at 0.
    int64_t framesPlayed = 0; // through the sound output
};

Bassmod::Bassmod() = default;
Bassmod::~Bassmod() = default;

// Checks run in this order: already initialised, then device, then rate; nothing is stored until
// all of them pass.
bool Bassmod::BASSMOD_Init(int dev, uint32_t rate, uint32_t flags) {
    std::lock_guard guard(lock);
    if (initialised) {
        fail(BASSMOD_ERROR_ALREADY);
        return false;
    }
    if (dev != BASSMOD_DEVICE_DEFAULT && dev != BASSMOD_DEVICE_DECODE) {
        fail(BASSMOD_ERROR_DEVICE);
        return false;
    }
    if (rate == 0 || rate > kMaxRate) {
        fail(BASSMOD_ERROR_ILLPARAM);
        return false;
    }
    device = dev;
    freq = rate;
    // Only the 8-bit and mono bits are kept; frameBytes depends on them.
    outputFlags = flags & (BASSMOD_DEVICE_8BITS | BASSMOD_DEVICE_MONO);
    volume = 100;
    cpuPercent = 0.0;
    initialised = true;
    return succeed();
}

void Bassmod::BASSMOD_Free() {
    std::lock_guard guard(lock);
    // Drops the music and clears the error without succeed(); BASSMOD_Init must run again before a
    // load.
    music.reset();
    initialised = false;
    lastError = BASSMOD_OK;
}

bool Bassmod::BASSMOD_SetVolume(uint32_t vol) {
    std::lock_guard guard(lock);
    if (!initialised) {
        fail(BASSMOD_ERROR_INIT);
        return false;
    }
    if (vol > 100) {
        fail(BASSMOD_ERROR_ILLPARAM);
        return false;
    }
    volume = vol;
    return succeed();
}

int Bassmod::BASSMOD_ErrorGetCode() const {
    std::lock_guard guard(lock);
    return lastError;
}

// Takes no lock. The top byte of libopenmpt's version goes into the low word and the next byte
// into the high word: bytes 0x01 and 0x02 give 0x00020001.
uint32_t Bassmod::BASSMOD_GetVersion() const {
    const uint32_t v = openmpt::get_library_version();
    return ((v >> 24) & 0xFF) | (((v >> 16) & 0xFF) << 16);
}

const char* Bassmod::BASSMOD_GetDeviceDescription(int dev) const {
    std::lock_guard guard(lock);
    // Only 0 and 1 are described; any other number sets BASSMOD_ERROR_DEVICE and returns null.
    if (dev == BASSMOD_DEVICE_NOSOUND) return "No sound";
    if (dev == BASSMOD_DEVICE_FIRST) return "Default";
    fail(BASSMOD_ERROR_DEVICE);
    return nullptr;
}

float Bassmod::BASSMOD_GetCPU() const {
    std::lock_guard guard(lock);
    return static_cast<float>(cpuPercent);
}

// Bytes per frame: 4 for 16-bit stereo, 2 for 16-bit mono or 8-bit stereo, 1 for 8-bit mono.
uint32_t Bassmod::frameBytes() const {
    return ((outputFlags & BASSMOD_DEVICE_8BITS) ? 1u : 2u) * ((outputFlags & BASSMOD_DEVICE_MONO) ? 1u : 2u);
}

// Needs music to be set, so loading assigns music before calling it.
void Bassmod::applyFlags(uint32_t flags) {
    openmpt::module& mod = *music->module;
    music->flags = flags;
    mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                         (flags & BASSMOD_MUSIC_NONINTER) ? 1 : 0);
    // RAMPS takes precedence over RAMP; with neither, the value is 0.
    const int ramping = (flags & BASSMOD_MUSIC_RAMPS) ? 10 : (flags & BASSMOD_MUSIC_RAMP) ? -1 : 0;
    mod.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, ramping);
    mod.ctl_set_boolean("render.resampler.emulate_amiga", (flags & BASSMOD_MUSIC_PT1MOD) != 0);
    // A decoding device renders each music once; played music loops unless told to stop.
    const bool loop = device != BASSMOD_DEVICE_DECODE && !(flags & BASSMOD_MUSIC_STOPATEND);
    // In libopenmpt a repeat count of -1 loops forever and 0 plays once, which lets render see the
    // end.
    mod.set_repeat_count(loop ? -1 : 0);
}

bool Bassmod::BASSMOD_MusicLoad(bool mem, const void* file, uint32_t offset, uint32_t length,
                                uint32_t flags) {
    std::lock_guard guard(lock);
    if (!initialised) {
        fail(BASSMOD_ERROR_INIT);
        return false;
    }
    // A memory load needs a length, while for a path 0 means to the end of the file.
    if (file == nullptr || (mem && length == 0)) {
        fail(BASSMOD_ERROR_ILLPARAM);
        return false;
    }
    // The old music is freed first, so a failed load leaves no music loaded.
    music.reset();
    try {
        std::vector<char> data;
        if (mem) {
            const char* bytes = static_cast<const char*>(file);
            // Copies the caller's bytes from file plus offset, so the buffer must hold offset plus
            // length bytes.
            data.assign(bytes + offset, bytes + offset + length);
        } else if (const int error = readModuleFile(static_cast<const char*>(file), offset, length, data);
                   error != BASSMOD_OK) {
            fail(error);
            return false;
        }
        auto next = std::make_unique<Music>();
        const std::map<std::string, std::string> ctls{
            {"load.skip_samples", (flags & BASSMOD_MUSIC_NOSAMPLE) ? "1" : "0"}};
        next->module = std::make_unique<openmpt::module>(data.data(), data.size(), next->log, ctls);
        next->module->ctl_set_integer("dither", 0); // the same module always decodes to the same bytes
        next->name = next->module->get_metadata("title");
        if (flags & BASSMOD_MUSIC_CALCLEN) {
            const double seconds = next->module->get_duration_seconds();
            // Rounded to the nearest frame: 10.5 s at 44100 Hz gives 463050 frames, which is
            // 1852200 bytes at 16-bit stereo.
            const double frames = std::floor(seconds * freq + 0.5);
            // The byte count must stay below 0x7FFFFFFF, as BASSMOD_MusicDecode returns an int32;
            // otherwise the length stays unknown.
            if (std::isfinite(frames) && frames >= 0 && frames * frameBytes() < 0x7FFFFFFF)
                next->lengthBytes = static_cast<int64_t>(frames) * frameBytes();
        }
        music = std::move(next);
        applyFlags(flags);
        if (device == BASSMOD_DEVICE_DECODE) {
            // The renderer lets the last notes ring on after the song's end; decoding stops at the
            // reported length so that the bytes decoded and the length agree.
            music->state = BASSMOD_ACTIVE_PLAYING;
            if (music->lengthBytes >= 0) music->framesLeft = music->lengthBytes / frameBytes();
        }
    } catch (const std::bad_alloc&) {
        music.reset();
        fail(BASSMOD_ERROR_MEM);
        return false;
    } catch (const std::exception&) {
        music.reset();
        fail(BASSMOD_ERROR_FILEFORM);
        return false;
    }
    return succeed();
}

void Bassmod::BASSMOD_MusicFree() {
    std::lock_guard guard(lock);
    music.reset();
}

// The pointer stays valid until the music is freed or replaced.
const char* Bassmod::BASSMOD_MusicGetName() const {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return nullptr;
    }
    succeed();
    return music->name.c_str();
}

int64_t Bassmod::BASSMOD_MusicGetLength(bool playlen) const {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return -1;
    }
    if (!playlen) {
        succeed();
        // With playlen false this gives the number of orders, not a time.
        return music->module->get_num_orders();
    }
    if (music->lengthBytes < 0) {
        fail(BASSMOD_ERROR_NOTAVAIL);
        return -1;
    }
    succeed();
    return music->lengthBytes;
}

bool Bassmod::BASSMOD_MusicPlay() {
    // Passing -1 for both leaves the position and the flags as they are.
    return BASSMOD_MusicPlayEx(-1, -1, false);
}

bool Bassmod::BASSMOD_MusicPlayEx(int32_t pos, int32_t flags, bool /*reset: effects are kept either way*/) {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return false;
    }
    if (device == BASSMOD_DEVICE_DECODE) {
        fail(BASSMOD_ERROR_DECODE);
        return false;
    }
    if (pos != -1) {
        // The order is in the low 16 bits and the row in the high 16: 0x00050003 is order 3, row
        // 5. Only the order is checked here.
        const int32_t order = pos & 0xFFFF;
        if (order >= music->module->get_num_orders()) {
            fail(BASSMOD_ERROR_POSITION);
            return false;
        }
        music->module->set_position_order_row(order, (pos >> 16) & 0xFFFF);
        // Clearing ended keeps the step below from rewinding over the chosen position.
        music->ended = false;
    }
    if (flags != -1) applyFlags(static_cast<uint32_t>(flags));
    if (music->ended) {
        music->module->set_position_seconds(0.0);
        music->ended = false;
    }
    // Only the state changes; renderOutput starts producing sound on its next pull.
    music->state = BASSMOD_ACTIVE_PLAYING;
    return succeed();
}

bool Bassmod::BASSMOD_MusicPause() {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return false;
    }
    // Only a playing music can pause, and a decoding device never pauses.
    if (music->state != BASSMOD_ACTIVE_PLAYING || device == BASSMOD_DEVICE_DECODE) {
        fail(BASSMOD_ERROR_NOPLAY);
        return false;
    }
    music->state = BASSMOD_ACTIVE_PAUSED;
    return succeed();
}

bool Bassmod::BASSMOD_MusicStop() {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return false;
    }
    music->state = BASSMOD_ACTIVE_STOPPED;
    // Without POSRESET, a stop keeps the position and a later play resumes there.
    if (music->flags & BASSMOD_MUSIC_POSRESET) {
        music->module->set_position_seconds(0.0);
        music->ended = false;
    }
    return succeed();
}

int Bassmod::BASSMOD_MusicIsActive() const {
    std::lock_guard guard(lock);
    return music ? music->state : BASSMOD_ACTIVE_STOPPED;
}

bool Bassmod::BASSMOD_MusicSounded() const {
    std::lock_guard guard(lock);
    return music && music->sounded;
}

int64_t Bassmod::BASSMOD_MusicPlayedTime() const {
    std::lock_guard guard(lock);
    // Whole frames scaled to 1/1024 s: 44100 frames at 44100 Hz give 1024.
    return music ? music->framesPlayed * 1024 / freq : 0;
}

int64_t Bassmod::BASSMOD_MusicGetPosition() const {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return -1;
    }
    succeed();
    const uint32_t order = static_cast<uint32_t>(music->module->get_current_order()) & 0xFFFF;
    const uint32_t row = static_cast<uint32_t>(music->module->get_current_row()) & 0xFFFF;
    return order | (row << 16);
}

bool Bassmod::BASSMOD_MusicSetPosition(uint32_t pos) {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return false;
    }
    const int32_t order = static_cast<int32_t>(pos & 0xFFFF);
    if (order >= music->module->get_num_orders()) {
        fail(BASSMOD_ERROR_POSITION);
        return false;
    }
    // The seek returns the new time in seconds, which resets the remaining frames: with 441000
    // frames in total, seeking to 4 s at 44100 Hz leaves 264600.
    const double seconds = music->module->set_position_order_row(order, static_cast<int32_t>(pos >> 16));
    music->ended = false;
    if (music->framesLeft >= 0)
        music->framesLeft =
            std::max<int64_t>(0, music->lengthBytes / frameBytes() - std::llround(seconds * freq));
    return succeed();
}

bool Bassmod::BASSMOD_MusicSetAmplify(uint32_t amp) {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return false;
    }
    if (amp > 100) {
        fail(BASSMOD_ERROR_ILLPARAM);
        return false;
    }
    // 50 keeps the module's level; every halving is 6 dB.
    const int32_t millibel =
        amp == 0 ? -10000
                 : static_cast<int32_t>(std::lround(2000.0 * std::log10(amp / double(kDefaultLevel))));
    music->module->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, millibel);
    return succeed();
}

bool Bassmod::BASSMOD_MusicSetPanSep(uint32_t pan) {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return false;
    }
    if (pan > 100) {
        fail(BASSMOD_ERROR_ILLPARAM);
        return false;
    }
    // Scales 50 to 100 percent: 100 gives 200 and 0 gives 0, which is mono.
    music->module->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                    static_cast<int32_t>(pan * 100 / kDefaultLevel));
    return succeed();
}

// Called with the lock held and a music set. It fills whole frames only and returns the bytes
// written, so any leftover partial frame is left for the caller. Work goes in chunks of 4096
// frames through a 16-bit stack buffer, which is converted to the output format.
uint32_t Bassmod::render(void* buffer, uint32_t length) {
    constexpr size_t kChunkFrames = 4096;
    std::array<int16_t, kChunkFrames * 2> samples;
    const bool mono = outputFlags & BASSMOD_DEVICE_MONO;
    const bool eightBit = outputFlags & BASSMOD_DEVICE_8BITS;
    const uint32_t channels = mono ? 1 : 2;
    const uint32_t bytesPerFrame = frameBytes();
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    size_t frames = length / bytesPerFrame;
    if (music->framesLeft >= 0)
        frames = static_cast<size_t>(std::min<int64_t>(int64_t(frames), music->framesLeft));
    // Once the reported length is used up, a call marks the end and writes nothing, so decoding
    // returns 0.
    if (frames == 0 && music->framesLeft == 0) {
        music->ended = true;
        music->state = BASSMOD_ACTIVE_STOPPED;
    }
    while (frames > 0) {
        const size_t want = std::min(frames, kChunkFrames);
        const size_t got =
            mono ? music->module->read(static_cast<int32_t>(freq), want, samples.data())
                 : music->module->read_interleaved_stereo(static_cast<int32_t>(freq), want, samples.data());
        const size_t count = got * channels;
        // This is tested before the volume is applied, so a muted player still counts as sounding.
        if (!music->sounded)
            music->sounded = std::any_of(samples.begin(), samples.begin() + long(count),
                                         [](int16_t sample) { return sample != 0; });
        if (volume != 100)
            for (size_t i = 0; i < count; ++i)
                samples[i] = static_cast<int16_t>(samples[i] * int(volume) / 100);
        if (eightBit) {
            for (size_t i = 0; i < count; ++i)
                out[done + i] = static_cast<unsigned char>((samples[i] >> 8) + 128);
        } else {
            std::memcpy(out + done, samples.data(), count * sizeof(int16_t));
        }
        done += static_cast<uint32_t>(got * bytesPerFrame);
        frames -= got;
        if (music->framesLeft >= 0) music->framesLeft -= static_cast<int64_t>(got);
        // Fewer frames than asked means libopenmpt reached the song's end; a framesLeft of 0 means
        // the reported length is used up.
        if (got < want || music->framesLeft == 0) {
            music->ended = true;
            music->state = BASSMOD_ACTIVE_STOPPED;
            break;
        }
    }
    return done;
}

int32_t Bassmod::BASSMOD_MusicDecode(void* buffer, uint32_t length) {
    std::lock_guard guard(lock);
    if (!music) {
        fail(BASSMOD_ERROR_NOMUSIC);
        return -1;
    }
    if (device != BASSMOD_DEVICE_DECODE) {
        fail(BASSMOD_ERROR_DECODE);
        return -1;
    }
    // The length is capped at the int32 maximum so the byte count fits the return value.
    if (buffer == nullptr || length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        fail(BASSMOD_ERROR_ILLPARAM);
        return -1;
    }
    succeed();
    // A music that is not playing, including one that stopped at its end, gives 0 with no error.
    if (music->state != BASSMOD_ACTIVE_PLAYING) return 0;
    try {
        return static_cast<int32_t>(render(buffer, length));
    } catch (const std::exception&) {
        music->state = BASSMOD_ACTIVE_STOPPED;
        fail(BASSMOD_ERROR_MEM);
        return -1;
    }
}

// Runs on the sound output's thread and always fills the whole buffer.
void Bassmod::renderOutput(void* buffer, uint32_t length) {
    if (buffer == nullptr) return;
    std::lock_guard guard(lock);
    const auto start = std::chrono::steady_clock::now();
    uint32_t done = 0;
    if (music && device != BASSMOD_DEVICE_DECODE && music->state == BASSMOD_ACTIVE_PLAYING) {
        try {
            done = render(buffer, length);
            music->framesPlayed += done / frameBytes();
        } catch (const std::exception&) {
            music->state = BASSMOD_ACTIVE_STOPPED;
        }
    }
    const unsigned char silence = (outputFlags & BASSMOD_DEVICE_8BITS) ? 0x80 : 0x00;
    // The rest is filled with silence: 0x80 is the midpoint of unsigned 8-bit, and 0 the midpoint
    // of signed 16-bit.
    std::memset(static_cast<unsigned char*>(buffer) + done, silence, length - done);
    if (length >= frameBytes() && initialised) {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double played = double(length / frameBytes()) / freq;
        // A running average with weight 0.1 of render time over the buffer's playing time: 10 ms
        // spent on 4096 frames at 44100 Hz (about 92.9 ms) is a 10.8% sample.
        cpuPercent = 0.9 * cpuPercent + 0.1 * (100.0 * spent / played);
    }
}

} // namespace mac
