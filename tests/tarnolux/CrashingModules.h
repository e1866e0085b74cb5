#pragma once

// ProTracker modules that load in libxmp 4.5.0 (Debian 12's libxmp4) but go wrong once playing,
// for the tests of what the player does when a back end dies or never finishes a tune. Both play
// to their end in libopenmpt and libmikmod.

#include <cstddef>
#include <string>
#include <vector>

namespace crashingmodules {

namespace detail {

// A four-channel "M.K." module of 64-row patterns, filled in place; sample data is appended.
class ProTracker {
  public:
    ProTracker(const std::vector<int>& orders, size_t patterns) : bytes_(1084 + patterns * 1024, '\0') {
        bytes_.replace(0, 7, "crashes");
        // Unused samples keep a loop of two words: with one word libxmp takes the file for another
        // tracker's, and these faults need its ProTracker mode.
        for (size_t number = 1; number <= 31; ++number) sample(number, 0, 0, 0, 2);
        bytes_[950] = char(orders.size());
        bytes_[951] = char(0x7F);
        for (size_t i = 0; i < orders.size(); ++i) bytes_[952 + i] = char(orders[i]);
        bytes_.replace(1080, 4, "M.K.");
    }
    // Lengths in words, as the header stores them.
    void sample(size_t number, unsigned words, unsigned volume, unsigned loopStart, unsigned loopWords) {
        const size_t at = 20 + (number - 1) * 30;
        word(at + 22, words);
        bytes_[at + 25] = char(volume);
        word(at + 26, loopStart);
        word(at + 28, loopWords);
    }
    // effect is the three hex digits of the effect column, e.g. 0xD00.
    void event(size_t pattern, size_t row, size_t channel, unsigned period, unsigned sample,
               unsigned effect) {
        const size_t at = 1084 + pattern * 1024 + row * 16 + channel * 4;
        bytes_[at] = char((sample & 0xF0) | (period >> 8));
        bytes_[at + 1] = char(period & 0xFF);
        bytes_[at + 2] = char((sample & 0x0F) << 4 | effect >> 8);
        bytes_[at + 3] = char(effect & 0xFF);
    }
    // 16 words of square wave for sample 1, which then sounds at the note played with it.
    void squareWave() {
        sample(1, 16, 64, 0, 16);
        for (size_t i = 0; i < 32; ++i) bytes_.push_back(char(i < 16 ? 0x50 : 0xB0));
    }
    const std::string& bytes() const { return bytes_; }

  private:
    void word(size_t at, unsigned value) {
        bytes_[at] = char(value >> 8);
        bytes_[at + 1] = char(value & 0xFF);
    }
    std::string bytes_;
};

} // namespace detail

// One pattern of 32 rows (3.84 s) whose file ends before the data of its sample 2, which claims
// 2048 bytes with a loop. libxmp 4.5.0 skips a sample that starts at the end of the file but keeps
// its loop, so sample 2 has a loop and no data; the invert-loop effect EFF played beside it on row
// 8 then flips loop bytes through the missing data on every tick: SIGSEGV in xmp_play_frame on
// frame 48, after 0.96 s of sound (a square wave from row 0). Sample 2 is silent (volume 0) and
// 2048 bytes long so that libmikmod also accepts the missing data.
inline std::string moduleThatCrashesLibxmpWhilePlaying() {
    detail::ProTracker mod({0}, 1);
    mod.squareWave();
    mod.sample(2, 1024, 0, 0, 512);
    mod.event(0, 0, 0, 428, 1, 0x000);
    mod.event(0, 8, 1, 428, 2, 0xEFF);
    mod.event(0, 31, 0, 0, 0, 0xD00);
    return mod.bytes();
}

// Positions 0, 1, 1 over two patterns cut to 16 rows by D00. Pattern 1 has a pattern loop end
// (E61) and a break (D02) on one row. libxmp 4.5.0 takes the break but keeps the pending loop
// jump for the next row, so position 2 jumps back to its row 0, and from there on the song cycles
// through position 0 from row 2. Its scan of the song, made when loading, ends the song at
// position 0 row 0 (3.84 s), which that cycle never reaches: xmp_play_buffer never reports the
// end, though every call returns. libopenmpt ends the song after 4.08 s.
inline std::string moduleThatLibxmpPlaysWithoutEnd() {
    detail::ProTracker mod({0, 1, 1}, 2);
    mod.squareWave();
    mod.event(0, 0, 0, 428, 1, 0x000);
    mod.event(0, 15, 1, 0, 0, 0xD00);
    mod.event(1, 1, 1, 0, 0, 0xE61);
    mod.event(1, 1, 3, 0, 0, 0xD02);
    mod.event(1, 15, 1, 0, 0, 0xD00);
    return mod.bytes();
}

} // namespace crashingmodules
