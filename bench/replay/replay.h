/* A replay routine as a plug-in drives it: one call per tick of the tune. Built twice, like the
   workloads: for the 68000 (the benchmark image) and for the host (the expected results). */
#ifndef REPLAY_H
#define REPLAY_H
#include <stdint.h>

/* Ticks before the song starts over with all of its state reloaded: the calls of one pass
   execute the same instructions as those of every other pass. */
#define REPLAY_TICKS_PER_PASS 384

/* One tick: channel effects, the sound chip's registers and a block of mixed samples. Returns a
   checksum of everything it wrote. */
uint32_t replay_tick(void);
#endif
