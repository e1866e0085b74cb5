/* The ST replay's YM tone periods, by note (notes 96-127 have period 0). */
#ifndef HIPPEL_ST_TABLES_H
#define HIPPEL_ST_TABLES_H

#include <stdint.h>

enum { StNotes = 128, StTunedNotes = 96 };

extern const uint16_t st_periods[StTunedNotes];

#endif
