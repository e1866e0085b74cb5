/* A voice's instrument: its sound sequence (sample changes, transposes, vibrato, the
   wave-window scan), its volume program, and the period and volume they give each tick.
   Each sequence reads at most CommandsPerTick commands a tick. */
#include "amiga_periods.h"
#include "hippel_amiga.h"

/* The volume program's commands start after five header bytes (speed, sound, vibrato speed, depth
   and delay, at offsets 0-4 as start_instrument reads them). The random constants drive the linear
   congruential generator in voice_volume, and PortaLimit caps the COSO portamento accumulator. */
enum {
    InstrumentHeader = 5,
    KeepSound = 0x80,
    RandomMultiplier = 0x41C64E6Du,
    RandomIncrement = 12345,
    PortaLimit = 8 * 1024 /* far beyond any period's range */
};

/* Shared by all voices, so each voice's random drop depends on the order in which voices are asked
   for their volume. */
static uint32_t random_state = 1;

/* The slot in voices is also the channel number for channel_retrigger and channel_latch, so v must
   point into that array. */
static int voice_index(const struct hip_voice* v) {
    return (int)(v - voices);
}

/* After zeroing, NONE stops run_sound and run_volume, and percent 100 skips the scaling in
   voice_volume. A sample_no of -1 differs from every sample byte, so the first E7 retriggers. */
void voice_reset(struct hip_voice* v) {
    uint8_t* raw = (uint8_t*)v;
    uint32_t i;
    for (i = 0; i < sizeof *v; ++i) raw[i] = 0;
    v->pattern = v->sound = v->volume = NONE;
    v->volume_speed = v->volume_count = 1;
    v->volume_percent = 100;
    v->sample_no = -1;
    v->sample = silent_sample;
}

/* Count 1 makes the next run_volume read a command at once. */
static void restart_volume(struct hip_voice* v) {
    v->volume_pos = InstrumentHeader;
    v->volume_count = 1;
    v->volume_wait = 0;
}

/* A negative sound takes the sound number from the header. When volume_at gives NONE, the voice
   stops its sound and falls silent with envelope 0. A header speed of 0 acts as 1, which gives one
   volume step a tick. */
void start_instrument(struct hip_voice* v, uint32_t number, int sound) {
    const uint32_t at = volume_at(number);
    uint8_t speed;
    v->volume = at;
    v->random_max = 0;
    if (at == NONE) {
        v->sound = NONE;
        v->envelope = 0;
        return;
    }
    speed = byte_at(at, 1);
    v->volume_speed = v->volume_count = speed != 0 ? speed : 1;
    v->volume_pos = InstrumentHeader;
    v->volume_wait = 0;
    if (sound < 0) sound = byte_at(at + 1, 0);
    /* In COSO tunes a sound of $80 keeps the running sound sequence at its current position. */
    if (!(tune.coso && sound == KeepSound)) {
        v->sound = sound_at((uint32_t)sound);
        v->sound_pos = 0;
        v->sound_wait = 0;
        v->seq_value = 0;
    }
    v->vib_speed = byte_at(at + 2, 0);
    v->vib_half = 0;
    if (!tune.coso) {
        /* Outside COSO, bit 7 of the speed halves the rate: the vibrato then moves only on odd
           ticks. */
        v->vib_half = v->vib_speed & 0x80;
        v->vib_speed &= 0x7F;
    }
    v->vib_amp = byte_at(at + 3, 0);
    v->vib_value = v->vib_amp;
    v->vib_down = 1;
    v->vib_delay = byte_at(at + 4, 0);
}

/* The sample is copied into the voice, so a scan can rewrite its loop fields without touching the
   samples table; any running scan stops. */
static void set_sample(struct hip_voice* v, int number, const struct hip_sample* s) {
    v->sample_no = (int16_t)number;
    v->sample = *s;
    v->scan_on = 0;
}

static void retrigger(struct hip_voice* v, int number, const struct hip_sample* s) {
    set_sample(v, number, s);
    channel_retrigger(voice_index(v), s);
    v->retrigger = 1;
    restart_volume(v);
}

/* Numbers past sample_count play silence. */
static const struct hip_sample* sample_of(uint8_t number) {
    return number < sample_count ? &samples[number] : &silent_sample;
}

/* E5: retrigger the sample, then move a window of words words through it by step words
   every speed + 1 ticks from offset words ($FFFF: the last window). */
static void start_scan(struct hip_voice* v, uint32_t at) {
    const uint8_t number = byte_at(at + 1, 0);
    const uint16_t offset = word_at(at + 2);
    retrigger(v, number, sample_of(number));
    v->scan_words = word_at(at + 4);
    v->scan_step = (int16_t)word_at(at + 6);
    v->scan_speed = byte_at(at + 8, 0);
    /* With $FFFF, a 1000-word sample and a 100-word window start at offset 900. */
    v->scan_offset = offset == 0xFFFF ? (int32_t)v->sample.words - v->scan_words : offset;
    v->scan_on = 1;
    v->scan_done = 0;
    v->scan_first = 1;
    v->scan_count = 1;
}

/* The first step latches the window at its starting offset, and each later step adds scan_step
   first. Once the window would leave the sample, the scan ends for good. For example, with 1000
   words, a 100-word window and step 50, offset 900 latches, then 950 needs 1050 words and ends it. */
static void run_scan(struct hip_voice* v) {
    int32_t offset = v->scan_offset;
    uint32_t start;
    if (!v->scan_on || v->scan_done) return;
    if (--v->scan_count != 0) return;
    v->scan_count = (uint8_t)(v->scan_speed + 1);
    if (!v->scan_first) offset += v->scan_step;
    v->scan_first = 0;
    if (offset < 0 || v->scan_words == 0 || (uint32_t)offset + v->scan_words > v->sample.words) {
        v->scan_done = 1;
        return;
    }
    v->scan_offset = offset;
    /* Offsets count words, while the loop start is a byte address. */
    start = v->sample.start + 2 * (uint32_t)offset;
    v->sample.loop = start;
    v->sample.loop_words = v->scan_words;
    channel_latch(voice_index(v), start, v->scan_words);
}

/* During a wait no command is read, but the scan still steps. Otherwise up to CommandsPerTick
   commands run until one of three stops: a note below $E0, which is kept in seq_value for
   voice_period; an E8 wait; or an end. A jump loop without a note uses up the budget and keeps the
   old value. */
void run_sound(struct hip_voice* v) {
    int budget = CommandsPerTick;
    int ended = 0;
    if (v->sound == NONE) return;
    if (v->sound_wait != 0) {
        --v->sound_wait;
        budget = 0;
    }
    while (budget-- > 0) {
        const uint32_t at = v->sound + v->sound_pos;
        const uint8_t c = byte_at(at, SeqEnd), x = byte_at(at + 1, 0);
        if (c < 0xE0) {
            v->seq_value = c;
            ++v->sound_pos;
            break;
        }
        if (c == 0xE0) {
            /* Jump targets are limited to 0-63. */
            v->sound_pos = x & 0x3F;
        } else if (c == 0xE2) {
            retrigger(v, x, sample_of(x));
            v->sound_pos += 2;
        } else if (c == 0xE3) {
            v->vib_speed = x;
            v->vib_amp = byte_at(at + 2, 0);
            if (!tune.coso) v->vib_half = x & 0x80, v->vib_speed &= 0x7F;
            v->sound_pos += 3;
        } else if (c == 0xE4) {
            set_sample(v, x, sample_of(x));
            channel_latch(voice_index(v), v->sample.loop, v->sample.loop_words);
            v->sound_pos += 2;
        } else if (c == 0xE5) {
            start_scan(v, at);
            v->sound_pos += 9;
        } else if (c == 0xE6) {
            v->scan_words = word_at(at + 1);
            v->scan_step = (int16_t)word_at(at + 3);
            v->scan_speed = byte_at(at + 5, 0);
            v->sound_pos += 6;
        } else if (c == 0xE7 && !tune.coso && !tune.late_tfmx) {
            v->sound = sound_at(x);
            v->sound_pos = 0;
            if (v->sound == NONE) return;
        } else if (c == 0xE7) {
            /* Elsewhere E7 retriggers only when the sample differs; the same sample just restarts
               the volume program. */
            if (x != v->sample_no)
                retrigger(v, x, sample_of(x));
            else
                restart_volume(v);
            v->sound_pos += 2;
        } else if (c == 0xE8) {
            /* The wait counts this tick: E8 $05 reads again after four idle ticks, and E8 0 and E8
               1 both resume on the next tick. */
            v->sound_wait = x != 0 ? (uint8_t)(x - 1) : 0;
            v->sound_pos += 2;
            break;
        } else if (c == 0xE9) {
            const struct hip_sample s = pack_sample(x, byte_at(at + 2, 0));
            retrigger(v, -1, &s);
            v->sound_pos += 3;
        } else if (c == 0xEA) {
            if (tune.coso) v->random_max = x;
            v->sound_pos += 2;
        } else { /* the end, and bytes that are no command */
            ended = 1;
            break;
        }
    }
    /* An early TFMX sequence's end stops its scan too. */
    if (!ended || tune.coso || tune.late_tfmx) run_scan(v);
}

/* The E8 wait is counted before the speed countdown, and a new step comes every volume_speed
   ticks. Levels above 64 are clamped. Unlike the sound sequence, E0 takes a full byte position,
   and any other command holds the level for good. */
void run_volume(struct hip_voice* v) {
    int budget = CommandsPerTick;
    if (v->volume == NONE) return;
    if (v->volume_wait != 0) {
        --v->volume_wait;
        return;
    }
    if (--v->volume_count != 0) return;
    v->volume_count = v->volume_speed;
    while (budget-- > 0) {
        const uint32_t at = v->volume + v->volume_pos;
        const uint8_t c = byte_at(at, SeqEnd);
        if (c < 0xE0) {
            v->envelope = c > 64 ? 64 : c;
            ++v->volume_pos;
            return;
        }
        if (c == 0xE0) {
            v->volume_pos = byte_at(at + 1, 0);
        } else if (c == 0xE8) {
            v->volume_wait = byte_at(at + 1, 0);
            v->volume_pos += 2;
            return;
        } else { /* E1 and the other commands hold the volume */
            return;
        }
    }
}

/* Vibrato starts after vib_delay ticks, then vib_value swings between 0 and limit by vib_speed,
   starting downward. In COSO, amplitude 16 at value 0 and period 428 gives (0 - 8) * 428 / 1024 =
   -3. */
static int32_t vibrato(struct hip_voice* v, uint8_t note, int32_t period) {
    const int16_t limit = (int16_t)(tune.coso ? v->vib_amp : 2 * v->vib_amp);
    int32_t offset;
    if (v->vib_delay != 0) {
        --v->vib_delay;
        return 0;
    }
    if (v->vib_amp == 0) return 0;
    if (!v->vib_half || (tick & 1)) {
        if (v->vib_down) {
            v->vib_value = (int16_t)(v->vib_value - v->vib_speed);
            if (v->vib_value <= 0) v->vib_value = 0, v->vib_down = 0;
        } else {
            v->vib_value = (int16_t)(v->vib_value + v->vib_speed);
            if (v->vib_value >= limit) v->vib_value = limit, v->vib_down = 1;
        }
    }
    /* 16 x 16 bits: the 68000 multiplies these in one instruction */
    if (tune.coso) return (int32_t)(int16_t)(v->vib_value - v->vib_amp / 2) * (int16_t)period / 1024;
    /* The offset is doubled once for each 24 that 2 * note + 160 lies below 256: four times for
       note 0, twice for note 24, never from note 48. */
    offset = v->vib_value - v->vib_amp;
    {
        uint32_t b = 2u * note + 160;
        for (; b < 256; b += 24) offset *= 2;
    }
    return offset;
}

/* A value below $80 is relative to note plus transpose, wrapped to 0-127. From $80 up the value is
   a fixed note, so $85 gives note 5. */
uint16_t voice_period(struct hip_voice* v) {
    uint8_t n = v->seq_value;
    int32_t period;
    if (n < 0x80) n = (uint8_t)(n + v->note + v->transpose);
    n &= 0x7F;
    period = amiga_periods[n];
    period += vibrato(v, n, period);
    /* The accumulator grows each call until its cap. In COSO, speed 4 after ten ticks gives 40,
       and 428 * 40 / 1024 = 16. Otherwise the accumulator is 16.16 fixed point, so speed 4 moves
       one period unit every eight ticks. A positive porta lowers the period. */
    if (v->porta != 0) {
        const uint32_t speed = (uint32_t)(v->porta < 0 ? -v->porta : v->porta);
        int32_t delta;
        if (tune.coso) {
            if (v->porta_acc < PortaLimit) v->porta_acc += speed;
            delta = (int32_t)((uint32_t)(uint16_t)period * (uint16_t)v->porta_acc / 1024);
        } else {
            if (v->porta_acc < (uint32_t)MaxPeriod << 16) v->porta_acc += speed << 11;
            delta = (int32_t)(v->porta_acc >> 16);
        }
        period = v->porta > 0 ? period - delta : period + delta;
    }
    if (period < MinPeriod) period = MinPeriod;
    if (period > MaxPeriod) period = MaxPeriod;
    return (uint16_t)period;
}

/* Subtracts a random 0 to random_max from the envelope, floored at 0, then scales: an envelope of
   64 at 50 percent gives 32. */
uint16_t voice_volume(struct hip_voice* v) {
    int32_t volume = v->envelope;
    if (v->random_max != 0) {
        random_state = random_state * RandomMultiplier + RandomIncrement;
        volume -= (int32_t)((random_state >> 16) % ((uint32_t)v->random_max + 1));
        if (volume < 0) volume = 0;
    }
    if (v->volume_percent != 100) volume = volume * v->volume_percent / 100;
    return (uint16_t)volume;
}
