// Fixed tables of the SNDH renderer: YM2149 output levels and envelope shapes.
#pragma once

#include <array>
#include <cstdint>

namespace sndh {

// Output level of a fixed volume 0-15, measured on a real machine (full scale 1.0).
inline constexpr std::array<double, 16> Vol16 = {0,     0.005, 0.008, 0.012, 0.018, 0.024, 0.036, 0.048,
                                                 0.069, 0.095, 0.139, 0.191, 0.287, 0.407, 0.648, 1.0};

// Output level of an envelope step 0-31: the odd steps are the fixed volumes 1-15, the even
// steps lie between them.
inline constexpr std::array<double, 32> Vol32 = {0,      0.0012, 0.0025, 0.005, 0.0065, 0.008, 0.01,  0.012,
                                                 0.015,  0.018,  0.021,  0.024, 0.03,   0.036, 0.042, 0.048,
                                                 0.0585, 0.069,  0.082,  0.095, 0.117,  0.139, 0.165, 0.191,
                                                 0.239,  0.287,  0.347,  0.407, 0.528,  0.648, 0.824, 1.0};

inline constexpr int EnvelopeSteps = 64; // two ramps of 32 steps

// The envelope generator's 16 shapes (register 13), each as two ramps of 32 step levels.
// Shapes 8, 10, 12 and 14 repeat both ramps; the others hold the last step of the second.
inline constexpr std::array<std::array<uint8_t, EnvelopeSteps>, 16> EnvelopeShape = [] {
    enum Ramp { Down, Up, Low, High };
    constexpr Ramp first[16] = {Down, Down, Down, Down, Up, Up, Up, Up,
                                Down, Down, Down, Down, Up, Up, Up, Up};
    constexpr Ramp second[16] = {Low,  Low, Low, Low,  Low, Low,  Low,  Low,
                                 Down, Low, Up,  High, Up,  High, Down, Low};
    std::array<std::array<uint8_t, EnvelopeSteps>, 16> shapes{};
    for (int shape = 0; shape < 16; ++shape) {
        for (int half = 0; half < 2; ++half) {
            const Ramp ramp = half == 0 ? first[shape] : second[shape];
            for (int i = 0; i < 32; ++i) {
                const int level = ramp == Down ? 31 - i : ramp == Up ? i : ramp == High ? 31 : 0;
                shapes[shape][half * 32 + i] = uint8_t(level);
            }
        }
    }
    return shapes;
}();

inline constexpr std::array<uint8_t, 16> EnvelopeRepeats = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0};

} // namespace sndh
