/*
 * Reads facts about module files and renders modules to WAV. Format, track name, tracker name and
 * information address come from header and table helpers. Length and rendering go through one
 * decoder shared by the whole process: the first reader constructed creates it and the last one
 * destroyed frees it, counted under readersLock. Each length query or conversion holds useLock
 * from load to free, so calls from different readers or threads never interleave on the decoder's
 * single loaded module. convertFile writes a 44-byte header with zero sizes, appends decoded
 * blocks after it, then patches both RIFF sizes.
 */
#include "TRNModInfoReader.h"

#include "Bassmod.h"
#include "ModuleFile.h"
#include "ModuleInfo.h"
#include "Bundle.h"
#include "PropertyList.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace tarnolux {

namespace {

constexpr uint32_t kLengthLoadFlags = mac::BASSMOD_MUSIC_NOSAMPLE | mac::BASSMOD_MUSIC_CALCLEN; // 0x402000
constexpr uint32_t kWaveLoadFlags = mac::BASSMOD_MUSIC_CALCLEN | mac::BASSMOD_MUSIC_RAMP;       // 0x2001
// 44100 samples a second × 2 channels × 2 bytes = 176400: the divisor that turns a length in bytes
// into seconds, and the byte rate written into the header.
constexpr uint32_t kBytesPerSecond = 176400;
// Bytes asked of the decoder per call; also the margin kept below the 32-bit size limit, since one
// more block may follow the last check.
constexpr uint32_t kDecodeBlock = 40000;
constexpr size_t kWaveHeaderSize = 44;

// The private BASSMOD instance: one per process, shared by all readers.
struct PrivateInstance {
    std::mutex readersLock;
    // Counts live readers; readersLock guards it together with hSO and available.
    int readers = 0;
    std::unique_ptr<mac::Bassmod> hSO;
    // Result of the single init call, copied by each reader as it is constructed; when it is
    // false, no reader touches hSO.
    bool available = false;
    std::mutex useLock; // one load-use-free sequence at a time
};

PrivateInstance& privateInstance() {
    static PrivateInstance instance;
    return instance;
}

void putLittleEndian32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void putLittleEndian16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// Standard 44-byte PCM WAV header: fmt chunk size 16, format 1, 2 channels, 44100 Hz, byte rate
// 176400, block align 2 × 2 = 4 bytes per frame, 16 bits per sample.
std::array<unsigned char, kWaveHeaderSize> waveHeader() {
    std::array<unsigned char, kWaveHeaderSize> h{};
    auto tag = [&](size_t at, const char* text) {
        std::copy(text, text + 4, h.begin() + static_cast<long>(at));
    };
    tag(0, "RIFF");
    tag(8, "WAVE");
    tag(12, "fmt ");
    putLittleEndian32(&h[16], 16);
    putLittleEndian16(&h[20], 1); // PCM
    putLittleEndian16(&h[22], 2);
    putLittleEndian32(&h[24], 44100);
    putLittleEndian32(&h[28], kBytesPerSecond);
    putLittleEndian16(&h[32], 4);
    putLittleEndian16(&h[34], 16);
    tag(36, "data");
    return h; // both sizes stay 0 until the data is written
}

// The decoder delivers samples in this processor's order; the file holds them little-endian.
void samplesToLittleEndian(unsigned char* data, size_t bytes) {
    // Steps through whole 16-bit samples, so an odd trailing byte is left as it is; on a
    // little-endian processor each sample is rewritten unchanged.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        int16_t sample;
        std::memcpy(&sample, data + i, sizeof sample);
        putLittleEndian16(data + i, static_cast<uint16_t>(sample));
    }
}

} // namespace

TRNModInfoReader::TRNModInfoReader() {
    PrivateInstance& shared = privateInstance();
    std::lock_guard guard(shared.readersLock);
    // Only the first reader creates the instance, and only when none is left over; later readers
    // just take its availability.
    if (shared.readers++ == 0 && !shared.hSO) {
        shared.hSO = std::make_unique<mac::Bassmod>();
        shared.available = shared.hSO->BASSMOD_Init(mac::BASSMOD_DEVICE_DECODE, 44100, 0);
    }
    available = shared.available;
}

TRNModInfoReader::~TRNModInfoReader() {
    PrivateInstance& shared = privateInstance();
    std::lock_guard guard(shared.readersLock);
    if (--shared.readers == 0 && shared.hSO) {
        // Taking useLock here waits for a length query or conversion still running on another
        // thread before the decoder is freed under it.
        std::lock_guard use(shared.useLock);
        shared.hSO->BASSMOD_Free();
        shared.hSO.reset();
        shared.available = false;
    }
}

std::optional<ModuleTypeId> TRNModInfoReader::_identifyModType(const ModuleHeader& header) {
    return identifyModuleHeader(header);
}

std::optional<ModuleTypeId> TRNModInfoReader::_identifyTFMXModuleAtPath(const std::string& path) {
    if (tfmxPairTag(path, PlayerRules)) return ModuleTypeId("TFMX");
    return std::nullopt;
}

std::optional<ModuleTypeId> TRNModInfoReader::identifyModTypeAtPath(const std::string& path) const {
    ModuleHeader header;
    {
        File file(path);
        if (!file) return std::nullopt;
        header = readHeader(file);
    }
    if (auto id = _identifyModType(header)) return id;
    return _identifyTFMXModuleAtPath(path);
}

std::string TRNModInfoReader::loadModTrackNameFromFile(const std::string& path) const {
    return moduleTrackName(path);
}

std::string TRNModInfoReader::loadModTypFromFile(const std::string& path) const {
    return moduleTypeName(path, PlayerRules);
}

std::string TRNModInfoReader::getInfoURLForFile(const std::string& path) const {
    const auto resource = mac::pathForResource("infoUrls.xml");
    if (!resource) return {};
    const auto urls = mac::PropertyList::dictionaryWithContentsOfFile(*resource);
    if (!urls) return {};
    if (!File(path)) return {};
    const auto id = identifyModTypeAtPath(path);
    if (!id) return {};
    return urls->stringForKey(isModFamily(*id) ? "MOD" : *id).value_or("");
}

int64_t TRNModInfoReader::getSongLengthFromFile(const std::string& path) const {
    if (!available) return 0;
    PrivateInstance& shared = privateInstance();
    std::lock_guard use(shared.useLock);
    mac::Bassmod& bassmod = *shared.hSO;
    // A file the library can't load reads as length 0, the same value as any other failure.
    if (!bassmod.BASSMOD_MusicLoad(false, path.c_str(), 0, 0, kLengthLoadFlags)) return 0;
    const int64_t length = bassmod.BASSMOD_MusicGetLength(true);
    bassmod.BASSMOD_MusicFree();
    // A negative length from the library is reported as 0, the failure value.
    return std::max<int64_t>(length, 0);
}

int64_t TRNModInfoReader::convertFile(const std::string& path, const std::string& writeToPath) const {
    // Cleared first so that lastConvertFailure only ever describes this call.
    convertFailure.clear();
    if (!available) {
        convertFailure = "the module library could not be started";
        return 0;
    }
    PrivateInstance& shared = privateInstance();
    std::lock_guard use(shared.useLock);
    mac::Bassmod& bassmod = *shared.hSO;
    if (!bassmod.BASSMOD_MusicLoad(false, path.c_str(), 0, 0, kWaveLoadFlags)) {
        convertFailure = "the module library can't load the file";
        return 0;
    }
    // Frees the loaded module on every return from here on, whether the conversion succeeds or
    // fails.
    struct FreeMusic {
        mac::Bassmod& bassmod;
        ~FreeMusic() { bassmod.BASSMOD_MusicFree(); }
    } freeMusic{bassmod};

    File out(writeToPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!out) {
        convertFailure = "can't create the file";
        return 0;
    }
    // Seconds come from the decoder's length before rendering: 529200 bytes / 176400 = 3; a
    // negative length gives 0.
    const int64_t seconds = std::max<int64_t>(bassmod.BASSMOD_MusicGetLength(true), 0) / kBytesPerSecond;

    // A write or decoder failure leaves no half-written file behind and is reported as such.
    auto failed = [&](const char* reason) {
        out.close();
        ::unlink(writeToPath.c_str());
        convertFailure = reason;
        return int64_t{0};
    };
    const auto header = waveHeader();
    if (!out.writeAt(header.data(), header.size(), 0)) return failed("can't write the file");

    // The RIFF sizes are 32-bit: stop before the file outgrows them.
    constexpr uint64_t kMaxData = 0xFFFFFFFFull - (kWaveHeaderSize - 8) - kDecodeBlock;
    std::vector<unsigned char> block(kDecodeBlock);
    uint64_t data = 0;
    // data is checked before each decode, so at most one 40000-byte block passes kMaxData; data
    // then stays at most 0xFFFFFFFF - 36, and the RIFF size 36 + data still fits in 32 bits.
    while (bassmod.BASSMOD_MusicIsActive() != mac::BASSMOD_ACTIVE_STOPPED && data <= kMaxData) {
        const int32_t got = bassmod.BASSMOD_MusicDecode(block.data(), kDecodeBlock);
        if (got < 0) return failed("the module library failed while rendering it");
        // Zero bytes means the song has ended, even if the library still reports it as active.
        if (got == 0) break;
        samplesToLittleEndian(block.data(), static_cast<size_t>(got));
        // Each block goes to an explicit offset past the 44-byte header, directly after the
        // previous block.
        if (!out.writeAt(block.data(), static_cast<size_t>(got), static_cast<off_t>(kWaveHeaderSize + data)))
            return failed("can't write the file");
        data += static_cast<uint64_t>(got);
    }
    if (data == 0) return failed("the module gives no sound");

    // The RIFF size at offset 4 counts everything after its own 8 bytes, and the data size at
    // offset 40 counts only the samples: 1000 data bytes give 1036 and 1000.
    const uint64_t fileSize = kWaveHeaderSize + data;
    unsigned char size[4];
    putLittleEndian32(size, static_cast<uint32_t>(fileSize - 8));
    if (!out.writeAt(size, 4, 4)) return failed("can't write the file");
    putLittleEndian32(size, static_cast<uint32_t>(fileSize - kWaveHeaderSize));
    if (!out.writeAt(size, 4, 40)) return failed("can't write the file");
    // A failing close is handled like a failed write: the file is removed and the call reports 0.
    if (!out.close()) {
        ::unlink(writeToPath.c_str());
        convertFailure = "can't write the file";
        return 0;
    }
    // A song shorter than a second is written all the same: 0 would read as a failure.
    return std::max<int64_t>(seconds, 1);
}

} // namespace tarnolux
