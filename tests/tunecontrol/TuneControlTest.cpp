// Tune control on the real SNDH plug-in with short tune lengths: the play modes at a tune's end
// driven by the plug-in's own reports, stale reports, pause and recording.
#include "PlayerFixture.h"

#include "platform/win/SharedField.h"
#include "tests/support/FullDisk.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>

namespace {

TEST(TuneControl, PlaysTheListOnceThenStops) {
    Player p; // entries: subtunes 1 and 2 of one tune, then a second tune
    ASSERT_EQ(p.list.Count(), 3);
    p.control.Play();
    ASSERT_TRUE(p.Playing());
    EXPECT_EQ(p.engine.CurrentSubtune, 1);
    ASSERT_TRUE(p.RunUntil([&] { return p.list.FindCurrentEntry() == 1; }));
    EXPECT_EQ(p.engine.CurrentSubtune, 2);
    ASSERT_TRUE(p.RunUntil([&] { return p.list.FindCurrentEntry() == 2; }));
    EXPECT_EQ(p.engine.CurrentFile, Plain + "Mad_Max__Loading.sndh");
    ASSERT_TRUE(p.RunUntil([&] { return !p.Playing(); }));
    EXPECT_EQ(p.list.FindCurrentEntry(), 2);
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 0);
    EXPECT_EQ(LoadShared(p.engine.State.OutputIdle), 1); // faded to silence
    // Next on the last entry does nothing in this mode.
    p.control.Next();
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(p.list.FindCurrentEntry(), 2);
}

TEST(TuneControl, LoopsTheListAndTheTune) {
    Player p;
    p.engine.Settings.PlaylistMode = 1;
    p.list.DeleteEntry(0);
    p.list.MarkCurrent(1);
    p.control.Play();
    ASSERT_TRUE(p.RunUntil([&] { return p.list.FindCurrentEntry() == 0; })); // wrapped around
    EXPECT_TRUE(p.Playing());

    // Repeat one tune: its end leaves it playing; leaving the mode moves on at once.
    p.control.CycleLoopMode();
    ASSERT_EQ(p.engine.Settings.PlaylistMode, 2);
    ASSERT_TRUE(p.RunUntil([&] { return p.control.RepeatEndPending(); }));
    EXPECT_TRUE(p.Playing());
    EXPECT_EQ(p.list.FindCurrentEntry(), 0);
    p.control.CycleLoopMode();
    EXPECT_EQ(p.engine.Settings.PlaylistMode, 0);
    ASSERT_TRUE(p.RunUntil([&] { return p.list.FindCurrentEntry() == 1; }));
}

TEST(TuneControl, ShuffledRoundPlaysEveryEntryOnce) {
    Player p;
    p.list.AddFile(Plain + "Whittaker__Battleships.sndh", -1, {true, 180});
    p.list.AddFile(Plain + "gwEm__4gEtful.sndh", -1, {true, 180});
    for (int i = 0; i < p.list.Count(); ++i) p.list.SetData(i, WithLength(p.list.Entry(i).Data, 10));
    p.list.SetData(3, p.list.Entry(3).Data | EntryMissing);
    p.control.ToggleShuffle();
    const auto name = [&](int row) {
        return p.list.Entry(row).Path() + "#" + p.list.Entry(row).Columns[ColSubtune];
    };
    std::set<std::string> expected;
    for (int i = 0; i < p.list.Count(); ++i)
        if (i != 3) expected.insert(name(i));
    std::multiset<std::string> played;
    p.control.Play();
    while (p.Playing()) {
        const int current = p.list.FindCurrentEntry();
        played.insert(name(current));
        if (played.size() == 2) { // an entry not played yet goes away during the round
            for (int i = 0; i < p.list.Count(); ++i) {
                if (i == 3 || played.count(name(i)) != 0) continue;
                expected.erase(name(i));
                p.list.DeleteEntry(i);
                break;
            }
        }
        const std::string playing = name(p.list.FindCurrentEntry());
        ASSERT_TRUE(p.RunUntil([&] { return !p.Playing() || name(p.list.FindCurrentEntry()) != playing; }));
    }
    EXPECT_EQ(played, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(played.size(), 4u); // six entries, one missing and one deleted on the way
}

// The playlist window marks an entry and asks for it while shuffle is on: the round starts afresh
// from that entry and plays every other entry once.
TEST(TuneControl, PlayEntryStartsTheShuffleRoundAtThatEntry) {
    Player p(0); // nothing ends until the chosen entry plays
    p.list.AddFile(Plain + "Whittaker__Battleships.sndh", -1, {true, 180});
    p.list.AddFile(Plain + "gwEm__4gEtful.sndh", -1, {true, 180});
    p.SetLengths(0);
    p.control.ToggleShuffle();
    p.control.Play();
    const int first = p.list.FindCurrentEntry();
    ASSERT_GE(first, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int chosen = (first + 2) % p.list.Count();
    p.list.ClearCurrentEntry();
    p.list.MarkCurrent(chosen);
    p.SetLengths(10);
    ASSERT_TRUE(PostMessage(p.setup.Window, WM_PLAY_ENTRY, 0, 0));
    ASSERT_TRUE(p.RunUntil([&] { return p.list.Order().Cursor() == 0 && p.list.Order().At(0) == chosen; }));
    EXPECT_EQ(p.list.FindCurrentEntry(), chosen);
    EXPECT_TRUE(p.Playing());

    std::vector<int> played;
    while (p.Playing()) {
        const int current = p.list.FindCurrentEntry();
        played.push_back(current);
        ASSERT_TRUE(p.RunUntil([&] { return !p.Playing() || p.list.FindCurrentEntry() != current; }));
    }
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), chosen);
    std::sort(played.begin(), played.end());
    std::vector<int> every(p.list.Count());
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(played, every);
}

// Stop or Next pressed just after a tune ended, before its report was handled.
TEST(TuneControl, AReportOfTheTuneBeforeStopOrNextIsDropped) {
    Player p(5);
    for (int i = 1; i < p.list.Count(); ++i)
        p.list.SetData(i, WithLength(p.list.Entry(i).Data, 0)); // never end
    p.control.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the end report is queued by now
    p.control.Next();
    EXPECT_FALSE(p.RunUntil([&] { return p.list.FindCurrentEntry() != 1; }, std::chrono::milliseconds(500)));
    EXPECT_TRUE(p.Playing());

    p.list.SetData(1, WithLength(p.list.Entry(1).Data, 5));
    p.control.Play(); // restarts entry 1, which now ends at once
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    p.control.StopTune();
    EXPECT_FALSE(p.RunUntil([&] { return p.Playing(); }, std::chrono::milliseconds(1500)));
    EXPECT_EQ(p.list.FindCurrentEntry(), 1);
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 0);
}

TEST(TuneControl, PauseWithNothingPlayingThenPlayPlaysNothing) {
    Player p;
    p.control.TogglePause();
    p.control.Play();
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 0);
    EXPECT_EQ(LoadShared(p.engine.State.Paused), 0);
    p.control.Play(); // now it starts
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 1);
}

TEST(TuneControl, RecordsATuneIntoAWavFile) {
    Player p;
    const fs::path out = p.setup.Folder / "Take";
    p.control.ChooseRecordFile = [&] { return out.string(); };
    p.control.OnRecord();
    ASSERT_EQ(LoadShared(p.engine.State.Recording), 1);
    EXPECT_EQ(p.engine.Settings.PlaylistMode, 2);
    ASSERT_TRUE(p.RunUntil([&] { return p.control.RepeatEndPending(); })); // the tune plays on
    p.control.OnRecord();
    EXPECT_EQ(LoadShared(p.engine.State.Recording), 0);
    EXPECT_EQ(p.engine.Settings.PlaylistMode, 0);
    const std::string wav = ReadText(out.string() + ".wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    uint32_t riff = 0, data = 0;
    std::memcpy(&riff, wav.data() + 4, 4);
    std::memcpy(&data, wav.data() + 40, 4);
    EXPECT_EQ(riff, wav.size() - 8);
    EXPECT_EQ(data, wav.size() - 44);
    EXPECT_GT(data, 0u);
}

// A disk that fills up ends a recording whose tune has already passed its end (the recording
// repeated it): the play mode is back, and with it the tune moves on as the mode says.
TEST(TuneControl, ARecordingTheDiskEndsAfterItsTunesEndMovesOnByTheModeBack) {
    Player p;
    const fs::path out = p.setup.Folder / "take.wav";
    p.control.ChooseRecordFile = [&] { return out.string(); };
    MessageBoxRecorder boxes;
    p.control.OnRecord();
    ASSERT_TRUE(p.engine.RecordingRuns());
    ASSERT_TRUE(p.RunUntil([&] { return p.control.RepeatEndPending(); }));
    p.SetLengths(100000); // the next entry plays on
    {
        const FullDisk full(fs::file_size(out) + 4096);
        // The interface's timer takes the stop from the audio side.
        ASSERT_TRUE(p.RunUntil([&] { return p.engine.CheckOutput() && !p.engine.RecordingRuns(); }));
    }
    EXPECT_EQ(p.engine.Settings.PlaylistMode, 0);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Recording stopped: " + out.string() + "\nFile too large");
    EXPECT_TRUE(p.RunUntil([&] { return p.list.FindCurrentEntry() == 1 && p.Playing(); }));
}

// A listed tune whose file has since been damaged or has grown: the plug-in refuses it with -2
// when it starts, and the message says what that means for the SNDH plug-in and this file.
TEST(TuneControl, SaysWhatTheRefusedFileIsToThePlugin) {
    const std::string damagedIce = std::string("ICE!\0\0\0\x20\0\0\x10\0", 12) + std::string(20, 'x');
    const struct {
        std::string Content;
        const char* Text;
    } cases[] = {
        {damagedIce, "Not an SNDH tune file: its ICE! packed data is damaged"},
        {std::string("\x60\x7E\0\0\0\0\0\0\x60\x7E", 10) + std::string(90, '\0'),
         "Not an SNDH tune file: its init or play entry lies outside its 100 bytes"},
        {std::string(0xF0000, '\0'), "Too large for an SNDH tune file: 983040 bytes, at most 983039"},
    };
    for (const auto& c : cases) {
        Player p;
        const fs::path tune = p.setup.Folder / "changed.sndh";
        fs::copy_file(Plain + "Mad_Max__Loading.sndh", tune);
        p.list.DeleteAll();
        ASSERT_EQ(p.list.AddFile(tune.string(), -1, {false, 180}), 1);
        p.list.MarkCurrent(0);
        WriteText(tune, c.Content);
        MessageBoxRecorder boxes;
        p.control.Play();
        EXPECT_FALSE(p.Playing());
        EXPECT_EQ(LoadShared(p.engine.Host.TuneReady), 0);
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, c.Text);
        EXPECT_EQ(boxes.Boxes[0].Caption, std::string(PlayerTitle) + " - Internal Error");
    }
}

} // namespace
