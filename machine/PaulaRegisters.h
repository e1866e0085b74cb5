// The Amiga custom-chip registers the machine serves: the four audio channels, DMACON and
// ADKCON, as offsets from the custom-chip base and helpers that decode an address.
#pragma once

#include <cstdint>

namespace paula {

constexpr uint32_t CustomBase = 0xDFF000;
constexpr uint32_t CustomLast = 0xDFF0DF; // the last byte the machine maps

// Offsets from CustomBase.
constexpr uint32_t Vhposr = 0x006;     // beam position; its high byte is the vertical position
constexpr uint32_t Intenar = 0x01C;    // interrupt enable bits (read)
constexpr uint32_t Intreqr = 0x01E;    // interrupt request bits (read)
constexpr uint32_t Dmacon = 0x096;     // DMA control (write)
constexpr uint32_t Intena = 0x09A;     // interrupt enable bits (write)
constexpr uint32_t Intreq = 0x09C;     // interrupt request bits (write)
constexpr uint32_t Adkcon = 0x09E;     // audio and disk control (write)
constexpr uint32_t AudioFirst = 0x0A0; // channel 0's first register
constexpr uint32_t AudioLast = 0x0DF;  // channel 3's last byte
constexpr uint32_t ChannelStride = 0x10;
constexpr unsigned ChannelCount = 4;

// Offsets inside one channel's block.
constexpr uint32_t AudLch = 0x0; // location, high 3 bits
constexpr uint32_t AudLcl = 0x2; // location, low 16 bits
constexpr uint32_t AudLen = 0x4; // length in words
constexpr uint32_t AudPer = 0x6; // period in colour clocks
constexpr uint32_t AudVol = 0x8; // volume 0-64 (a byte write lands on 0x9)
constexpr uint32_t AudDat = 0xA; // sample data (not served)

// DMACON and ADKCON bits.
constexpr uint16_t SetClear = 0x8000;     // 1: set the other bits given, 0: clear them
constexpr uint16_t AudioDmaMask = 0x000F; // one enable bit per channel
constexpr uint16_t DmaconWritable = 0x7FFF;
constexpr uint16_t AdkconAudioMask = 0x00FF; // the modulation bits

// INTENA and INTREQ: bit 15 sets or clears as in DMACON. A channel's DMA raises its request bit
// whenever it starts a block (when it is switched on, and at every reload from the latches);
// enabled audio requests interrupt the processor at level 4, through the vector at $70.
constexpr uint16_t InterruptMaster = 0x4000; // INTENA: no interrupt at all while it is clear
constexpr uint16_t InterruptBits = 0x7FFF;
constexpr uint16_t AudioInterruptMask = 0x0780; // AUD0-AUD3
constexpr unsigned AudioInterruptShift = 7;
constexpr int AudioInterruptLevel = 4;
constexpr uint16_t AudioInterruptBit(unsigned channel) {
    return uint16_t(1u << (AudioInterruptShift + channel));
}
// The audio requests that interrupt the processor: requested, enabled and the master bit set.
constexpr uint16_t PendingAudioInterrupts(uint16_t intena, uint16_t intreq) {
    return (intena & InterruptMaster) ? uint16_t(intena & intreq & AudioInterruptMask) : 0;
}

// The clock the periods count, as the mixers use it: the PAL machine's colour clock. The tunes
// were written on PAL machines, whose frame rate (50 Hz) is also the rate the routines are called at.
constexpr uint32_t PeriodClock = 3546895;
// A 68000 address's offset from the custom-chip base.
constexpr uint32_t OffsetOf(uint32_t address) {
    return address & 0x1FF;
}
constexpr bool IsAudio(uint32_t offset) {
    return offset >= AudioFirst && offset <= AudioLast;
}
constexpr unsigned ChannelOf(uint32_t offset) {
    return (offset - AudioFirst) / ChannelStride;
}
constexpr uint32_t RegisterOf(uint32_t offset) {
    return (offset - AudioFirst) % ChannelStride;
}
// The 68000 address of a channel's register.
constexpr uint32_t ChannelRegister(unsigned channel, uint32_t reg) {
    return CustomBase + AudioFirst + channel * ChannelStride + reg;
}

} // namespace paula
