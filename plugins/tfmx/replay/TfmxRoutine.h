/* Our TFMX replay routine and the plug-in that places it: where things go in emulated memory
   and what the routine's registers and data-length slot mean. Used by the 68000 routine (C)
   and by the plug-in and tests (C++).

   The routine image (add_replay_routine target tfmx_replay, embedded as tfmx_replay_data /
   tfmx_replay_size) is loaded at TfmxLoadAddress and starts with the entry table of mailbox.h:
     +0, +4  init: D0 = 1-based song slot (slot number + 1; -1 or any value outside 1..32: no
             song, the end is reported at once), A0 = song file, A1 = sample file.
             Writes VoiceModeWord: 0 four voices, 0xFFFF seven voices.
     +8      play: once per 50 Hz tick (four voices) or each time channel 3 has played its
             buffer (seven voices). Writes 0xFFFF to EndFlagWord when the song ends.
   The data-length slot (ReplayDataLengthSlot) holds TfmxDataLength(): the bytes from the song
   file's first byte to the sample file's last, so the routine knows both files' sizes. With 0
   the sample file is taken to reach the top of usable RAM. */
#ifndef TFMX_ROUTINE_H
#define TFMX_ROUTINE_H

#include <stdint.h>

enum TfmxLayout {
    TfmxLoadAddress = 0x10000,
    TfmxDataAddress = 0x1B000, /* the song file */
    TfmxSampleGap = 256,       /* bytes between the song file and the sample file, at least */
    TfmxSongSlots = 32
};

/* Where the sample file goes behind a song file of songLength bytes. */
static inline uint32_t TfmxSampleAddress(uint32_t songLength) {
    return (songLength + (uint32_t)TfmxDataAddress + (uint32_t)TfmxSampleGap) & ~(uint32_t)1;
}

/* The value for the data-length slot: song file, gap and sample file. */
static inline uint32_t TfmxDataLength(uint32_t songLength, uint32_t sampleLength) {
    return TfmxSampleAddress(songLength) + sampleLength - (uint32_t)TfmxDataAddress;
}

#endif
