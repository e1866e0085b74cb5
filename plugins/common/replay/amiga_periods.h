/* The note periods shared by the replay routines of the Future Composer / Hippel family: a
   note number 0-127 gives its Paula period. */
#ifndef AMIGA_PERIODS_H
#define AMIGA_PERIODS_H

#include <stdint.h>

enum { AmigaPeriodCount = 128 };

extern const uint16_t amiga_periods[AmigaPeriodCount];

#endif
