// The shared tune through our routine: pitches against the format's note table (read from the
// tune's own driver in the SNDH file), the rhythm from the global and row speeds, mutes, and
// the moment the song ends.
#include "TsdBuild.h"
#include "TsdRoutine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tsd_test;

// The driver's 128 note periods, in its text segment after the SNDH wrapper.
uint16_t TablePeriod(int note) {
    static const Bytes sndh = ReadShared("sndh/plain/Tao__TSD_The_Entrance.sndh");
    constexpr size_t DriverText = 0x1592 + 0x1C, NoteTable = 0x8E6;
    const size_t at = DriverText + NoteTable + 2 * size_t(note);
    return uint16_t(sndh.at(at) << 8 | sndh.at(at + 1));
}

// Voice n alone, call after call.
class Solo {
  public:
    explicit Solo(int voice) : Voice(voice) {
        EXPECT_TRUE(R.Start(Entrance()));
        for (int m = 0; m < 3; ++m) R.Mute(m, m != voice);
    }
    std::vector<int> Next() {
        EXPECT_TRUE(R.Call());
        const Frame f = R.CurrentFrame();
        return Voice == 1 ? f.Right : f.Left;
    }
    void Skip(int calls) {
        for (int k = 0; k < calls; ++k) EXPECT_TRUE(R.Call());
    }
    Routine R;
    int Voice;
};

// Voice 1 holds note $2A with instrument 7 (a pulse 12 notes down) for 16 rows of every
// position from the second on; the positions transpose it by 0, -2, -5 and -4. Its frequency,
// counted by rising pulse edges over two seconds, is the table's.
TEST(TsdSong, HeldNotesSoundAtTheTablePitch) {
    struct Case {
        int FirstCall, Transpose;
    };
    // Calls: the first position is 4 units long, the others 16, at 32 ticks a unit.
    for (const Case c : {Case{40, 0}, Case{680, -2}, Case{808, -5}, Case{936, -4}}) {
        SCOPED_TRACE(c.Transpose);
        Solo voice(1);
        voice.Skip(c.FirstCall);
        int edges = 0, samples = 0, previous = 0;
        for (int call = 0; call < 100; ++call)
            for (int v : voice.Next()) {
                edges += v - previous > 20;
                previous = v;
                ++samples;
            }
        const double heard = edges * DmaRate / samples;
        const double expected = PeriodClock / TablePeriod(0x2A - 12 + c.Transpose);
        EXPECT_NEAR(heard / expected, 1.0, 0.01) << heard << " " << expected;
    }
}

// Our table is the driver's, note for note: a triangle plays each note for a row of 64 ticks,
// and its frequency (from the first to the last rising zero crossing of the middle of the row)
// is the driver's period's, up to where the frequency nears half the sample rate.
TEST(TsdSong, EveryNoteSoundsAtTheDriversPeriod) {
    using namespace tsd_build;
    Tune t;
    t.Patterns = {{0x80, 0x01, 0x01, 0x01, 0x84, 0x00}}; // note 1, instrument 1
    constexpr int First = 24, Last = 90;
    for (int note = First; note <= Last; ++note) t.Lists[0].push_back({0, int8_t(note - 1)});
    t.GlobalSpeed = 64;
    Routine r;
    ASSERT_TRUE(r.Start(Build(t)));
    for (int note = First; note <= Last; ++note) {
        std::vector<int> row;
        for (int call = 0; call < 16; ++call) {
            ASSERT_TRUE(r.Call());
            if (call >= 2 && call < 15) {
                const auto left = r.CurrentFrame().Left;
                row.insert(row.end(), left.begin(), left.end());
            }
        }
        const double heard = Frequency(row);
        ASSERT_GT(heard, 0) << note;
        EXPECT_NEAR(heard / (PeriodClock / TablePeriod(note)), 1.0, 0.01) << note;
    }
}

// The volume byte's high nibble joins the note sequence's waveform bits in the voice's mode:
// with the triangle, its bit 6 plays the triangle alone, whatever else the note sequence mixes
// in; without the triangle that bit changes nothing. (Its bit 4, the absolute note, is the
// same mode bit 0 as before.)
TEST(TsdSong, VolumeBytesHighNibbleJoinsTheWaveform) {
    using namespace tsd_build;
    const auto render = [](uint8_t volume, uint8_t waveform) {
        Tune t;
        t.Instruments[0].VolumeSequence = {volume, 0xFF};
        t.Instruments[0].NoteSequence = {waveform, 0x00, 0x0F, 0x00};
        t.Patterns = {{0x80, 0x01, 0x30, 0x01, 0x84, 0x00}};
        t.Lists[0] = {{0}};
        Routine r;
        std::vector<int> left;
        EXPECT_TRUE(r.Start(Build(t)));
        for (int call = 0; call < 8; ++call) {
            EXPECT_TRUE(r.Call());
            const auto frame = r.CurrentFrame().Left;
            left.insert(left.end(), frame.begin(), frame.end());
        }
        return left;
    };
    const std::vector<int> triangle = render(0x0F, 0x1), saw = render(0x0F, 0x2), mixed = render(0x0F, 0x3);
    ASSERT_NE(mixed, triangle);
    EXPECT_EQ(render(0x4F, 0x3), triangle);
    EXPECT_EQ(render(0x4F, 0x5), triangle); // triangle and pulse
    EXPECT_EQ(render(0x4F, 0x1), triangle);
    EXPECT_EQ(render(0x4F, 0x2), saw);
    EXPECT_EQ(render(0x2F, 0x3), mixed);
}

// The level of each of the voice's frames, and the calls where it jumps up.
std::vector<int> OnsetCalls(Solo& voice, int calls) {
    std::vector<int> onsets;
    double previous = 0;
    for (int call = 0; call < calls; ++call) {
        const auto frame = voice.Next();
        double sum = 0;
        for (int v : frame) sum += double(v) * v;
        const double level = std::sqrt(sum / double(frame.size()));
        if (level > 8 && level > 1.5 * previous + 2) onsets.push_back(call);
        previous = level;
    }
    return onsets;
}

// The global counter starts at 3 and reloads with 32; voice 0 reads its first rows at row
// speeds 4 and 16 (68 units) before its melody, whose rows last one unit: 32 ticks, 8 calls.
TEST(TsdSong, RowsLastTheGlobalSpeedTimesTheRowSpeed) {
    const Bytes file = Entrance();
    const int firstRowTick = file.at(64 + 0x0C) - 1, unitTicks = file.at(64 + 0x0D);
    ASSERT_EQ(unitTicks, 32);
    const int melodyTick = firstRowTick + 68 * unitTicks;
    const int melodyCall = melodyTick / int(Ticks) - 1; // the init's frame holds ticks 0-3
    Solo voice(0);
    const auto onsets = OnsetCalls(voice, melodyCall + 64 * 8);
    ASSERT_FALSE(onsets.empty());
    EXPECT_NEAR(onsets.front(), melodyCall, 1);
    int onGrid = 0;
    for (int call : onsets) {
        const int fromRow = (call - melodyCall) % 8;
        onGrid += fromRow <= 1 || fromRow == 7;
    }
    EXPECT_EQ(onGrid, int(onsets.size()));
    EXPECT_GT(onsets.size(), 20u);
}

// A muted voice adds nothing: voices 0 and 2 muted leave the left channel silent, voice 1 the
// right; unmuted, they sound again.
TEST(TsdSong, MutesSilenceTheirVoices) {
    Routine r;
    ASSERT_TRUE(r.Start(Entrance()));
    for (int k = 0; k < 600; ++k) ASSERT_TRUE(r.Call());
    auto energy = [](const std::vector<int>& x) {
        long sum = 0;
        for (int v : x) sum += std::abs(v);
        return sum;
    };
    const Frame all = r.CurrentFrame();
    EXPECT_GT(energy(all.Left), 0);
    EXPECT_GT(energy(all.Right), 0);
    r.Mute(0, true);
    r.Mute(2, true);
    ASSERT_TRUE(r.Call());
    EXPECT_EQ(energy(r.CurrentFrame().Left), 0);
    EXPECT_GT(energy(r.CurrentFrame().Right), 0);
    r.Mute(1, true);
    ASSERT_TRUE(r.Call());
    EXPECT_EQ(energy(r.CurrentFrame().Right), 0);
    for (int n = 0; n < 3; ++n) r.Mute(n, false);
    ASSERT_TRUE(r.Call());
    EXPECT_GT(energy(r.CurrentFrame().Left), 0);
    EXPECT_GT(energy(r.CurrentFrame().Right), 0);
}

// The lists loop. The song has ended when every voice has reached the end of its list once:
// voice 0's list is the longest, 68 + 128 units; the end flag rises at that call and the
// song plays on from the loop.
TEST(TsdSong, EndsWhenEveryVoiceHasReachedItsListEnd) {
    const int endTick = 2 + 196 * 32;
    const int endCall = endTick / int(Ticks) - 1;
    Routine r;
    ASSERT_TRUE(r.Start(Entrance()));
    int raised = -1;
    for (int call = 0; call < endCall + 50; ++call) {
        ASSERT_TRUE(r.Call());
        if (raised < 0 && r.EndFlag() != 0) raised = call;
    }
    EXPECT_NEAR(raised, endCall, 1);
    EXPECT_EQ(r.EndFlag(), 1);
    long sum = 0;
    for (int v : r.CurrentFrame().Right) sum += std::abs(v);
    EXPECT_GT(sum, 0);
}

} // namespace
