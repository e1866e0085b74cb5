/* The init and the Timer A call. Each call steps the song four times and mixes the next DMA
   frame, 12517 Hz stereo. Frames are 250 or 251 sample pairs, chosen so that frame ends, and so
   Timer A calls, come at 50 Hz on average without drift. */
#include "tsd_replay.h"

enum {
    DmaRate = 12517,
    CallRate = 50,
    ShortFrame = DmaRate / CallRate, /* sample pairs */
    FrameExcess = DmaRate % CallRate,
    MostFrameBytes = 2 * (ShortFrame + 1)
};

/* STE DMA sound and MFP registers. */
#define DMA_BYTE(offset) (*(volatile uint8_t*)(0xFF8900ul + (offset)))
#define MFP_BYTE(offset) (*(volatile uint8_t*)(0xFFFA00ul + (offset)))
#define TIMER_A_VECTOR (*(volatile uint32_t*)0x134ul)
enum {
    DmaControl = 0x01,
    DmaStart = 0x03, /* high, middle, low bytes two apart */
    DmaEnd = 0x0F,
    DmaMode = 0x21,
    DmaPlayLooping = 0x03,
    DmaStereo12517 = 0x01,
    MfpIera = 0x07,
    MfpImra = 0x13,
    MfpTacr = 0x19,
    MfpTadr = 0x1F,
    TimerABit = 0x20,
    TimerAEventCount = 0x08
};

void tsd_timer_a(void);

static int8_t frames[2][MostFrameBytes] __attribute__((aligned(2)));
static uint8_t next_frame, frame_excess;

static void set_address(uint32_t offset, uint32_t address) {
    DMA_BYTE(offset) = (uint8_t)(address >> 16);
    DMA_BYTE(offset + 2) = (uint8_t)(address >> 8);
    DMA_BYTE(offset + 4) = (uint8_t)address;
}

/* Steps the song through one call and mixes the frame after the one the DMA has taken. */
static void build_frame(void) {
    int8_t* frame = frames[next_frame];
    uint16_t length = ShortFrame, done = 0;
    int tick;
    frame_excess += FrameExcess;
    if (frame_excess >= CallRate) {
        frame_excess -= CallRate;
        ++length;
    }
    for (tick = 0; tick < TsdTicksPerCall; ++tick) {
        const uint16_t until = (uint16_t)(length * (tick + 1) / TsdTicksPerCall);
        song_tick();
        synth_render(frame + 2 * done, (uint16_t)(until - done));
        done = until;
    }
    set_address(DmaStart, (uint32_t)(uintptr_t)frame);
    set_address(DmaEnd, (uint32_t)(uintptr_t)frame + 2u * length);
    next_frame ^= 1;
    if (song_ended) MAILBOX(EndFlagWord) = 1;
}

void replay_init(uint32_t d0, uint32_t d1, uint32_t a0, uint32_t a1, int which) {
    (void)d0, (void)d1, (void)a1, (void)which;
    MAILBOX(EndFlagWord) = 0;
    DMA_BYTE(DmaControl) = 0;
    MFP_BYTE(MfpTacr) = 0;
    song_start(a0);
    synth_start();
    next_frame = 0;
    frame_excess = 0;
    build_frame();
    TIMER_A_VECTOR = (uint32_t)(uintptr_t)tsd_timer_a;
    DMA_BYTE(DmaMode) = DmaStereo12517;
    MFP_BYTE(MfpTadr) = 1; /* a call at every frame end */
    MFP_BYTE(MfpTacr) = TimerAEventCount;
    MFP_BYTE(MfpIera) |= TimerABit;
    MFP_BYTE(MfpImra) |= TimerABit;
    DMA_BYTE(DmaControl) = DmaPlayLooping;
}

void replay_play(void) {
    build_frame();
}
