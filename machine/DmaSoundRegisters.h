// The STE DMA sound and microwire registers the machine serves, as offsets from the DMA sound
// base (byte k of EmuMachine::DmaRegisters is the register byte at Base + k), with the decoding
// of the frame addresses that the machine and the renderers share.
#pragma once

#include <array>
#include <cstdint>

namespace dma {

constexpr uint32_t Base = 0xFF8900;
constexpr uint32_t Last = 0xFF8921; // the last DMA sound byte served
constexpr unsigned RegisterBytes = 36;

// A 68000 address's offset from Base.
constexpr uint32_t OffsetOf(uint32_t address) {
    return address & 0x3F;
}

// Offsets from Base. The 24-bit addresses are three bytes two apart, high byte first.
constexpr uint32_t Control = 0x01;
constexpr uint32_t FrameStartHigh = 0x03;
constexpr uint32_t FrameStartMiddle = 0x05;
constexpr uint32_t FrameStartLow = 0x07;
constexpr uint32_t CounterHigh = 0x09; // where the frame being played has got to (read only)
constexpr uint32_t CounterMiddle = 0x0B;
constexpr uint32_t CounterLow = 0x0D;
constexpr uint32_t FrameEndHigh = 0x0F;
constexpr uint32_t FrameEndMiddle = 0x11;
constexpr uint32_t FrameEndLow = 0x13;
constexpr uint32_t Mode = 0x21;

// Control bits.
constexpr uint8_t Play = 0x01;
constexpr uint8_t Loop = 0x02; // at the frame's end: start it again, else stop

// Mode bits.
constexpr uint8_t Mono = 0x80;
constexpr uint8_t RateMask = 0x03;
// The sample rates by the mode's rate bits, in samples per second.
constexpr std::array<uint32_t, 4> SampleRate = {6258, 12517, 25033, 50066};

// The 24-bit address whose high byte is at offset high.
constexpr uint32_t Address(const uint8_t* registers, uint32_t high) {
    return uint32_t(registers[high]) << 16 | uint32_t(registers[high + 2]) << 8 | registers[high + 4];
}
constexpr uint32_t FrameStart(const uint8_t* registers) {
    return Address(registers, FrameStartHigh);
}
constexpr uint32_t FrameEnd(const uint8_t* registers) {
    return Address(registers, FrameEndHigh);
}

} // namespace dma

// The microwire interface next to it, which sets the STE's volume and tone controls.
namespace microwire {

constexpr uint32_t First = 0xFF8922;
constexpr uint32_t Last = 0xFF8924;
// Offsets by address AND 7.
constexpr uint32_t Data = 2;
constexpr uint32_t Mask = 4;

} // namespace microwire
