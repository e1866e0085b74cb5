/* Recognition of David Whittaker tunes by their code; see dw_layout.h. */
#include "dw_layout.h"

#define NONE 0xFFFFFFFFu

/* 68000 instruction words the layouts are told by. */
enum {
    OP_MOVEM_SAVE = 0x48E7,  /* MOVEM.L regs,-(SP) */
    OP_BSR_W = 0x6100,       /* BSR.W d */
    OP_BRA_W = 0x6000,       /* BRA.W d */
    OP_RTS = 0x4E75,         /* RTS */
    OP_LEA_PC_A3 = 0x47FA,   /* LEA d(PC),A3: the routine's base */
    OP_LEA_PC_A0 = 0x41FA,   /* LEA d(PC),A0 */
    OP_LEA_A3_A0 = 0x41EB,   /* LEA d(A3),A0 */
    OP_MULU_D0 = 0xC0FC,     /* MULU.W #n,D0: song entry size */
    OP_PUSH_A3 = 0x2F0B,     /* MOVE.L A3,-(SP) */
    OP_MOVE_B_INDEX = 0x1230 /* MOVE.B (A0,D0.W),D1: entries start with speed and delay bytes */
};
#define STUB_SAVE 0x48E7F1FEu   /* MOVEM.L D0-D3/D7/A0-A6,-(SP) of an entry stub */
#define FILTER_OFF 0x08F90001u  /* BSET #1,$BFE001 ... */
#define FILTER_PORT 0x00BFE001u /* ... its address */
#define TWO_NOPS 0x4E714E71u    /* a patched-out start: not a tune */
#define AUD2_VOLUME 0x00DFF0C8u /* the address of channel 2's volume register */
#define ADDA_30_A1 0xD2FC0030u  /* ADDA.W #$30,A1 */
enum {
    OP_MOVE_L_A0_ABS = 0x23C8, /* MOVE.L A0,(xxx).L */
    LEVEL4_VECTOR = 0x0070     /* the audio interrupts' autovector */
};

/* How far the searches look, in bytes. */
enum { BASE_WINDOW = 20, BSR_WINDOW = 256, SCAN_WINDOW = 0x4000 };

struct file {
    const uint8_t* bytes;
    uint32_t length;
};

static uint32_t word_at(const struct file* f, uint32_t offset) {
    if (offset >= f->length || f->length - offset < 2) return 0;
    return (uint32_t)f->bytes[offset] << 8 | f->bytes[offset + 1];
}

static uint32_t long_at(const struct file* f, uint32_t offset) {
    if (offset >= f->length) return 0;
    return word_at(f, offset) << 16 | word_at(f, offset + 2);
}

/* An even offset inside the file, base + displacement; NONE otherwise. */
static uint32_t displaced(const struct file* f, uint32_t base, uint32_t displacement) {
    const int32_t d = (int16_t)displacement;
    uint32_t target;
    if (base >= f->length) return NONE;
    if (d < 0 && (uint32_t)-d > base) return NONE;
    target = base + (uint32_t)d;
    if (target >= f->length || (target & 1) != 0) return NONE;
    return target;
}

/* Where a PC-relative displacement stored at offset points. */
static uint32_t relative_target(const struct file* f, uint32_t offset) {
    return displaced(f, offset, word_at(f, offset));
}

/* The first even offset in [from, from + window) that holds word, or NONE. */
static uint32_t find_word(const struct file* f, uint32_t from, uint32_t window, uint32_t word) {
    uint32_t end, offset;
    if (from >= f->length) return NONE;
    end = f->length - from > window ? from + window : f->length;
    for (offset = (from + 1) & ~1u; offset < end; offset += 2)
        if (word_at(f, offset) == word) return offset;
    return NONE;
}

/* The check every layout passes: from start, the first BSR (and for the stub layout the BSR of
   the stub it reaches) leads to code that touches the sound registers or pushes its base
   before it returns. */
static int plausible(const struct file* f, uint32_t start, int through_stub) {
    const uint32_t bsr = find_word(f, start, BSR_WINDOW, OP_BSR_W);
    uint32_t target, offset, end;
    if (bsr == NONE) return 0;
    target = relative_target(f, bsr + 2);
    if (target == NONE) return 0;
    if (through_stub) {
        if (word_at(f, target + 4) != OP_BSR_W) return 0;
        target = relative_target(f, target + 6);
        if (target == NONE) return 0;
    }
    end = f->length - target > BSR_WINDOW ? target + BSR_WINDOW : f->length;
    for (offset = target; offset < end; offset += 2) {
        const uint32_t word = word_at(f, offset);
        if (word == OP_RTS) return 0;
        if (word == OP_PUSH_A3 || long_at(f, offset) == AUD2_VOLUME) return 1;
    }
    return 0;
}

struct song_table {
    uint32_t table;  /* NONE when no table was found */
    uint32_t entry;  /* bytes per song */
    uint32_t after;  /* just behind the instruction that loads the table; NONE when none */
    int speed_bytes; /* entries start with two bytes (speed, delay) rather than a word */
};

/* Finds the song table from the init routine's code: MULU.W #n,D0 then LEA table,A0, or the
   LEA alone (entries of 10 bytes). */
static struct song_table find_song_table(const struct file* f, uint32_t from, uint32_t base) {
    struct song_table s = {NONE, 10, NONE, 0};
    uint32_t offset, end, lea = NONE;
    if (from >= f->length) return s;
    end = f->length - from > SCAN_WINDOW ? from + SCAN_WINDOW : f->length;
    for (offset = from; offset < end; offset += 2) {
        const uint32_t word = word_at(f, offset);
        if (word == OP_MULU_D0) {
            s.entry = word_at(f, offset + 2);
            lea = offset + 4;
            break;
        }
        if (word == OP_LEA_PC_A0) {
            lea = offset;
            break;
        }
    }
    if (lea == NONE) return s;
    if (word_at(f, lea) == OP_LEA_PC_A0)
        s.table = relative_target(f, lea + 2);
    else if (word_at(f, lea) == OP_LEA_A3_A0)
        s.table = displaced(f, base, word_at(f, lea + 2));
    s.after = lea + 4;
    s.speed_bytes = word_at(f, s.after) == OP_MOVE_B_INDEX && word_at(f, s.after + 2) == 0;
    return s;
}

/* Songs in the table: entry after entry until one would reach the lowest track list that an
   earlier entry points at (the lists follow the table), or a speed word is out of range. */
static uint32_t count_songs(const struct file* f, const struct song_table* s, uint32_t base) {
    const int wide = s->entry > 10; /* 32-bit track-list offsets */
    uint32_t lists, lowest = f->length, count = 0, entry, i;
    if (s->table == NONE || s->entry < 4 || s->entry > 64) return 1;
    lists = (s->entry - 2) / (wide ? 4 : 2);
    for (entry = s->table; count < DW_MAX_SUBTUNES; entry += s->entry) {
        if (entry >= f->length || f->length - entry < s->entry || entry + s->entry > lowest) break;
        if (!s->speed_bytes && word_at(f, entry) > 255) break;
        for (i = 0; i < lists; ++i) {
            const uint32_t value = wide ? long_at(f, entry + 2 + 4 * i) : word_at(f, entry + 2 + 2 * i);
            const uint32_t list = base + value;
            if (value != 0 && list >= base && list > entry && list < lowest) lowest = list;
        }
        ++count;
    }
    return count > 0 ? count : 1;
}

/* The rest of the init up to its RTS, word by word: the channel-structure stride of $30, and
   its own level-4 handler, written to the vector by LEA handler(PC),A0 and MOVE.L A0,$70. */
static void scan_init_rest(const struct file* f, uint32_t from, uint32_t rts, struct dw_tune* tune) {
    uint32_t offset;
    for (offset = from; offset < rts; offset += 2) {
        if (long_at(f, offset) == ADDA_30_A1) tune->variant |= DW_CHANNEL_STRIDE_30;
        if (word_at(f, offset) == LEVEL4_VECTOR && offset >= 8 && word_at(f, offset - 2) == 0 &&
            word_at(f, offset - 4) == OP_MOVE_L_A0_ABS && word_at(f, offset - 8) == OP_LEA_PC_A0) {
            const uint32_t handler = relative_target(f, offset - 6);
            if (handler != NONE && tune->handler == DW_NO_HANDLER) {
                tune->handler = handler;
                tune->variant |= DW_OWN_HANDLER;
            }
        }
    }
}

/* The play routine of a tune without a play stub: past the init's RTS (and, in files that start
   with a stub or the filter write, past the next BRA.W), the next routine that sets its base;
   a MOVEM just ahead of that belongs to it. */
static uint32_t find_play(const struct file* f, uint32_t after, int skip_branch, struct dw_tune* tune) {
    uint32_t offset = find_word(f, after, SCAN_WINDOW, OP_RTS);
    if (offset == NONE) return NONE;
    scan_init_rest(f, after, offset, tune);
    offset += 2;
    if (skip_branch) {
        offset = find_word(f, offset, SCAN_WINDOW, OP_BRA_W);
        if (offset == NONE) return NONE;
        offset += 2;
    }
    offset = find_word(f, offset, SCAN_WINDOW, OP_LEA_PC_A3);
    if (offset == NONE) return NONE;
    return offset >= 4 && word_at(f, offset - 4) == OP_MOVEM_SAVE ? offset - 4 : offset;
}

int dw_recognise(const uint8_t* bytes, uint32_t length, struct dw_tune* tune) {
    const struct file file = {bytes, length};
    const struct file* f = &file;
    const uint32_t first = long_at(f, 0);
    uint32_t analysis = 0, base = 0, lea, offset;
    int layout;
    struct song_table songs;
    tune->layout = DW_NOT_RECOGNISED;
    tune->init = 0;
    tune->play = NONE;
    tune->subtunes = 1;
    tune->variant = 0;
    tune->handler = DW_NO_HANDLER;

    if (first == STUB_SAVE && word_at(f, 4) == OP_BSR_W) {
        uint32_t bsr;
        /* The init stub's BSR leads to the init, which sets its base within a few words. */
        analysis = relative_target(f, 6);
        if (analysis == NONE) return 0;
        lea = find_word(f, analysis, BASE_WINDOW, OP_LEA_PC_A3);
        if (lea == NONE || !plausible(f, lea + 2, 1)) return 0;
        /* The init's first BSR (to a stub) is followed at once by a second, to the routine that
           sets up the samples. */
        bsr = find_word(f, lea + 2, BSR_WINDOW, OP_BSR_W);
        if (bsr == NONE || word_at(f, bsr + 4) != OP_BSR_W) return 0;
        layout = DW_LAYOUT_STUBS;
    } else if (first == FILTER_OFF && long_at(f, 4) == FILTER_PORT) {
        if (!plausible(f, 8, 0)) return 0;
        layout = DW_LAYOUT_FILTER;
    } else if (first == TWO_NOPS) {
        return 0;
    } else {
        uint32_t start = NONE;
        if (word_at(f, 0) == OP_LEA_PC_A3) start = 2;
        for (offset = 2; start == NONE && offset <= 8; offset += 2)
            if (word_at(f, offset) == OP_LEA_PC_A3 && relative_target(f, offset + 2) == 0) start = 0;
        if (start == NONE || !plausible(f, start, 0)) return 0;
        layout = DW_LAYOUT_BASE;
    }

    if (layout != DW_LAYOUT_STUBS) {
        /* The init's analysis starts at its first MOVEM or base LEA. */
        const uint32_t movem = find_word(f, 0, SCAN_WINDOW, OP_MOVEM_SAVE);
        lea = find_word(f, 0, SCAN_WINDOW, OP_LEA_PC_A3);
        analysis = movem < lea ? movem : lea;
        if (analysis == NONE) return 0;
    } else {
        lea = find_word(f, analysis, BASE_WINDOW, OP_LEA_PC_A3);
    }
    if (lea != NONE) {
        const uint32_t target = relative_target(f, lea + 2);
        if (target != NONE) base = target;
    }

    songs = find_song_table(f, analysis, base);
    tune->subtunes = count_songs(f, &songs, base);
    if (layout == DW_LAYOUT_STUBS && long_at(f, 0x0E) == STUB_SAVE)
        tune->play = 0x0E;
    else if (songs.after != NONE)
        tune->play = find_play(f, songs.after, first == STUB_SAVE || first == FILTER_OFF, tune);
    if (tune->play == NONE || tune->play >= length) return 0;
    tune->layout = layout;
    return 1;
}
