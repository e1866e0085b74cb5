#pragma once

// A long 32-channel Impulse Tracker module, written here because no shared IT comes close: every
// channel plays notes over three looped 16-bit samples synthesised below (from the second row on a
// decoder mixes 32 voices), for exactly six minutes: 48 orders over four 64-row patterns at speed
// 6, tempo 128, 7.5 s a pattern. The song ends after its last order.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace longitmodule {

constexpr int Channels = 32;
constexpr int Rows = 64;
constexpr int Patterns = 4;
constexpr int Orders = 48;
constexpr int Speed = 6, Tempo = 128;
constexpr double Seconds = Orders * Rows * Speed * 2.5 / Tempo;

namespace detail {

// Every sample is built of exact cycles of this many frames, so that a loop over whole cycles joins
// without a click; played at note C-5 it sounds middle C.
constexpr int Period = 168;
constexpr uint32_t C5Speed = 43953; // 168 frames a cycle at about 261.6 Hz
constexpr double Pi = 3.14159265358979323846;

struct Sample {
    std::string name;
    std::vector<int16_t> frames;
    uint32_t loopStart = 0; // the loop runs from here to the end
    int volume = 64;
};

inline std::vector<int16_t> normalised(const std::vector<double>& wave, double peak) {
    double highest = 1e-9;
    for (double value : wave) highest = std::max(highest, std::fabs(value));
    std::vector<int16_t> frames(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        frames[i] = int16_t(std::lround(wave[i] / highest * peak * 32767));
    return frames;
}

// A soft string pad: a rounded sawtooth doubled by a second one that drifts a cycle a loop away,
// for a slow chorus; the whole sample is the loop.
inline Sample pad() {
    constexpr int Cycles = 64, Length = Period * Cycles;
    std::vector<double> wave(Length);
    for (int i = 0; i < Length; ++i)
        for (int h = 1; h <= 10; ++h) {
            const double amplitude = 1.0 / std::pow(h, 1.4);
            wave[i] += amplitude * (std::sin(2 * Pi * h * Cycles * i / Length) +
                                    std::sin(2 * Pi * (h * Cycles + 1) * i / Length + h));
        }
    return {"Pad", normalised(wave, 0.8), 0, 48};
}

// A plucked string: bright at first, its upper harmonics dying away within 0.15 s into a dull
// tone that the loop holds.
inline Sample pluck() {
    constexpr int Attack = Period * 40, Length = Attack + Period * 8;
    std::vector<double> wave(Length);
    for (int i = 0; i < Length; ++i) {
        const double left = i < Attack ? 1.0 - double(i) / Attack : 0.0;
        const double decay = left * left * left; // reaches 0, and stays, where the loop begins
        for (int h = 1; h <= 16; ++h) {
            const double sustain = h == 1 ? 0.45 : 0.12 / h;
            const double amplitude = (sustain + (1.0 / h - sustain) * decay) * (0.4 + 0.6 * decay);
            wave[i] += amplitude * std::sin(2 * Pi * h * i / Period + 0.3 * h);
        }
    }
    return {"Pluck", normalised(wave, 0.9), uint32_t(Attack), 64};
}

// A reed-like lead: odd harmonics with a gentle vibrato, one vibrato cycle over the loop.
inline Sample lead() {
    constexpr int Cycles = 64, Length = Period * Cycles;
    std::vector<double> wave(Length);
    for (int i = 0; i < Length; ++i) {
        const double wobble = 0.25 * std::sin(2 * Pi * i / Length);
        for (int h = 1; h <= 9; h += 2)
            wave[i] +=
                std::sin(2 * Pi * h * (double(Cycles) * i / Length) + h * wobble) / (h * h * 0.5 + 0.5);
    }
    return {"Lead", normalised(wave, 0.8), 0, 56};
}

enum SampleNumber { PadSample = 1, PluckSample = 2, LeadSample = 3 };

// A chord: its root in semitones above C and whether it is minor.
struct Chord {
    int root;
    bool minor;
    int tone(int index) const { // 0 root, 1 third, 2 fifth, 3 the root an octave up, ...
        static constexpr int major[] = {0, 4, 7}, minorTones[] = {0, 3, 7};
        return root + (minor ? minorTones : major)[index % 3] + 12 * (index / 3);
    }
};

// Four chords a pattern, sixteen rows each: a thirty-second cycle that the orders repeat.
constexpr Chord Progression[Patterns][4] = {
    {{9, true}, {5, false}, {0, false}, {7, false}},
    {{2, true}, {5, false}, {0, false}, {4, false}},
    {{9, true}, {5, false}, {0, false}, {7, false}},
    {{5, false}, {7, false}, {9, true}, {9, true}},
};

struct Cell {
    int note = -1; // IT note number (60 is C-5); -1 for none
    int sample = 0;
    int volume = 0;
};

using Pattern = std::vector<std::vector<Cell>>; // [row][channel]

// Notes of the A minor pentatonic scale, in semitones above C, for the melody.
constexpr int Pentatonic[] = {9, 12, 14, 16, 19, 21, 24, 26};
constexpr int MelodyRows[] = {0, 2, 4, 7, 8, 10, 12, 14};
constexpr int MelodySteps[Patterns][8] = {
    {4, 3, 2, 0, 1, 2, 4, 5}, {3, 2, 1, 2, 4, 3, 1, 0}, {4, 5, 7, 6, 5, 4, 3, 2}, {1, 2, 3, 4, 2, 1, 0, 0}};

inline int melodyDegree(int pattern, int part, int step) {
    return MelodySteps[(pattern + part) % Patterns][step];
}
inline int melodyNote(int pattern, int part, int step) {
    return 60 + Pentatonic[melodyDegree(pattern, part, step)];
}
// A third or so above the melody, in the scale.
inline int harmonyOf(int pattern, int part, int step) {
    return 60 + Pentatonic[std::min(melodyDegree(pattern, part, step) + 2, 7)];
}

// Channels 0-5 hold the chord on the pad, 6-9 play the bass line, 10-17 an arpeggio on the pluck,
// 18-21 the melody in octaves and thirds, 22-25 its echo three rows later, and 26-31 a second,
// rhythmic chord on the pluck and lead.
inline Pattern compose(int number) {
    Pattern rows(Rows, std::vector<Cell>(Channels));
    auto play = [&](int row, int channel, int note, int sample, int volume) {
        if (row < Rows) rows[row][channel] = Cell{note, sample, volume};
    };
    for (int part = 0; part < 4; ++part) {
        const Chord chord = Progression[number][part];
        const int start = part * 16;
        for (int voice = 0; voice < 6; ++voice) play(start, voice, 48 + chord.tone(voice), PadSample, 20);
        for (int step = 0; step < 16; step += 2) {
            const bool beat = step % 4 == 0;
            play(start + step, 6 + (step / 2) % 2, 36 + chord.root, PluckSample, beat ? 44 : 30);
            play(start + step + 1, 8 + (step / 2) % 2, (step % 8 == 6 ? 43 : 48) + chord.root, PluckSample,
                 22);
        }
        for (int step = 0; step < 16; ++step) {
            // Up, down, up and down again, and broken, one way a pattern.
            const int index = number == 0   ? step % 6
                              : number == 1 ? 5 - step % 6
                              : number == 2 ? (step % 8 < 4 ? step % 8 : 8 - step % 8)
                                            : (step * 2) % 7;
            play(start + step, 10 + step % 8, 60 + chord.tone(index), PluckSample, step % 4 == 0 ? 30 : 20);
        }
        for (int step = 0; step < 8; ++step) {
            const int note = melodyNote(number, part, step), harmony = harmonyOf(number, part, step);
            const int row = start + MelodyRows[step];
            play(row, 18, note, LeadSample, 40);
            play(row, 19, note + 12, LeadSample, 18);
            play(row, 20, harmony, LeadSample, 22);
            play(row, 21, note - 12, PadSample, 18);
            for (int echo = 0; echo < 4; ++echo)
                play(row + 3, 22 + echo, (echo < 2 ? note : harmony) + (echo % 2) * 12, LeadSample, 12);
        }
        for (int step = 0; step < 16; step += 4)
            for (int voice = 0; voice < 6; ++voice)
                play(start + step + (voice % 2) * 2, 26 + voice, 60 + chord.tone(voice),
                     voice < 3 ? PluckSample : LeadSample, step == 0 ? 24 : 16);
    }
    // The echo of the last melody note falls into the next pattern: this pattern's starts with the
    // echo of the one before it in the orders.
    const int before = (number + Patterns - 1) % Patterns;
    const int last = melodyNote(before, 3, 7), lastHarmony = harmonyOf(before, 3, 7);
    for (int echo = 0; echo < 4; ++echo)
        play(MelodyRows[7] + 3 - 16, 22 + echo, (echo < 2 ? last : lastHarmony) + (echo % 2) * 12, LeadSample,
             12);
    return rows;
}

// Rows packed as the format stores them: per event its channel with the mask byte, then the note,
// sample and volume-column volume; a zero byte ends each row.
inline std::string packed(const Pattern& rows) {
    std::string bytes;
    for (const auto& row : rows) {
        for (int channel = 0; channel < Channels; ++channel) {
            const Cell& cell = row[channel];
            if (cell.note < 0) continue;
            bytes += char((channel + 1) | 0x80);
            bytes += char(0x07); // note, sample and volume follow
            bytes += char(cell.note);
            bytes += char(cell.sample);
            bytes += char(cell.volume);
        }
        bytes += char(0);
    }
    return bytes;
}

class Writer {
  public:
    void byte(size_t at, unsigned value) { grow(at + 1)[at] = char(value); }
    void word(size_t at, unsigned value) {
        byte(at, value & 0xFF);
        byte(at + 1, value >> 8);
    }
    void dword(size_t at, uint32_t value) {
        word(at, value & 0xFFFF);
        word(at + 2, value >> 16);
    }
    void text(size_t at, const std::string& value) {
        grow(at + value.size());
        bytes_.replace(at, value.size(), value);
    }
    size_t append(const std::string& value) {
        const size_t at = bytes_.size();
        bytes_ += value;
        return at;
    }
    size_t size() const { return bytes_.size(); }
    std::string take() { return std::move(bytes_); }

  private:
    std::string& grow(size_t size) {
        if (bytes_.size() < size) bytes_.resize(size, '\0');
        return bytes_;
    }
    std::string bytes_;
};

} // namespace detail

// The module file's bytes.
inline std::string longItModule() {
    using namespace detail;
    const std::vector<Sample> samples = {pad(), pluck(), lead()};
    const size_t orderCount = Orders + 1; // with the end mark
    const size_t sampleTable = 0xC0 + orderCount, patternTable = sampleTable + 4 * samples.size();
    const size_t firstSampleHeader = patternTable + 4 * Patterns;

    Writer file;
    file.text(0, "IMPM");
    file.text(4, "Thirty-two voices");
    file.byte(0x1E, 4); // row highlights: every 4th and 16th
    file.byte(0x1F, 16);
    file.word(0x20, unsigned(orderCount));
    file.word(0x22, 0); // no instruments: the notes name samples
    file.word(0x24, unsigned(samples.size()));
    file.word(0x26, Patterns);
    file.word(0x28, 0x0214); // made with, and readable by, version 2.14
    file.word(0x2A, 0x0214);
    file.word(0x2C, 0x01 | 0x08); // stereo, linear slides
    file.word(0x2E, 0);
    file.byte(0x30, 96); // global volume: 32 voices stay clear of clipping
    file.byte(0x31, 40); // mixing volume
    file.byte(0x32, Speed);
    file.byte(0x33, Tempo);
    file.byte(0x34, 128); // full stereo separation
    for (int channel = 0; channel < 64; ++channel) {
        // Spread across the stereo field; channels past the 32nd are off.
        const int side = channel % 2 == 0 ? -1 : 1;
        const int pan = 32 + side * (6 + (channel / 2) % 8 * 3);
        file.byte(0x40 + channel, channel < Channels ? unsigned(pan) : 0x80 | 32);
        file.byte(0x80 + channel, 64);
    }
    for (int order = 0; order < Orders; ++order) file.byte(0xC0 + order, order % Patterns);
    file.byte(0xC0 + Orders, 0xFF);

    // Sample headers, then patterns, then sample data.
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t at = firstSampleHeader + i * 0x50;
        file.dword(sampleTable + 4 * i, uint32_t(at));
        file.text(at, "IMPS");
        file.text(at + 4, samples[i].name.substr(0, 12));
        file.byte(at + 0x11, 64);                 // global volume
        file.byte(at + 0x12, 0x01 | 0x02 | 0x10); // data present, 16-bit, looped
        file.byte(at + 0x13, unsigned(samples[i].volume));
        file.text(at + 0x14, samples[i].name);
        file.byte(at + 0x2E, 0x01); // signed data
        file.byte(at + 0x2F, 32);   // default pan, not used
        file.dword(at + 0x30, uint32_t(samples[i].frames.size()));
        file.dword(at + 0x34, samples[i].loopStart);
        file.dword(at + 0x38, uint32_t(samples[i].frames.size()));
        file.dword(at + 0x3C, C5Speed);
        file.dword(at + 0x48, 0); // where the data is: set below
        file.dword(at + 0x4C, 0); // no vibrato; the header ends here
    }
    for (int number = 0; number < Patterns; ++number) {
        const std::string data = packed(compose(number));
        const size_t at = file.size();
        file.dword(patternTable + 4 * size_t(number), uint32_t(at));
        file.word(at, unsigned(data.size()));
        file.word(at + 2, Rows);
        file.dword(at + 4, 0);
        file.append(data);
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        std::string data;
        for (int16_t frame : samples[i].frames) {
            data += char(uint16_t(frame) & 0xFF);
            data += char(uint16_t(frame) >> 8);
        }
        file.dword(firstSampleHeader + i * 0x50 + 0x48, uint32_t(file.append(data)));
    }
    return file.take();
}

} // namespace longitmodule
