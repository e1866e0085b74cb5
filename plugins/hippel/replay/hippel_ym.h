/* A YM2149 played through Paula: the three tone channels with the shared noise and envelope
   generators become looped Paula samples on channels 0-2; channel 3 plays digital samples. */
#ifndef HIPPEL_YM_H
#define HIPPEL_YM_H

#include <stdint.h>

enum {
    YmChannels = 3,
    YmToneOff = 0x01,  /* mixer bit of channel 0; channel c uses bit c */
    YmNoiseOff = 0x08, /* channel c uses bit c + 3 */
    YmEnvelopeMode = 0x10,
    YmLevelMask = 0x0F
};

/* The chip's registers as the replay sets them each tick. */
struct ym_chip {
    uint16_t tone[YmChannels]; /* 12-bit periods */
    uint8_t level[YmChannels]; /* volume registers: level 0-15, YmEnvelopeMode */
    uint8_t mixer;
    uint8_t noise;     /* 5-bit period */
    uint16_t envelope; /* envelope period */
};

/* The Paula period at which a loop of one cycle of `samples` samples plays the YM frequency
   of period (clock ticks of 8 YM cycles each); 0 for period 0 (inaudible). */
uint16_t ym_paula_period(uint32_t ym_period, uint32_t samples);

/* Builds the waveforms and silences all four channels. */
void ym_paula_reset(void);
/* Sends the chip's state to Paula channels 0-2. */
void ym_paula_update(const struct ym_chip* chip);
/* Plays words of signed 8-bit data once on channel 3 at the given period and volume. */
void ym_paula_sample(const uint8_t* data, uint16_t words, uint16_t period, uint16_t volume);

#endif
