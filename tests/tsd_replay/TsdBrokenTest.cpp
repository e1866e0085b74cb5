// Broken tunes: the routine starts and plays them without hanging and without reading outside
// the file (or, when the plug-in has not noted the file's length, outside RAM).
#include "TsdBuild.h"
#include "TsdRoutine.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace tsd_test;

tsd_build::Tune OneNote() {
    tsd_build::Tune t;
    t.Patterns = {{0x80, 0x01, 0x30, 0x01, 0x84, 0x00}};
    for (auto& list : t.Lists) list = {{0}};
    return t;
}

enum class Noted { Length, Nothing, TooMuch };

// Plays a file for a second; every call returns and the frames stay in the routine's memory.
// The plug-in may note the file's length for the routine, or not (or, damaged, far too much).
void PlaysThrough(const Bytes& file, Noted noted) {
    Routine r;
    r.H.Load(tsd_replay_routine(), file);
    if (noted != Noted::Length)
        r.H.PokeLong(LoadAddress + ReplayDataLengthSlot, noted == Noted::Nothing ? 0 : 0xFFFFFF00u);
    ASSERT_TRUE(r.H.Init(1, DataAddress, ReplayInitEntry, InitBudget));
    r.Handler = r.H.M->LoadEmuLong(r.H.M->MainRam + mfp::TimerAVector);
    for (int call = 0; call < 50; ++call) {
        ASSERT_TRUE(r.Call()) << call;
        ASSERT_GE(r.FrameStart(), LoadAddress);
        ASSERT_GT(r.FrameEnd(), r.FrameStart());
        ASSERT_LE(r.FrameEnd(), DataAddress);
    }
}

TEST(TsdBroken, DamagedFilesPlayWithoutHanging) {
    using namespace tsd_build;
    std::vector<Bytes> files = {Bytes{}, Bytes(10, 0xFF), Bytes(200, 0xFF), Bytes(64 + 0x30, 0)};
    // Offsets far outside the file.
    Bytes wild = Build(OneNote());
    for (size_t at : {0x04, 0x20, 0x24, 0x28}) PutLong(wild, 64 + at, 0xFFFFFFF0u);
    files.push_back(wild);
    // A pattern that only moves on, in lists that loop onto themselves or onto their end.
    Tune endless = OneNote();
    endless.Patterns = {{0x84, 0x00}};
    endless.Loop[1] = 1;
    files.push_back(Build(endless));
    // Sequences that jump to themselves, instruments beyond the table, no end of sequence.
    Tune jumps = OneNote();
    jumps.Instruments[0].NoteSequence = {0x0E, 0x00};
    jumps.Instruments[0].VolumeSequence = {0x8F};
    jumps.Patterns = {{0x30, 0x3F, 0x31, 0x01, 0x86, 0x00, 0x87, 0x01, 0x00, 0x01, 0x84, 0x00}};
    files.push_back(Build(jumps));
    // The shared tune cut short inside its patterns.
    Bytes cut = Entrance();
    cut.resize(0x1360);
    files.push_back(cut);
    for (size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(k);
        for (Noted noted : {Noted::Length, Noted::Nothing, Noted::TooMuch}) PlaysThrough(files[k], noted);
    }
}

TEST(TsdBroken, FuzzTargetAcceptsSeedInputs) {
    for (const Bytes& seed : {Entrance(), tsd_build::Build(OneNote()), Bytes{}, Bytes(3, 0x4D)})
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}

} // namespace
