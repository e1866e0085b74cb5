/*
 * Converts a libxmp module held in memory into an XM file. The header and order list come first,
 * then each pattern packed cell by cell, then each instrument with all its sample headers followed
 * by their delta-coded data. Everything is built in a little-endian Buffer and written to a
 * temporary file that is renamed over the target. Order entries that name no pattern are dropped,
 * and newPosition renumbers jump effects and the restart position to fit the shorter list. Each
 * cell's two libxmp effects go into the effect column or the volume column, whichever is free and
 * can express them.
 */
#include "XmWriter.h"

#include <xmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mac {

namespace {

// libxmp's effect numbers (its internal table, stable across releases).
enum : uint8_t {
    kArpeggio = 0x00,
    kPortaUp = 0x01,
    kPortaDown = 0x02,
    kTonePorta = 0x03,
    kVibrato = 0x04,
    kSetPan = 0x08,
    kVolSlide = 0x0a,
    kJump = 0x0b,
    kVolSet = 0x0c,
    kBreak = 0x0d,
    kExtended = 0x0e,
    kSpeed = 0x0f,
    kGlobalVol = 0x10,
    kGlobalVolSlide = 0x11,
    kKeyOff = 0x14,
    kEnvelopePos = 0x15,
    kPanSlide = 0x19,
    kMultiRetrig = 0x1b,
    kTremor = 0x1d,
    kExtraFinePorta = 0x21,
    kItBpm = 0x87,
    kItBreak = 0x8e,
    kS3mSpeed = 0xa3,
    kVolSlide2 = 0xa4,
    kS3mBpm = 0xab,
    kFineVolUp = 0xad,
    kFineVolDown = 0xae,
    kFinePortaUp = 0xaf,
    kFinePortaDown = 0xb0,
    kPatternDelay = 0xb3,
    kS3mArpeggio = 0xb4,
    kPanSlideNoMemory = 0xb5,
    kVolSlideUp2 = 0xc0,
    kVolSlideDown2 = 0xc1,
    kFineVolUp2 = 0xc2,
    kFineVolDown2 = 0xc3,
};

constexpr int kMaxChannels = 32;
constexpr int kMaxPatterns = 256;
constexpr int kMaxInstruments = 128;
constexpr int kMaxSamplesPerInstrument = 16;
constexpr int kMaxEnvelopePoints = 12;
constexpr int kXmKeys = 96;
constexpr int kNoteOffset = 12; // libxmp's note 13 is XM's C-0
// XM's note value for key off, one past the 96 playable keys.
constexpr uint8_t kXmKeyOff = 97;

struct Effect {
    uint8_t type = 0;
    uint8_t param = 0;
};

// Appends bytes low byte first: u32(0x12345678) gives 78 56 34 12. text() truncates to width and
// pads with zeros, so a name that fills the width has no terminator.
class Buffer {
  public:
    void u8(int v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(int v) {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }
    void u32(uint32_t v) {
        u16(static_cast<int>(v & 0xffff));
        u16(static_cast<int>(v >> 16));
    }
    void text(const char* s, size_t width) {
        const size_t n = strnlen(s, width);
        bytes.insert(bytes.end(), s, s + n);
        bytes.insert(bytes.end(), width - n, 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    size_t size() const { return bytes.size(); }
    std::vector<uint8_t> bytes;
};

uint8_t bcd(int value) {
    value = std::clamp(value, 0, 99);
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

// The XM effect for a libxmp effect, none when XM has no counterpart.
std::optional<Effect> xmEffect(uint8_t type, uint8_t param, const std::vector<int>& newPosition) {
    const auto effect = [](int t, int p) { return Effect{uint8_t(t), uint8_t(p)}; };
    switch (type) {
    case kArpeggio:
    case kS3mArpeggio:
        if (param == 0) return std::nullopt;
        return effect(0x0, param);
    case kJump:
        // The parameter is an index into the module's own order list. It becomes the entry's
        // position in the written list, and a jump to a dropped entry is lost.
        if (param >= newPosition.size() || newPosition[param] < 0) return std::nullopt;
        return effect(0xb, newPosition[param]);
    case kExtended:
        if (param >> 4 == 0xf) return std::nullopt; // inverted loop
        return effect(0xe, param);
    case kItBreak:
        return effect(0xd, bcd(param));
    case kS3mSpeed:
        if (param == 0) return std::nullopt;
        // XM reads F below 0x20 as speed and from 0x20 up as tempo, so the speed is capped at
        // 0x1f: 0x28 becomes 0x1f.
        return effect(0xf, std::min<int>(param, 0x1f));
    case kS3mBpm:
    case kItBpm:
        if (param < 0x20) return std::nullopt; // tempo slides
        return effect(0xf, param);
    case kVolSlide2:
        return effect(0xa, param);
    case kVolSlideUp2:
        // Up slides take the high nibble: a parameter of 5 becomes A50, and the step is capped at
        // 15.
        return effect(0xa, std::min<int>(param, 0xf) << 4);
    case kVolSlideDown2:
        return effect(0xa, std::min<int>(param, 0xf));
    case kFineVolUp:
    case kFineVolUp2:
        return effect(0xe, 0xa0 | (param & 0xf));
    case kFineVolDown:
    case kFineVolDown2:
        return effect(0xe, 0xb0 | (param & 0xf));
    case kFinePortaUp:
        return effect(0xe, 0x10 | (param & 0xf));
    case kFinePortaDown:
        return effect(0xe, 0x20 | (param & 0xf));
    case kPatternDelay:
        return effect(0xe, 0xe0 | std::min<int>(param, 0xf));
    case kPanSlideNoMemory:
        return effect(0x19, param);
    case kGlobalVol:
    case kGlobalVolSlide:
    case kKeyOff:
    case kEnvelopePos:
    case kPanSlide:
    case kMultiRetrig:
    case kTremor:
    case kExtraFinePorta:
        // These are written with their libxmp number and parameter unchanged.
        return effect(type, param);
    default:
        // Any other type up to 0x0f passes through as is. Higher numbers have no XM form.
        if (type <= kSpeed) return effect(type, param);
        return std::nullopt;
    }
}

// The volume column byte for an effect, none when the column cannot hold it.
std::optional<uint8_t> volumeColumn(uint8_t type, uint8_t param) {
    // The column holds one command nibble and one value nibble, so a slide can go there only when
    // one of its nibbles is zero. For example, slide 0x40 becomes 0x74, slide 0x04 becomes 0x64,
    // and 0x44 does not fit.
    const int hi = param >> 4, lo = param & 0xf;
    switch (type) {
    case kVolSet:
        // Volumes run 0x10 to 0x50: 64 or more gives 0x50.
        return uint8_t(0x10 + std::min<int>(param, 64));
    case kVolSlide:
    case kVolSlide2:
        if (lo == 0) return uint8_t(0x70 | hi);
        if (hi == 0) return uint8_t(0x60 | lo);
        return std::nullopt;
    case kVolSlideUp2:
        return param <= 0xf ? std::optional<uint8_t>(0x70 | param) : std::nullopt;
    case kVolSlideDown2:
        return param <= 0xf ? std::optional<uint8_t>(0x60 | param) : std::nullopt;
    case kExtended:
        if (hi == 0xa) return uint8_t(0x90 | lo);
        if (hi == 0xb) return uint8_t(0x80 | lo);
        return std::nullopt;
    case kFineVolUp:
    case kFineVolUp2:
        return param <= 0xf ? std::optional<uint8_t>(0x90 | param) : std::nullopt;
    case kFineVolDown:
    case kFineVolDown2:
        return param <= 0xf ? std::optional<uint8_t>(0x80 | param) : std::nullopt;
    case kVibrato:
        if (lo == 0) return uint8_t(0xa0 | hi);
        if (hi == 0) return uint8_t(0xb0 | lo);
        return std::nullopt;
    case kSetPan:
        // Only the high nibble of the pan survives: 0x80 becomes 0xc8.
        return uint8_t(0xc0 | hi);
    case kPanSlide:
    case kPanSlideNoMemory:
        if (lo == 0) return uint8_t(0xe0 | hi);
        if (hi == 0) return uint8_t(0xd0 | lo);
        return std::nullopt;
    case kTonePorta:
        // Tone portamento fits only when its speed is a multiple of 16: 0x30 becomes 0xf3.
        return lo == 0 ? std::optional<uint8_t>(0xf0 | hi) : std::nullopt;
    default:
        return std::nullopt;
    }
}

struct Cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

// Notes map by subtracting 12, so libxmp's 13 to 108 become XM's 1 to 96. Others become no note,
// and key off and fade both become key off. Instruments above 128 are dropped. libxmp stores
// volume plus one, so 0 means none and 65 gives 0x50.
Cell xmCell(const xmp_event& e, const std::vector<int>& newPosition) {
    Cell cell;
    if (e.note == XMP_KEY_OFF || e.note == XMP_KEY_FADE)
        cell.note = kXmKeyOff;
    else if (e.note > kNoteOffset && e.note <= kNoteOffset + kXmKeys)
        cell.note = e.note - kNoteOffset;
    cell.instrument = e.ins <= kMaxInstruments ? e.ins : 0;
    if (e.vol)
        cell.volume = static_cast<uint8_t>(0x10 + std::min(e.vol - 1, 64));
    else if (e.note == XMP_KEY_CUT)
        cell.volume = 0x10; // silence stands in for a note cut

    // The first effect tries the effect column first and the second tries the volume column first.
    // Each falls back to the other column, and an effect that fits neither is lost. The column
    // already holds the cell's own volume when one was set.
    bool effectFree = true;
    const auto place = [&](uint8_t type, uint8_t param, bool volumeFirst) {
        const auto toColumn = [&] {
            if (cell.volume) return false;
            const auto v = volumeColumn(type, param);
            if (v) cell.volume = *v;
            return bool(v);
        };
        const auto toEffect = [&] {
            if (!effectFree) return false;
            const auto fx = xmEffect(type, param, newPosition);
            if (!fx) return false;
            cell.effect = fx->type;
            cell.param = fx->param;
            effectFree = false;
            return true;
        };
        if (volumeFirst)
            toColumn() || toEffect();
        else
            toEffect() || toColumn();
    };
    if (e.fxt || e.fxp) place(e.fxt, e.fxp, false);
    if (e.f2t || e.f2p) place(e.f2t, e.f2p, true);
    return cell;
}

// Each nonzero field sets its bit in a mask. An empty cell is the single byte 0x80. A full cell is
// written as five raw bytes with no mask; that reads right only because its first byte, a note of
// at most 97, has the top bit clear.
void packCell(Buffer& out, const Cell& c) {
    const uint8_t fields[] = {c.note, c.instrument, c.volume, c.effect, c.param};
    uint8_t mask = 0;
    for (int i = 0; i < 5; ++i)
        if (fields[i]) mask |= uint8_t(1 << i);
    if (mask == 0x1f) {
        for (uint8_t f : fields) out.u8(f);
        return;
    }
    out.u8(0x80 | mask);
    for (int i = 0; i < 5; ++i)
        if (fields[i]) out.u8(fields[i]);
}

// Rows are clamped to 1..256. A track shorter than the pattern is filled with empty cells. The
// packed data must fit the 16-bit size field in the pattern header, which starts with a header
// length of 9 and packing type 0.
bool writePattern(Buffer& out, const xmp_module& mod, int index, const std::vector<int>& newPosition,
                  std::string& error) {
    const xmp_pattern& pattern = *mod.xxp[index];
    const int rows = std::clamp(pattern.rows, 1, 256);
    Buffer data;
    for (int row = 0; row < rows; ++row)
        for (int ch = 0; ch < mod.chn; ++ch) {
            const xmp_track& track = *mod.xxt[pattern.index[ch]];
            packCell(data, row < track.rows ? xmCell(track.event[row], newPosition) : Cell{});
        }
    if (data.size() > 0xffff) {
        error = "pattern " + std::to_string(index) + " is too large for XM";
        return false;
    }
    out.u32(9);
    out.u8(0);
    out.u16(rows);
    out.u16(static_cast<int>(data.size()));
    out.append(data.bytes);
    return true;
}

// XM always stores 12 points as x,y pairs, so unused points are zeros. Extra points are cut off
// and y is clamped to 0..64.
void writeEnvelope(Buffer& points, const xmp_envelope& env) {
    const int count = std::min(env.npt, kMaxEnvelopePoints);
    for (int i = 0; i < kMaxEnvelopePoints; ++i) {
        points.u16(i < count ? std::clamp<int>(env.data[2 * i], 0, 0xffff) : 0);
        points.u16(i < count ? std::clamp<int>(env.data[2 * i + 1], 0, 64) : 0);
    }
}

// An envelope without points is written as off, whatever libxmp's flags say.
int envelopeFlags(const xmp_envelope& env) {
    if (env.npt < 1) return 0;
    return env.flg & (XMP_ENVELOPE_ON | XMP_ENVELOPE_SUS | XMP_ENVELOPE_LOOP);
}

// Sustain and loop indices are clamped to the points actually written. With no points they become
// 0.
int envelopePoint(int point, const xmp_envelope& env) {
    return std::clamp(point, 0, std::max(std::min(env.npt, kMaxEnvelopePoints) - 1, 0));
}

// Sample data delta-coded, as XM stores it.
std::vector<uint8_t> deltaCoded(const xmp_sample& s) {
    std::vector<uint8_t> out;
    if (!s.data || s.len <= 0 || (s.flg & XMP_SAMPLE_SYNTH)) return out;
    if (s.flg & XMP_SAMPLE_16BIT) {
        const auto* in = reinterpret_cast<const int16_t*>(s.data);
        int16_t last = 0;
        out.reserve(size_t(s.len) * 2);
        for (int i = 0; i < s.len; ++i) {
            const auto delta = static_cast<uint16_t>(in[i] - last);
            last = in[i];
            out.push_back(uint8_t(delta & 0xff));
            out.push_back(uint8_t(delta >> 8));
        }
    } else {
        uint8_t last = 0;
        out.reserve(size_t(s.len));
        for (int i = 0; i < s.len; ++i) {
            out.push_back(uint8_t(s.data[i] - last));
            last = s.data[i];
        }
    }
    return out;
}

// Keeps up to 16 sub-instruments whose sample index is in range. newSub maps each kept one's
// libxmp index to its place in the XM list, so keys that name a dropped one play the first sample.
void writeInstrument(Buffer& out, const xmp_module& mod, const xmp_instrument& ins) {
    std::vector<int> subs; // sub-instruments with a valid sample, up to XM's limit
    std::array<int, 256> newSub;
    newSub.fill(0);
    for (int i = 0; i < ins.nsm && int(subs.size()) < kMaxSamplesPerInstrument; ++i)
        if (ins.sub[i].sid >= 0 && ins.sub[i].sid < mod.smp) {
            if (i < int(newSub.size())) newSub[size_t(i)] = int(subs.size());
            subs.push_back(i);
        }
    const bool hasSamples = !subs.empty();
    // The header is 263 bytes when samples follow: 29 fixed bytes, the sample header size, 96 key
    // entries, both envelopes and their settings, and 22 padding bytes. Without samples it stops
    // at 29.
    out.u32(hasSamples ? 263 : 29);
    out.text(ins.name, 22);
    out.u8(0);
    out.u16(static_cast<int>(subs.size()));
    if (!hasSamples) return;
    out.u32(40);
    for (int key = 0; key < kXmKeys; ++key) {
        // XM key 0 is libxmp's note 12, as with pattern notes.
        const int sub = ins.map[key + kNoteOffset].ins;
        out.u8(sub < int(newSub.size()) ? newSub[size_t(sub)] : 0);
    }
    writeEnvelope(out, ins.aei);
    writeEnvelope(out, ins.pei);
    out.u8(std::min(ins.aei.npt, kMaxEnvelopePoints));
    out.u8(std::min(ins.pei.npt, kMaxEnvelopePoints));
    for (const xmp_envelope* env : {&ins.aei, &ins.pei}) {
        out.u8(envelopePoint(env->sus, *env));
        out.u8(envelopePoint(env->lps, *env));
        out.u8(envelopePoint(env->lpe, *env));
    }
    out.u8(envelopeFlags(ins.aei));
    out.u8(envelopeFlags(ins.pei));
    const xmp_subinstrument& first = ins.sub[subs.front()];
    // XM has one auto-vibrato per instrument, so the first kept sub-instrument supplies it.
    out.u8(std::clamp(first.vwf, 0, 3));
    out.u8(std::clamp(first.vsw, 0, 255));
    out.u8(std::clamp(first.vde, 0, 15));
    out.u8(std::clamp(first.vra, 0, 63));
    out.u16(std::clamp(ins.rls >> 1, 0, 0xffff));
    out.zeros(22);

    // XM puts all sample headers first and then all sample data, so the data is held back until
    // the headers are written.
    std::vector<std::vector<uint8_t>> data;
    for (int i : subs) {
        const xmp_subinstrument& sub = ins.sub[i];
        const xmp_sample& s = mod.xxs[sub.sid];
        data.push_back(deltaCoded(s));
        const uint32_t width = (s.flg & XMP_SAMPLE_16BIT) ? 2 : 1;
        const uint32_t frames = uint32_t(data.back().size()) / width;
        // A loop is written only when its start lies inside the data, and its end is cut to the
        // data's length. Offsets are in bytes: a 16-bit sample looping over frames 100 to 300
        // gives start 200 and length 400.
        const bool loops =
            (s.flg & XMP_SAMPLE_LOOP) && s.lpe > s.lps && s.lps >= 0 && uint32_t(s.lps) < frames;
        const uint32_t loopEnd = loops ? std::min<uint32_t>(uint32_t(s.lpe), frames) : 0;
        out.u32(frames * width);
        out.u32(loops ? uint32_t(s.lps) * width : 0);
        out.u32(loops ? (loopEnd - uint32_t(s.lps)) * width : 0);
        out.u8(std::clamp(sub.vol, 0, 64));
        out.u8(static_cast<uint8_t>(std::clamp(sub.fin, -128, 127)));
        // Type 1 loops forward and 2 ping-pong, and bit 0x10 marks 16-bit data.
        int type = loops ? ((s.flg & XMP_SAMPLE_LOOP_BIDIR) ? 2 : 1) : 0;
        if (width == 2) type |= 0x10;
        out.u8(type);
        // A negative libxmp pan becomes 0x80, the middle.
        out.u8(sub.pan < 0 ? 0x80 : std::clamp(sub.pan, 0, 255));
        out.u8(static_cast<uint8_t>(std::clamp(sub.xpo, -96, 95)));
        out.u8(0);
        out.text(s.name, 22);
    }
    for (const auto& d : data) out.append(d);
}

// Writes in a loop over partial writes. It retries calls interrupted by a signal and fails on a
// zero-byte write.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool usesLinearFrequencies(const std::string& modulePath) {
    std::FILE* file = std::fopen(modulePath.c_str(), "rb");
    if (!file) return false;
    uint8_t head[80] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // An XM source keeps its flags word at offset 74, after the header fields laid out as
    // writeXmFile writes them, and bit 0 is the linear table. A file starting with "IMPM" keeps
    // the flag in bit 3 at offset 0x2c.
    if (got >= 76 && std::memcmp(head, "Extended Module: ", 17) == 0) return head[74] & 1;
    if (got >= 0x2e && std::memcmp(head, "IMPM", 4) == 0) return head[0x2c] & 8;
    return false;
}

bool writeXmFile(const xmp_module& mod, bool linearFrequencies, const std::string& path, std::string& error) {
    if (mod.chn < 1 || mod.chn > kMaxChannels) {
        error = "XM holds at most 32 channels, the module has " + std::to_string(mod.chn);
        return false;
    }
    if (mod.pat > kMaxPatterns || mod.ins > kMaxInstruments) {
        error = "the module has more patterns or instruments than XM holds";
        return false;
    }
    // Order entries that name no pattern (skip and end markers) are left out; jumps follow.
    std::vector<int> newPosition(size_t(std::max(mod.len, 0)), -1);
    std::vector<uint8_t> orders;
    for (int i = 0; i < mod.len && i < XMP_MAX_MOD_LENGTH; ++i)
        if (mod.xxo[i] < mod.pat) {
            newPosition[size_t(i)] = int(orders.size());
            orders.push_back(mod.xxo[i]);
        }
    if (orders.empty()) {
        error = "the module has no song to write";
        return false;
    }
    // The restart is the first kept entry at or after the module's restart position, and 0 when
    // none follows.
    int restart = 0;
    for (int i = std::clamp(mod.rst, 0, mod.len); i < mod.len; ++i)
        if (newPosition[size_t(i)] >= 0) {
            restart = newPosition[size_t(i)];
            break;
        }

    Buffer out;
    out.text("Extended Module: ", 17);
    out.text(mod.name, 20);
    out.u8(0x1a);
    out.text("tarnolux", 20);
    out.u16(0x0104);
    // The header size counts from this field: 20 bytes of fields plus the 256-byte order table.
    out.u32(276);
    out.u16(int(orders.size()));
    out.u16(restart);
    out.u16(mod.chn);
    out.u16(mod.pat);
    out.u16(mod.ins);
    out.u16(linearFrequencies ? 1 : 0);
    // Speed and tempo are clamped to the ranges XM's F effect gives each, 1..31 and 32..255.
    out.u16(std::clamp(mod.spd, 1, 31));
    out.u16(std::clamp(mod.bpm, 32, 255));
    for (int i = 0; i < 256; ++i) out.u8(i < int(orders.size()) ? orders[size_t(i)] : 0);
    for (int p = 0; p < mod.pat; ++p)
        if (!writePattern(out, mod, p, newPosition, error)) return false;
    for (int i = 0; i < mod.ins; ++i) writeInstrument(out, mod, mod.xxi[i]);

    // mkstemp creates the file with mode 0600, so fchmod widens it to 0644 as an ordinary file
    // would be.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "can't create the file: " + std::string(std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, out.bytes) && ::fchmod(fd, 0644) == 0;
    // errno is saved before close, which may overwrite it, so the error message names the write's
    // own failure.
    const int writeErrno = errno;
    // The rename replaces any existing file in one step. On any failure the temporary file is
    // removed and the target is left as it was.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "can't write the file: " + std::string(std::strerror(written ? errno : writeErrno));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace mac
