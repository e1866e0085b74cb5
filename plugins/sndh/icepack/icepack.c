/* The ICE! packer (icepack.h). The data is coded from its end towards its start, the order in
   which the depacker rebuilds it: position k is the byte k places below the end, and a copy
   takes its bytes from positions already coded (higher addresses). Every byte pair starts a
   hash chain; the search walks a bounded part of it and takes the longest copy the stream can
   express, looking one position ahead before it settles for a copy. */
#include "icepack.h"

#define PAIR_REACH 576u  /* farthest source of a two-byte copy */
#define FAR_OFFSET 4382u /* largest offset of a longer copy */
#define MAX_DISTANCE (IcePackMaxCopy + FAR_OFFSET)
#define CHAIN_DEPTH 32
#define GOOD_ENOUGH 128u /* a copy this long ends the search */

typedef struct {
    uint8_t* out;   /* the stream so far lies from here to the end of the destination */
    uint8_t* limit; /* the stream may not reach below this */
    uint8_t* bits;  /* the byte taking bits, first bit highest */
    uint8_t mask;   /* where the next bit goes */
    uint8_t full;   /* the mask at which the byte is full */
    uint8_t failed;
} Stream;

/* The depacker fetches a byte for bits only when it needs the first bit of it, so a new bit
   byte takes the next place in the stream at the moment its first bit is written. The first
   byte holds seven bits and the marker bit; the depacker supplies the marker of the others. */
static void put_bit(Stream* s, uint32_t bit) {
    if (s->mask == s->full) {
        if (s->out == s->limit) {
            s->failed = 1;
            return;
        }
        s->bits = --s->out;
        *s->bits = 0;
        s->mask = 0x80;
        s->full = 0;
    }
    if (bit) *s->bits |= s->mask;
    s->mask >>= 1;
}

static void put_bits(Stream* s, uint32_t value, int count) {
    while (count-- > 0) put_bit(s, (value >> count) & 1);
}

/* A literal run of run bytes from position first on (the bytes below end - first). */
static void put_literals(Stream* s, const uint8_t* end, uint32_t first, uint32_t run) {
    const uint8_t* top;
    if (run == 0) {
        put_bit(s, 0);
        return;
    }
    if (run == 1) {
        put_bits(s, 2, 2);
    } else {
        put_bits(s, 3, 2);
        if (run <= 4) {
            put_bits(s, run - 2, 2);
        } else if (run <= 7) {
            put_bits(s, 3, 2);
            put_bits(s, run - 5, 2);
        } else if (run <= 14) {
            put_bits(s, 15, 4);
            put_bits(s, run - 8, 3);
        } else if (run <= 269) {
            put_bits(s, 15, 4);
            put_bits(s, 7, 3);
            put_bits(s, run - 15, 8);
        } else {
            put_bits(s, 15, 4);
            put_bits(s, 7, 3);
            put_bits(s, 255, 8);
            put_bits(s, run - 270, 15);
        }
    }
    if ((uint32_t)(s->out - s->limit) < run) {
        s->failed = 1;
        return;
    }
    top = end - first;
    while (run-- > 0) *--s->out = *--top;
}

/* A copy of count bytes from distance places back (1: the byte just coded, repeated). */
static void put_copy(Stream* s, uint32_t count, uint32_t distance) {
    const uint32_t extra = count - 2;
    const int32_t offset = distance == 1 ? -1 : (int32_t)(distance - count);
    if (extra == 0) {
        put_bit(s, 0);
    } else if (extra == 1) {
        put_bits(s, 2, 2);
    } else if (extra <= 3) {
        put_bits(s, 6, 3);
        put_bit(s, extra - 2);
    } else if (extra <= 7) {
        put_bits(s, 14, 4);
        put_bits(s, extra - 4, 2);
    } else {
        put_bits(s, 15, 4);
        put_bits(s, extra - 8, 10);
    }
    if (extra == 0) {
        if (offset <= 62) {
            put_bit(s, 0);
            put_bits(s, (uint32_t)(offset + 1), 6);
        } else {
            put_bit(s, 1);
            put_bits(s, (uint32_t)(offset - 63), 9);
        }
    } else if (offset <= 30) {
        put_bits(s, 2, 2);
        put_bits(s, (uint32_t)(offset + 1), 5);
    } else if (offset <= 286) {
        put_bit(s, 0);
        put_bits(s, (uint32_t)(offset - 31), 8);
    } else {
        put_bits(s, 3, 2);
        put_bits(s, (uint32_t)(offset - 287), 12);
    }
}

typedef struct {
    const uint8_t* end; /* the byte after the data; position k is end[-1 - k] */
    uint32_t length;
    uint16_t* head;  /* per byte pair, the last position that started it (low 16 bits) */
    uint16_t* chain; /* per position (modulo the window), the one before with the same pair */
} Matcher;

typedef struct {
    uint32_t count; /* 0: no copy */
    uint32_t distance;
} Copy;

static uint32_t pair_at(const uint8_t* p) {
    return (uint32_t)p[0] << 8 | p[-1];
}

static void insert(Matcher* m, uint32_t k) {
    if (k + 1 >= m->length) return;
    {
        const uint32_t pair = pair_at(m->end - 1 - k);
        m->chain[k & (IcePackWindow - 1)] = m->head[pair];
        m->head[pair] = (uint16_t)k;
    }
}

/* The longest copy the stream can express at position k. Chain entries are only hints (they
   hold positions modulo 65536): each is checked against the data, and the walk stops once the
   distances no longer grow. */
static Copy find_copy(const Matcher* m, uint32_t k) {
    Copy best = {0, 0};
    const uint8_t* p;
    uint32_t longest = m->length - k;
    uint32_t bestCount = 1;
    uint32_t previous = 0;
    uint32_t candidate;
    int depth = CHAIN_DEPTH;
    if (longest < 2) return best;
    p = m->end - 1 - k;
    if (longest > IcePackMaxCopy) longest = IcePackMaxCopy;
    candidate = m->head[pair_at(p)];
    while (depth-- > 0) {
        const uint32_t distance = (uint16_t)(k - candidate);
        uint32_t limit = longest;
        if (distance <= previous || distance > k || distance > MAX_DISTANCE) break;
        previous = distance;
        /* Only the byte above repeats for an overlapping copy. */
        if (distance >= 2 && limit > distance) limit = distance;
        if (limit > bestCount) {
            const uint8_t* const q = p + distance;
            if (q[-(int32_t)bestCount] == p[-(int32_t)bestCount] && q[0] == p[0]) {
                uint32_t count = 1;
                while (count < limit && q[-(int32_t)count] == p[-(int32_t)count]) ++count;
                if (count >= 3 && distance != 1 && distance > count + FAR_OFFSET) count = 2;
                if (count == 2 && distance > PAIR_REACH) count = 0;
                if (count > bestCount) {
                    bestCount = count;
                    best.count = count;
                    best.distance = distance;
                    if (count >= GOOD_ENOUGH || count == longest) break;
                }
            }
        }
        candidate = m->chain[candidate & (IcePackWindow - 1)];
    }
    return best;
}

uint32_t ice_pack(const uint8_t* source, uint32_t length, uint8_t* destination, uint32_t capacity,
                  uint16_t* work) {
    Matcher m;
    Stream s;
    Copy copy;
    uint32_t k = 0;
    uint32_t run = 0; /* literals waiting in front of the next copy */
    uint32_t i;
    uint32_t streamLength;

    if (capacity < IcePackHeaderSize + 2) return 0;
    m.end = length > 0 ? source + length : source; /* no arithmetic on an empty buffer */
    m.length = length;
    m.head = work;
    m.chain = work + IcePackHashEntries;
    for (i = 0; i < ICEPACK_WORK_WORDS; ++i) work[i] = 0;

    s.limit = destination + IcePackHeaderSize;
    s.out = destination + capacity;
    s.bits = --s.out;
    *s.bits = 1; /* the marker below the first seven bits */
    s.mask = 0x80;
    s.full = 1;
    s.failed = 0;

    copy = find_copy(&m, 0);
    while (k < length && !s.failed) {
        if (copy.count >= 2) {
            insert(&m, k);
            if (copy.count < GOOD_ENOUGH && run < IcePackMaxLiterals) {
                const Copy next = find_copy(&m, k + 1);
                if (next.count > copy.count) {
                    ++run;
                    ++k;
                    copy = next;
                    continue;
                }
            }
            put_literals(&s, m.end, k - run, run);
            put_copy(&s, copy.count, copy.distance);
            run = 0;
            for (i = 1; i < copy.count; ++i) insert(&m, k + i);
            k += copy.count;
        } else {
            if (run == IcePackMaxLiterals) return 0;
            insert(&m, k);
            ++run;
            ++k;
        }
        if (k < length) copy = find_copy(&m, k);
    }
    put_literals(&s, m.end, k - run, run);
    put_bit(&s, 0); /* no picture mode */
    if (s.failed) return 0;

    streamLength = (uint32_t)(destination + capacity - s.out);
    for (i = 0; i < streamLength; ++i) destination[IcePackHeaderSize + i] = s.out[i];
    destination[0] = 'I';
    destination[1] = 'C';
    destination[2] = 'E';
    destination[3] = '!';
    for (i = 0; i < 4; ++i) {
        destination[4 + i] = (uint8_t)((streamLength + IcePackHeaderSize) >> (24 - 8 * i));
        destination[8 + i] = (uint8_t)(length >> (24 - 8 * i));
    }
    return streamLength + IcePackHeaderSize;
}
