/* The layout of a Hippel tune: where its sequences, patterns, track steps, songs and samples
   lie, in a plain TFMX file (blocks of 64 bytes one after the other) or a COSO file (tables of
   pointers to variable-length data). Every offset found is checked against the tune, every
   sample against the tune or the sample file it lies in. */
#include "hippel_amiga.h"

enum {
    HeaderBytes = 0x20,
    BlockBytes = 64,
    TfmxSampleBytes = 30,
    CosoSampleBytes = 10,
    SsmpEntries = 20,
    SsmpEntryBytes = 16,
    CosoPackEntryBytes = 24
};

static const uint16_t silence[2];
const struct hip_sample silent_sample = {(uint32_t)(uintptr_t)silence, (uint32_t)(uintptr_t)silence, 1, 1};

/* Of count entries of size bytes at offset, how many the tune holds. */
static uint32_t held(uint32_t offset, uint32_t count, uint32_t size) {
    if (offset >= tune.bytes.length) return 0;
    const uint32_t room = (tune.bytes.length - offset) / size;
    return count < room ? count : room;
}

/* A COSO offset (from the COSO tag) inside the tune, or NONE. */
static uint32_t coso_offset(uint32_t field) {
    const uint32_t at = long_at(tune.base + field);
    return at != 0 && at < tune.bytes.length - tune.base ? tune.base + at : NONE;
}

/* The bytes a sound-sequence command takes, E0 to EA; 0 for bytes that are no command. */
static uint32_t command_bytes(uint8_t c) {
    static const uint8_t bytes[11] = {2, 1, 2, 3, 2, 9, 6, 2, 2, 3, 2};
    return c < 0xE0 ? 1 : c <= 0xEA ? bytes[c - 0xE0] : 0;
}

/* Early TFMX replays jump to sequence x on E7 x; later ones set sample x, as COSO does. After a
   jump nothing more of the sequence is read, so a sequence that goes on after its E7 to an end
   (E1) or a loop (E0) was written for a later replay. */
static int late_tfmx(void) {
    uint32_t i, pos;
    for (i = 0; i < tune.sound_count; ++i) {
        int e7 = 0;
        for (pos = 0; pos < BlockBytes;) {
            const uint8_t c = byte_at(tune.sounds + BlockBytes * i + pos, SeqEnd);
            if ((c == 0xE0 || c == SeqEnd) && e7) return 1;
            if (c == 0xE0 || c == SeqEnd || command_bytes(c) == 0) break;
            e7 |= c == 0xE7;
            pos += command_bytes(c);
        }
    }
    return 0;
}

int read_layout(uint32_t header, int coso, int seven) {
    uint32_t snd, vol, pat, steps;
    if (header + HeaderBytes > tune.bytes.length) return 0;
    tune.coso = (uint8_t)coso;
    tune.base = coso ? header - HeaderBytes : header;
    tune.voices = seven ? 7 : 4;
    tune.voice_bytes = seven ? 4 : 3;
    tune.step_bytes = (uint8_t)(tune.voices * tune.voice_bytes);
    tune.song_bytes = seven ? 8 : 6;
    snd = word_at(header + 4) + 1u;
    vol = word_at(header + 6) + 1u;
    pat = word_at(header + 8) + 1u;
    steps = word_at(header + 10) + 1u;
    tune.songs = word_at(header + 16);
    if (coso) {
        tune.sounds = coso_offset(0x04);
        tune.volumes = coso_offset(0x08);
        tune.patterns = coso_offset(0x0C);
        tune.track = coso_offset(0x10);
        tune.song_table = coso_offset(0x14);
        snd = tune.sounds == NONE ? 0 : held(tune.sounds, snd, 2);
        vol = tune.volumes == NONE ? 0 : held(tune.volumes, vol, 2);
        pat = tune.patterns == NONE ? 0 : held(tune.patterns, pat, 2);
    } else {
        tune.sounds = header + HeaderBytes;
        tune.volumes = tune.sounds + BlockBytes * snd;
        tune.patterns = tune.volumes + BlockBytes * vol;
        tune.track = tune.patterns + BlockBytes * pat;
        tune.song_table = tune.track + tune.step_bytes * steps;
        snd = held(tune.sounds, snd, BlockBytes);
        vol = held(tune.volumes, vol, BlockBytes);
        pat = held(tune.patterns, pat, BlockBytes);
    }
    tune.late_tfmx = 0;
    tune.sound_count = (uint16_t)snd;
    tune.volume_count = (uint16_t)vol;
    tune.pattern_count = (uint16_t)pat;
    if (!coso) tune.late_tfmx = (uint8_t)late_tfmx();
    if (tune.track == NONE || tune.song_table == NONE) return 0;
    tune.steps = (uint16_t)held(tune.track, steps, tune.step_bytes);
    tune.songs = (uint16_t)held(tune.song_table, tune.songs, tune.song_bytes);
    return tune.steps != 0 && tune.songs != 0;
}

static uint32_t table_entry(uint32_t table, uint32_t count, uint32_t i, uint32_t size) {
    uint32_t at;
    if (i >= count) return NONE;
    if (!tune.coso) return table + size * i;
    at = word_at(table + 2 * i);
    return at != 0 && at < tune.bytes.length - tune.base ? tune.base + at : NONE;
}

uint32_t sound_at(uint32_t i) {
    return table_entry(tune.sounds, tune.sound_count, i, BlockBytes);
}
uint32_t volume_at(uint32_t i) {
    return table_entry(tune.volumes, tune.volume_count, i, BlockBytes);
}
uint32_t pattern_at(uint32_t i) {
    return table_entry(tune.patterns, tune.pattern_count, i, BlockBytes);
}

/* A sample of the region [base, base + length): the attack of words words at start, the
   repeat of loop_words words at loop bytes from the attack; what lies outside is cut. */
static struct hip_sample make_sample(uint32_t base, uint32_t length, uint32_t start, uint32_t words,
                                     uint32_t loop, uint32_t loop_words) {
    struct hip_sample s = silent_sample;
    uint32_t room;
    if (start >= length) return s;
    room = (length - start) / 2;
    if (words > room) words = room;
    if (words > 0xFFFF) words = 0xFFFF;
    if (words == 0) return s;
    s.start = (base + start) & ~1u; /* Paula reads words */
    s.words = (uint16_t)words;
    if (loop_words == 0) loop_words = 1;
    if (loop >= 2 * words) return s; /* the attack, then silence */
    if (loop_words > words - loop / 2) loop_words = words - loop / 2;
    if (loop_words == 0) return s;
    s.loop = s.start + (loop & ~1u);
    s.loop_words = (uint16_t)loop_words;
    return s;
}

/* The region the sample data lies in; length 0 when there is none. */
static uint32_t data_base, data_length;

void read_samples(uint32_t header, uint32_t external, uint32_t external_length) {
    uint32_t headers, data, entry_bytes, count, i;
    if (tune.coso) {
        headers = coso_offset(0x18);
        data = long_at(tune.base + 0x1C);
        data = data < tune.bytes.length - tune.base ? tune.base + data : NONE;
        entry_bytes = CosoSampleBytes;
    } else {
        headers = tune.song_table + tune.song_bytes * ((uint32_t)word_at(header + 16) + 1);
        entry_bytes = TfmxSampleBytes;
        data = headers + entry_bytes * (uint32_t)word_at(header + 18);
    }
    count = word_at(header + 18);
    if (count > SampleSlots) count = SampleSlots;
    if (headers == NONE) count = 0;
    count = held(headers, count, entry_bytes);
    /* Beside a sample file, the tune's last byte may be the first of the gap in front of it. */
    if (data < tune.bytes.length - (external != 0)) {
        data_base = (uint32_t)(uintptr_t)tune.bytes.data + data;
        data_length = tune.bytes.length - data;
    } else {
        data_base = external;
        data_length = external != 0 ? external_length : 0;
    }
    for (i = 0; i < SampleSlots; ++i) samples[i] = silent_sample;
    for (i = 0; i < count; ++i) {
        const uint32_t at = headers + entry_bytes * i;
        if (tune.coso)
            samples[i] = make_sample(data_base, data_length, long_at(at), word_at(at + 4), word_at(at + 6),
                                     word_at(at + 8));
        else
            samples[i] = make_sample(data_base, data_length, long_at(at + 18), word_at(at + 22),
                                     word_at(at + 26), word_at(at + 28));
    }
    sample_count = (uint16_t)count;
}

static uint32_t big_long(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

struct hip_sample pack_sample(uint8_t p, uint8_t s) {
    const struct hip_sample* pack = &samples[p];
    const uint8_t* bytes = (const uint8_t*)(uintptr_t)pack->start;
    const uint32_t length = 2 * (uint32_t)pack->words;
    if (p >= sample_count || pack->start == silent_sample.start) return silent_sample;
    if (!tune.coso) {
        /* "SSMP", 20 entries (offset from the data, length, repeat offset and length), data */
        const uint32_t data = 4 + SsmpEntries * SsmpEntryBytes, entry = 4 + SsmpEntryBytes * (uint32_t)s;
        if (s >= SsmpEntries || length < data || big_long(bytes) != 0x53534D50ul) return silent_sample;
        return make_sample(pack->start + data, length - data, big_long(bytes + entry),
                           (uint32_t)bytes[entry + 4] << 8 | bytes[entry + 5],
                           (uint32_t)bytes[entry + 6] << 8 | bytes[entry + 7],
                           (uint32_t)bytes[entry + 8] << 8 | bytes[entry + 9]);
    }
    {
        /* a count at +4, entries of start and end (from the pack) from +8, played once */
        const uint32_t entry = 8 + CosoPackEntryBytes * (uint32_t)s;
        uint32_t start, end;
        if (length < 8 || s >= ((uint32_t)bytes[4] << 8 | bytes[5]) || entry + 8 > length)
            return silent_sample;
        start = big_long(bytes + entry);
        end = big_long(bytes + entry + 4);
        if (end <= start) return silent_sample;
        return make_sample(pack->start, length, start, (end - start) / 2, 2 * 0xFFFFu, 1);
    }
}
