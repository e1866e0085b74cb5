/* The ICE! packer: an LZ77 coder writing the bit stream the ICE! depacker reads, from the end
   of the data backwards. Freestanding C: it runs as the plug-in's 68000 routine ICEPACK in the
   machine's second memory, and is built for the host as well, for its tests.

   The stream, as the depacker consumes it (bytes taken from the end of the block downwards,
   output written from the end of the data downwards):
     - a literal run (0: none; 10: one byte; 11 and a run-length code: 2-33037 bytes), its
       bytes taken whole from the stream;
     - the end, when the whole output is written (then one picture-mode bit, 0);
     - a copy of 2-1033 bytes from a distance of 1 (the byte above repeated) or from
       count + offset bytes above, offset up to 574 for two bytes and 4382 for more. */
#ifndef ICEPACK_H
#define ICEPACK_H

/* Where the 68000 routine keeps its stack and work memory in the second machine: between its
   code (loaded at 0x2000) and the destination at 0x40000. */
#define ICEPACK_LOAD_ADDRESS 0x2000
#define ICEPACK_STACK_TOP 0x1C000
#define ICEPACK_WORK_ADDRESS 0x1C000
#define ICEPACK_CAPACITY 0x40000 /* bytes from the destination to the source at 0x80000 */

#ifndef __ASSEMBLER__
#include <stdint.h>

enum {
    IcePackHeaderSize = 12,
    IcePackMaxCopy = 1033,
    IcePackMaxLiterals = 33037,
    IcePackHashEntries = 65536, /* one chain per pair of bytes */
    IcePackWindow = 8192        /* chain links kept; more than the farthest copy source */
};

/* The work memory ice_pack needs, in 16-bit words. */
#define ICEPACK_WORK_WORDS (IcePackHashEntries + IcePackWindow)

/* Packs length bytes at source into a complete ICE! block at destination, which holds
   capacity bytes. The block's length, or 0 when it does not fit (or the data has a stretch of
   more than 33037 bytes in which no copy can be found). */
#ifdef __cplusplus
extern "C"
#endif
    uint32_t
    ice_pack(const uint8_t* source, uint32_t length, uint8_t* destination, uint32_t capacity, uint16_t* work);

#endif
#endif
