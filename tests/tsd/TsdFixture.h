// TSD files for the tests, written for the stand-in routine (tsd_test_routine.S): a 64-byte
// header, the tag, the sound set-up the routine programs, and one DMA frame of samples.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tsd_fixture {

constexpr uint32_t DataAddress = 0x40000;
constexpr uint32_t FrameOffset = 128; // where the test files keep their frame
constexpr uint32_t FrameAddress = DataAddress + FrameOffset;
// What the stand-in routine leaves in RAM.
constexpr uint32_t CallCountWord = 0x300;
constexpr uint32_t SeenMuteWords = 0x302;
constexpr uint32_t SubtuneLong = 0x308;

struct SoundSetup {
    uint8_t Mode = 0x81;    // mono, 12517 Hz
    uint8_t TimerData = 1;  // TADR
    uint8_t TimerMode = 8;  // TACR: event count
    uint8_t Control = 0x03; // play, loop
    uint32_t FrameStart = FrameAddress;
    uint32_t FrameEnd = FrameAddress + 256;
    uint16_t EndAfter = 0; // Timer A calls until the end flag; 0 never
};

// Frame bytes: byte k holds k - 128 unless given.
inline std::vector<int8_t> Ramp(size_t count) {
    std::vector<int8_t> bytes(count);
    for (size_t k = 0; k < count; ++k) bytes[k] = int8_t(int(k % 256) - 128);
    return bytes;
}

inline void PutLong(std::string& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = char(value >> (24 - 8 * i));
}

inline std::string File(const SoundSetup& setup, const std::vector<int8_t>& frame = Ramp(256),
                        const std::string& title = "Test tune", const std::string& composer = "Nobody",
                        bool tag = true) {
    std::string file(FrameOffset + frame.size(), '\0');
    std::memcpy(file.data(), title.data(), std::min<size_t>(title.size(), 32));
    std::memcpy(file.data() + 32, composer.data(), std::min<size_t>(composer.size(), 32));
    if (tag) std::memcpy(file.data() + 64, "MS30", 4);
    file[68] = char(setup.Mode);
    file[69] = char(setup.TimerData);
    file[70] = char(setup.TimerMode);
    file[71] = char(setup.Control);
    PutLong(file, 72, setup.FrameStart);
    PutLong(file, 76, setup.FrameEnd);
    file[80] = char(setup.EndAfter >> 8);
    file[81] = char(setup.EndAfter);
    if (!frame.empty()) std::memcpy(file.data() + FrameOffset, frame.data(), frame.size());
    return file;
}

} // namespace tsd_fixture
