/*
 * Encodes and decodes the messages between the player and its playback process. Writer appends
 * 8-byte integers and doubles in host byte order, and strings as a length followed by their bytes.
 * Reader takes values back in the same order and turns any overrun into zero or empty with a bad
 * flag that stays set. Each record's read function must take fields in exactly the order its write
 * function wrote them. Frames put a 32-bit length before a payload: sendFrame and receiveFrame
 * move whole frames with blocking I/O, while FrameInbox cuts frames out of bytes gathered from
 * several reads.
 */
#include "PlaybackChannel.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

#include <sys/socket.h>
#include <unistd.h>

namespace tarnolux::playback {

Writer& Writer::integer(int64_t value) {
    data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

Writer& Writer::real(double value) {
    data.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

Writer& Writer::text(const std::string& value) {
    // A string becomes its length as an 8-byte integer followed by its bytes, so "ab" takes 8 + 2
    // = 10 bytes.
    integer(int64_t(value.size()));
    data += value;
    return *this;
}

bool Reader::take(void* out, size_t size) {
    // The subtraction cannot wrap because `at` only advances past bytes that were checked to
    // exist. Once bad, every later take fails and zeroes its output, so callers get 0 without
    // checking each read.
    if (bad || data.size() - at < size) {
        bad = true;
        std::memset(out, 0, size);
        return false;
    }
    std::memcpy(out, data.data() + at, size);
    at += size;
    return true;
}

int64_t Reader::integer() {
    int64_t value = 0;
    take(&value, sizeof value);
    return value;
}

double Reader::real() {
    double value = 0;
    take(&value, sizeof value);
    return value;
}

std::string Reader::text() {
    const int64_t size = integer();
    // The length is compared with what remains instead of adding it to `at`, so a huge or negative
    // length cannot overflow the check.
    if (bad || size < 0 || uint64_t(size) > data.size() - at) {
        bad = true;
        return {};
    }
    std::string value = data.substr(at, size_t(size));
    at += size_t(size);
    return value;
}

// The option record is plain data of one build: it crosses as its bytes.
static_assert(std::is_trivially_copyable_v<MusicSettings>);

void writeSettings(Writer& out, const MusicSettings& settings) {
    out.text(std::string(reinterpret_cast<const char*>(&settings), sizeof settings));
}

MusicSettings readSettings(Reader& in) {
    MusicSettings settings;
    const std::string bytes = in.text();
    // A blob of the wrong size leaves default settings; only a truncated read marks the reader
    // bad.
    if (bytes.size() == sizeof settings) std::memcpy(&settings, bytes.data(), sizeof settings);
    return settings;
}

namespace {

void writeOptional(Writer& out, const std::optional<int>& value) {
    // The flag and the value are always written, so the fields after this one sit at the same
    // offsets whether or not a value is present.
    out.integer(value.has_value()).integer(value.value_or(0));
}

std::optional<int> readOptional(Reader& in) {
    const bool present = in.integer() != 0;
    // The value is read even when absent, to stay in step with the writer.
    const int value = int(in.integer());
    return present ? std::optional<int>(value) : std::nullopt;
}

} // namespace

void writeModFileInfo(Writer& out, const ModFileInfo& info) {
    out.text(info.CurrentPlayingLib)
        .text(info.Filename)
        .text(info.FilenameExt)
        .text(info.OriginalFilenameExt);
    out.text(info.Fullpath).integer(info.TrackCount).text(info.TrackLength).integer(info.TotalTime);
    out.text(info.Trackname).text(info.Kommentar);
    writeOptional(out, info.BPM);
    out.integer(info.PatternCount).integer(info.PositionCount).integer(info.InstrumentCount);
    out.integer(int64_t(info.TimePositions.size()));
    for (const int seconds : info.TimePositions) out.integer(seconds);
    out.integer(info.CurrentSubSong);
    writeOptional(out, info.TotalSubSongs);
    out.integer(info.NumberOfChannels).text(info.ModType).text(info.PlayingMusicLib);
    out.integer(info.RunningTime).text(info.Playlist);
}

ModFileInfo readModFileInfo(Reader& in) {
    ModFileInfo info;
    info.CurrentPlayingLib = in.text();
    info.Filename = in.text();
    info.FilenameExt = in.text();
    info.OriginalFilenameExt = in.text();
    info.Fullpath = in.text();
    info.TrackCount = int(in.integer());
    info.TrackLength = in.text();
    info.TotalTime = in.integer();
    info.Trackname = in.text();
    info.Kommentar = in.text();
    info.BPM = readOptional(in);
    info.PatternCount = int(in.integer());
    info.PositionCount = int(in.integer());
    info.InstrumentCount = int(in.integer());
    const int64_t positions = in.integer();
    // The loop stops at the first overrun, so a corrupt large count costs no more reads than the
    // payload holds.
    for (int64_t i = 0; i < positions && in.good(); ++i) info.TimePositions.push_back(int(in.integer()));
    info.CurrentSubSong = int(in.integer());
    info.TotalSubSongs = readOptional(in);
    info.NumberOfChannels = int(in.integer());
    info.ModType = in.text();
    info.PlayingMusicLib = in.text();
    info.RunningTime = in.integer();
    info.Playlist = in.text();
    return info;
}

namespace {

// The two ends are a socket pair: a peer that is gone fails the write instead of raising SIGPIPE.
bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        // A send of zero bytes counts as failure, so the loop cannot spin without progress.
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool readAll(int fd, char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 means the peer closed; a frame cut short by that counts as a failure.
        if (got <= 0) return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

} // namespace

std::string frameOf(const std::string& payload) {
    // The 32-bit cast is exact only because sendFrame rejects payloads above kMaxFrame first.
    const uint32_t size = uint32_t(payload.size());
    std::string frame(reinterpret_cast<const char*>(&size), sizeof size);
    return frame + payload;
}

bool sendFrame(int fd, const std::string& payload) {
    if (payload.size() > kMaxFrame) return false;
    const std::string frame = frameOf(payload);
    return writeAll(fd, frame.data(), frame.size());
}

FrameInbox::Next FrameInbox::next(std::string& payload) {
    uint32_t size = 0;
    if (data.size() - at < sizeof size) return Next::Incomplete;
    std::memcpy(&size, data.data() + at, sizeof size);
    if (size > kMaxFrame) return Next::Malformed;
    // For a 10-byte payload with 8 bytes held after the prefix, this gives Incomplete and leaves
    // `at` unchanged, so a later call after add retries the same frame.
    if (data.size() - at - sizeof size < size) return Next::Incomplete;
    payload.assign(data, at + sizeof size, size);
    at += sizeof size + size;
    // What was taken goes once it is most of what is held.
    if (at > data.size() / 2) {
        data.erase(0, at);
        at = 0;
    }
    return Next::Frame;
}

bool plausibleCount(int64_t value) {
    // Positions, patterns, sub-songs and channels of any format fit in 16 bits; a few more for
    // position counts that span sub-songs.
    return value >= 0 && value <= (int64_t(1) << 20);
}

void writeRunningState(Writer& out, const RunningState& state) {
    // The field order must match readRunningState exactly.
    out.text(state.trackLength).integer(state.totalTime).integer(state.runningTime);
    out.integer(state.positionCount).integer(state.currentSubSong).integer(state.positionMax);
    out.integer(state.measuredLength).real(state.speedControl).text(state.tempo);
    out.integer(state.active).integer(state.paused).integer(state.position);
    out.text(state.lostOutput);
}

std::optional<RunningState> readRunningState(Reader& in) {
    // Times in seconds up to a few decades; short texts.
    constexpr int64_t kMaxSeconds = int64_t(1) << 30;
    constexpr size_t kMaxText = 64;
    constexpr size_t kMaxReason = 4096;
    // The value is stored even when it is out of range; the return value reports whether it was 0
    // or 1.
    const auto flag = [&in](bool& out) {
        const int64_t value = in.integer();
        out = value == 1;
        return value == 0 || value == 1;
    };
    const auto count = [&in](int& out) {
        const int64_t value = in.integer();
        out = int(value);
        return plausibleCount(value);
    };
    RunningState state;
    state.trackLength = in.text();
    state.totalTime = in.integer();
    state.runningTime = in.integer();
    bool fits = state.trackLength.size() <= kMaxText && state.totalTime >= 0 &&
                state.totalTime <= kMaxSeconds && state.runningTime >= 0 && state.runningTime <= kMaxSeconds;
    // The call comes before `&& fits`, so every field is still read after an earlier failure and
    // the reader stays aligned.
    fits = count(state.positionCount) && fits;
    fits = count(state.currentSubSong) && fits;
    fits = count(state.positionMax) && fits;
    fits = flag(state.measuredLength) && fits;
    state.speedControl = in.real();
    fits = fits && state.speedControl >= 0 && state.speedControl <= 1e6; // false for NaN too
    state.tempo = in.text();
    fits = fits && state.tempo.size() <= kMaxText;
    fits = flag(state.active) && fits;
    fits = flag(state.paused) && fits;
    fits = count(state.position) && fits;
    state.lostOutput = in.text();
    fits = fits && state.lostOutput.size() <= kMaxReason;
    // Checking good() catches truncation, where zero-filled reads would otherwise pass every range
    // check.
    if (!fits || !in.good()) return std::nullopt;
    return state;
}

std::optional<std::string> receiveFrame(int fd) {
    uint32_t size = 0;
    // The length is checked before the payload buffer is allocated, so a corrupt prefix cannot
    // allocate more than kMaxFrame.
    if (!readAll(fd, reinterpret_cast<char*>(&size), sizeof size) || size > kMaxFrame) return std::nullopt;
    std::string payload(size, '\0');
    if (!readAll(fd, payload.data(), size)) return std::nullopt;
    return payload;
}

} // namespace tarnolux::playback
