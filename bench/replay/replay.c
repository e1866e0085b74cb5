#include "replay.h"

/* The sound chip: register select and data bytes, as an Atari ST replay routine writes them. On
   the host the writes land in a shadow copy. */
#ifdef __mc68000__
#define YM_SELECT (*(volatile uint8_t*)0xFF8800)
#define YM_DATA (*(volatile uint8_t*)0xFF8802)
static void ym(uint8_t reg, uint8_t value) {
    YM_SELECT = reg;
    YM_DATA = value;
}
#else
static uint8_t ym_shadow[16];
static void ym(uint8_t reg, uint8_t value) {
    ym_shadow[reg & 15] = value;
}
#endif

#define SPEED 6
#define ROWS (REPLAY_TICKS_PER_PASS / SPEED)
#define MIX_BYTES 64

struct channel {
    uint16_t period, target;
    int16_t volume;
    uint8_t effect, param, vibrato_pos, note;
};

static const uint16_t periods[12] = {3822, 3608, 3405, 3214, 3034, 2863, 2703, 2551, 2408, 2273, 2145, 2025};
static const int8_t sine[32] = {0,   24,   49,   74,   97,  120, 127, 120, 97, 74, 49, 24, 0,  -24, -49, -74,
                                -97, -120, -127, -120, -97, -74, -49, -24, 0,  24, 49, 74, 97, 120, 127, 120};

static struct channel channels[3];
static uint16_t tick;
static int8_t sample[256];
static int8_t mix_buffer[MIX_BYTES];
static uint16_t sample_position, sample_step;
static uint8_t sample_volume;

/* The song: a note, an effect and a parameter for each row and channel, made up from the row. */
static void load_row(uint16_t row) {
    for (int c = 0; c < 3; ++c) {
        struct channel* ch = &channels[c];
        uint16_t h = (uint16_t)(row * 0x9E37u + c * 0x79B9u);
        h ^= h >> 7;
        ch->note = (uint8_t)(h % 36);
        ch->period = (uint16_t)(periods[ch->note % 12] >> (ch->note / 12));
        ch->target = (uint16_t)(ch->period - 40 + (h & 63));
        ch->volume = (int16_t)(8 + (h >> 12));
        ch->effect = (uint8_t)((row + c) & 3);
        ch->param = (uint8_t)(h >> 4);
        ch->vibrato_pos = 0;
    }
    sample_position = 0;
    sample_step = (uint16_t)(0x100 + (row & 15) * 0x20);
    sample_volume = (uint8_t)(row & 7);
}

static void effects(struct channel* ch) {
    switch (ch->effect) {
    case 0: /* arpeggio */
        ch->period = (uint16_t)(periods[(ch->note + (tick % 3) * (ch->param & 7)) % 12] >> (ch->note / 12));
        break;
    case 1: /* portamento toward the target */
        if (ch->period > ch->target)
            ch->period = (uint16_t)(ch->period - (ch->param & 15));
        else
            ch->period = (uint16_t)(ch->period + (ch->param & 15));
        break;
    case 2: { /* vibrato */
        int depth = ch->param & 15;
        ch->period = (uint16_t)(ch->period + ((sine[ch->vibrato_pos & 31] * depth) >> 7));
        ch->vibrato_pos = (uint8_t)(ch->vibrato_pos + (ch->param >> 4) + 1);
        break;
    }
    default: /* volume slide */
        ch->volume = (int16_t)(ch->volume + ((tick & 1) ? (ch->param >> 4) : -(ch->param & 15)));
        if (ch->volume < 0) ch->volume = 0;
        if (ch->volume > 15) ch->volume = 15;
    }
}

uint32_t replay_tick(void) {
    uint32_t sum = 0;
    if (tick == 0) {
        /* The song starts (again): its sample is made afresh. */
        uint16_t noise = 0xACE1;
        for (int i = 0; i < 256; ++i) {
            noise = (uint16_t)((noise >> 1) ^ (-(noise & 1) & 0xB400u));
            sample[i] = (int8_t)noise;
        }
    }
    if (tick % SPEED == 0)
        load_row(tick / SPEED);
    else
        for (int c = 0; c < 3; ++c) effects(&channels[c]);

    for (int c = 0; c < 3; ++c) {
        const struct channel* ch = &channels[c];
        ym((uint8_t)(c * 2), (uint8_t)ch->period);
        ym((uint8_t)(c * 2 + 1), (uint8_t)((ch->period >> 8) & 15));
        ym((uint8_t)(8 + c), (uint8_t)ch->volume);
        sum = sum * 31 + ch->period + ((uint32_t)ch->volume << 16);
    }
    ym(7, 0x38);

    /* A digitised voice mixed in software, as sample replays do between the chip writes. */
    for (int i = 0; i < MIX_BYTES; ++i) {
        int v = sample[(sample_position >> 8) & 255] * sample_volume;
        mix_buffer[i] = (int8_t)(v >> 3);
        sample_position = (uint16_t)(sample_position + sample_step);
        sum += (uint8_t)mix_buffer[i];
    }

    if (++tick == REPLAY_TICKS_PER_PASS) tick = 0;
    return sum;
}
