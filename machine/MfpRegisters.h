// The MC68901 MFP registers the machine serves, as indices into EmuMachine::MfpRegisters, with
// the bits, vectors and timer arithmetic that the machine and the renderers share.
//
// The chip's registers sit at the odd addresses 0xFFFA01-0xFFFA2F: the register at odd address
// A is byte A - 0xFFFA00 of the block, and an even address A is byte A - 0xFFFA02.
#pragma once

#include <array>
#include "platform/win/SharedField.h"

#include <cstdint>

namespace mfp {

constexpr uint32_t Base = 0xFFFA00;
constexpr uint32_t First = 0xFFFA01; // the first register
constexpr uint32_t Last = 0xFFFA30;  // the last byte served
constexpr uint32_t MapLast = 0xFFFA31;
constexpr unsigned BlockSize = 48;

// Indices into the register block.
constexpr unsigned Gpip = 0x01;  // general-purpose input/output
constexpr unsigned Iera = 0x07;  // interrupt enable A
constexpr unsigned Ierb = 0x09;  // interrupt enable B
constexpr unsigned Imra = 0x13;  // interrupt mask A
constexpr unsigned Imrb = 0x15;  // interrupt mask B
constexpr unsigned Tacr = 0x19;  // Timer A control
constexpr unsigned Tbcr = 0x1B;  // Timer B control
constexpr unsigned Tcdcr = 0x1D; // Timer C (upper half) and Timer D (lower half) control
constexpr unsigned Tadr = 0x1F;  // timer data registers
constexpr unsigned Tbdr = 0x21;
constexpr unsigned Tcdr = 0x23;
constexpr unsigned Tddr = 0x25;

// The sources' bits in the enable and mask registers: A for Iera/Imra, B for Ierb/Imrb.
constexpr uint8_t TimerABit = 0x20; // A
constexpr uint8_t TimerBBit = 0x01; // A
constexpr uint8_t Input7Bit = 0x80; // A: the DMA sound's frame-end line
constexpr uint8_t TimerCBit = 0x20; // B
constexpr uint8_t TimerDBit = 0x10; // B

// Control register fields. Timers A and B: mode 0 stops, 1-7 count down with that prescaler,
// 8 and up count events or measure pulses. Timers C and D share one register.
constexpr uint8_t ModeMask = 0x0F;
constexpr uint8_t TacrEventMode = 0x08; // event-count and pulse modes: no frequency
constexpr uint8_t PrescalerMask = 0x07;
constexpr uint8_t TimerCControl(uint8_t tcdcr) {
    return (tcdcr >> 4) & PrescalerMask;
}
constexpr uint8_t TimerDControl(uint8_t tcdcr) {
    return tcdcr & PrescalerMask;
}

// The exception vectors the MFP raises (vector base 0x40, times 4).
constexpr uint32_t TimerDVector = 0x110;
constexpr uint32_t TimerCVector = 0x114;
constexpr uint32_t AciaVector = 0x118;
constexpr uint32_t TimerBVector = 0x120;
constexpr uint32_t TimerAVector = 0x134;
constexpr uint32_t Input7Vector = 0x13C;

constexpr uint8_t GpipAtStart = 0x80; // the monochrome-monitor line high

// The block index of a 68000 address, or -1 outside the registers.
constexpr int IndexOf(uint32_t address) {
    if (address < First || address > Last) return -1;
    return int(address & 1 ? address - Base : address - Base - 2);
}

// Timer C at 200 Hz (prescaler 64, count 192) as the only source of IERB and IMRB, Timer D
// stopped: the operating system's tick, which the sound-command player also runs on.
inline void StartSystemTimerC(uint8_t* registers) {
    StoreShared(registers[Ierb], TimerCBit);
    StoreShared(registers[Imrb], TimerCBit);
    StoreShared(registers[Tcdcr], 0x50);
    StoreShared(registers[Tcdr], 0xC0);
}

// The timers' input clock and prescalers by control value 1-7 (0 stops the timer).
constexpr double Clock = 2457600.0;
constexpr std::array<double, 8> Prescaler = {0, 4, 10, 16, 50, 64, 100, 200};

// The frequency of a timer in delay mode; a data register of 0 counts 256.
constexpr double DelayFrequency(uint8_t control, uint8_t data) {
    return Clock / Prescaler[control & PrescalerMask] / (data == 0 ? 256.0 : double(data));
}

} // namespace mfp
