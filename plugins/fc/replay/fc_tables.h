/* Tables of the Future Composer replay: the waveforms built into the
   1.3 replay (SMOD tunes carry none of their own). */
#ifndef FC_TABLES_H
#define FC_TABLES_H

#include <stdint.h>

enum { FcBuiltinWaveCount = 47 };

/* Wave 10 + i: fc_builtin_waves + 16 * fc_builtin_wave_offsets[i] bytes, length in words. */
extern const uint8_t fc_builtin_wave_offsets[FcBuiltinWaveCount];
extern const uint8_t fc_builtin_wave_words[FcBuiltinWaveCount];
extern const int8_t fc_builtin_waves[];

#endif
