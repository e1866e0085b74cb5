/* Reads of a tune file that never leave it: big-endian words and longs; a byte past the end
   reads as the value the caller gives, a word or long as 0. */
#ifndef TUNE_BYTES_H
#define TUNE_BYTES_H

#include <stdint.h>

struct tune_bytes {
    const uint8_t* data;
    uint32_t length;
};

static inline uint8_t tune_byte(const struct tune_bytes* t, uint32_t offset, uint8_t outside) {
    return offset < t->length ? t->data[offset] : outside;
}
static inline uint16_t tune_word(const struct tune_bytes* t, uint32_t offset) {
    return (uint16_t)(tune_byte(t, offset, 0) << 8 | tune_byte(t, offset + 1, 0));
}
static inline uint32_t tune_long(const struct tune_bytes* t, uint32_t offset) {
    return (uint32_t)tune_word(t, offset) << 16 | tune_word(t, offset + 2);
}

#endif
