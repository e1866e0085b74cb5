// The YM2149 sound chip as the machine serves it: its two ports, its sixteen registers (byte r of
// EmuMachine::YmRegisters is register r) and a read-only view that decodes them into the
// generators' fields.
//
// The chip keeps only the bits each register has and reads the others back as 0; the machine
// stores writes through the ports that way (Store), so 68000 code reads back what the chip would
// give. (XBIOS Giaccess keeps the whole byte.)
#pragma once

#include <array>
#include "platform/win/SharedField.h"

#include <cstdint>

namespace ym {

constexpr uint32_t First = 0xFF8800;
constexpr uint32_t Last = 0xFF88FF;
// Only address bit 1 is decoded: clear for the register-select port, set for the data port.
constexpr bool IsDataPort(uint32_t address) {
    return (address & 2) != 0;
}

constexpr unsigned RegisterCount = 16;
constexpr uint8_t SelectMask = 0x0F; // the select port keeps four bits

// Register numbers; the channels A, B, C are 0, 1, 2.
constexpr unsigned ToneFine(unsigned channel) {
    return 2 * channel;
}
constexpr unsigned ToneCoarse(unsigned channel) {
    return 2 * channel + 1;
}
constexpr unsigned Noise = 6;
constexpr unsigned Mixer = 7; // bit k: channel k's tone off; bit k + 3: its noise off
constexpr unsigned Volume(unsigned channel) {
    return 8 + channel;
}
constexpr unsigned EnvelopeFine = 11;
constexpr unsigned EnvelopeCoarse = 12;
constexpr unsigned EnvelopeShape = 13; // a write restarts the envelope, also of the same shape

// Mixer bits of one channel, shifted down to channel A's place.
constexpr uint8_t ToneOff = 0x01;
constexpr uint8_t NoiseOff = 0x08;
// Volume register fields.
constexpr uint8_t LevelMask = 0x0F;
constexpr uint8_t EnvelopeMode = 0x10;

// The bits each register holds.
constexpr std::array<uint8_t, RegisterCount> Width = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                                      0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// Stores a write of register r as the chip keeps it.
inline void Store(uint8_t* registers, unsigned r, uint8_t value) {
    StoreShared(registers[r & SelectMask], value & Width[r & SelectMask]);
}

// The registers decoded. Each field is masked to its width here too, so that no value in a
// register file, however it got there, can reach past a table indexed by it.
class State {
  public:
    explicit constexpr State(const uint8_t* registers) : R(registers) {}

    // Register r as stored.
    constexpr uint8_t operator[](unsigned r) const { return R[r & SelectMask]; }

    constexpr unsigned TonePeriod(unsigned channel) const {
        return unsigned(R[ToneCoarse(channel)] & 0x0F) << 8 | R[ToneFine(channel)];
    }
    constexpr unsigned NoisePeriod() const { return R[Noise] & 0x1F; }
    // The channel's ToneOff and NoiseOff bits.
    constexpr uint8_t ChannelMixer(unsigned channel) const {
        return uint8_t((R[Mixer] >> channel) & (ToneOff | NoiseOff));
    }
    constexpr bool UsesEnvelope(unsigned channel) const { return (R[Volume(channel)] & EnvelopeMode) != 0; }
    constexpr unsigned FixedLevel(unsigned channel) const { return R[Volume(channel)] & LevelMask; }
    constexpr unsigned EnvelopePeriod() const { return unsigned(R[EnvelopeCoarse]) << 8 | R[EnvelopeFine]; }
    constexpr unsigned Shape() const { return R[EnvelopeShape] & 0x0F; }

  private:
    const uint8_t* R;
};

} // namespace ym
