// The playlist window's operations on the list: sorting, Randomize, moving selected entries,
// deleting groups, and re-reading entries, with the shuffle order following every change.
#include "EngineTestSupport.h"

#include "winplayer/playlist/PlaylistEntries.h"

#include <cstring>
#include <set>

namespace {

// Nine thousand is 180 seconds at rate 50, which the re-read test below counts as the stored old
// default playtime.
PlaylistEntry Named(const std::string& title, const std::string& composer = "",
                    const std::string& subtune = "1", const std::string& playtime = "03:00") {
    PlaylistEntry entry;
    entry.Columns = {title, composer, subtune, playtime, "/" + title + ".fk", "20", "50"};
    entry.Data = 9000;
    return entry;
}

// Appending with row -1 gives titles "0" to "n-1" in row order, so a title names its starting row.
PlaylistEntries ListOf(int n) {
    PlaylistEntries list({});
    for (int i = 0; i < n; ++i) list.InsertEntry(-1, Named(std::to_string(i)));
    return list;
}

std::string Titles(const PlaylistEntries& list) {
    std::string titles;
    for (int i = 0; i < list.Count(); ++i) titles += (i ? " " : "") + list.Entry(i).Columns[ColTitle];
    return titles;
}

// Every entry once in the shuffle order, followed by the end marker.
void ExpectPermutation(const PlaylistEntries& list) {
    // Count distinct values with the smallest 0 and the largest Count - 1 can only be exactly 0 to
    // Count - 1.
    std::set<int> seen;
    for (int i = 0; i < list.Count(); ++i) seen.insert(list.Order().At(i));
    EXPECT_EQ(seen.size(), size_t(list.Count()));
    if (!seen.empty()) {
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), list.Count() - 1);
    }
    EXPECT_EQ(list.Order().At(list.Count()), -1);
}

TEST(PlaylistOrdering, SortsByEachKeyAndAlternatesDirection) {
    PlaylistEntries list({});
    list.InsertEntry(-1, Named("beta", "Zed", "1", "01:00"));
    list.InsertEntry(-1, Named("Alpha", "amy", "2", "<Auto>"));
    list.InsertEntry(-1, Named("alpha", "Amy", "10", "02:00"));
    list.InsertEntry(-1, Named("Gamma", "bob", "1", "01:00"));
    SortChoice choice;

    const auto sortBy = [&](int key) {
        list.Sort(key, choice.Choose(key));
        return Titles(list);
    };
    // Titles compare without case, so "Alpha" and "alpha" tie and keep their insertion order.
    EXPECT_EQ(sortBy(PlaylistEntries::SortTitle), "Alpha alpha beta Gamma"); // equal texts keep their order
    // The first choice of a key sorts ascending; choosing the same key again flips the direction.
    EXPECT_EQ(choice.Current(), 0);
    EXPECT_EQ(sortBy(PlaylistEntries::SortTitle), "Gamma beta Alpha alpha");
    EXPECT_EQ(choice.Current(), 0x10);
    // By composer, then title and the subtune number as text: 10 before 2.
    EXPECT_EQ(sortBy(PlaylistEntries::SortComposer), "alpha Alpha Gamma beta");
    // Switching keys resets the direction. The tie keeps the composer sort's order, "alpha" before
    // "Alpha".
    EXPECT_EQ(sortBy(PlaylistEntries::SortTitle), "alpha Alpha beta Gamma"); // ascending again
    // "<Auto>" sorts after the timed entries when ascending; "beta" and "Gamma" tie at 01:00.
    EXPECT_EQ(sortBy(PlaylistEntries::SortPlaytime), "beta Gamma alpha Alpha");
    EXPECT_EQ(sortBy(PlaylistEntries::SortPlaytime), "Alpha alpha Gamma beta");
    ExpectPermutation(list);
    // After Randomized, the next playtime sort is ascending even though the last one was too.
    choice.Randomized();
    EXPECT_EQ(choice.Current(), 3);
    EXPECT_EQ(sortBy(PlaylistEntries::SortPlaytime), "beta Gamma alpha Alpha");
}

TEST(PlaylistOrdering, RandomizeShufflesEveryEntryAndKeepsTheCurrentOne) {
    PlaylistEntries list = ListOf(50);
    // Row 7 holds title "7", which must remain marked wherever it lands.
    list.MarkCurrent(7);
    const std::string before = Titles(list);
    list.Randomize();
    EXPECT_NE(Titles(list), before); // one chance in 50! to fail
    std::multiset<std::string> titles;
    for (int i = 0; i < list.Count(); ++i) titles.insert(list.Entry(i).Columns[ColTitle]);
    EXPECT_EQ(titles.size(), 50u);
    // Fifty titles with fifty distinct values means none was lost or duplicated.
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), 50u);
    ASSERT_GE(list.FindCurrentEntry(), 0);
    EXPECT_EQ(list.Entry(list.FindCurrentEntry()).Columns[ColTitle], "7");
    ExpectPermutation(list);
    // Randomizing and sorting an empty list must leave it empty and work.
    PlaylistEntries empty({});
    empty.Randomize();
    empty.Sort(0, false);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(PlaylistOrdering, MovesSelectedEntriesWithinTheList) {
    struct Case {
        std::vector<int> Rows;
        int Delta;
        std::vector<int> Moved;
        const char* Titles;
    };
    // Each group shift is limited so that no selected row passes either end. With {2, 3} and delta
    // -5 it stops at {0, 1}; with {0, 9} the limit is zero both ways, so nothing moves. Gaps
    // between selected rows survive, and the returned rows come back ascending.
    const Case cases[] = {
        {{2, 3}, 3, {5, 6}, "0 1 4 5 6 2 3 7 8 9"},   {{2, 3}, 10, {8, 9}, "0 1 4 5 6 7 8 9 2 3"},
        {{2, 3}, -1, {1, 2}, "0 2 3 1 4 5 6 7 8 9"},  {{2, 3}, -5, {0, 1}, "2 3 0 1 4 5 6 7 8 9"},
        {{1, 4}, 2, {3, 6}, "0 2 3 1 5 6 4 7 8 9"}, // gaps kept
        {{4, 1}, -1, {0, 3}, "1 0 2 4 3 5 6 7 8 9"},  {{9}, 1, {9}, "0 1 2 3 4 5 6 7 8 9"},
        {{0, 9}, 1, {0, 9}, "0 1 2 3 4 5 6 7 8 9"},   {{}, 3, {}, "0 1 2 3 4 5 6 7 8 9"},
        {{-1, 12, 5}, 1, {6}, "0 1 2 3 4 6 5 7 8 9"}, // rows that do not exist are ignored
    };
    for (const Case& c : cases) {
        PlaylistEntries list = ListOf(10);
        // Marks the first listed row current, or row 0 when there is none or it is negative.
        list.MarkCurrent(c.Rows.empty() || c.Rows[0] < 0 ? 0 : c.Rows[0]);
        const std::string current = list.Entry(list.FindCurrentEntry()).Columns[ColTitle];
        EXPECT_EQ(list.MoveEntries(c.Rows, c.Delta), c.Moved) << c.Titles;
        EXPECT_EQ(Titles(list), c.Titles);
        EXPECT_EQ(list.Entry(list.FindCurrentEntry()).Columns[ColTitle], current); // it travels
        ExpectPermutation(list);
    }
    PlaylistEntries empty({});
    EXPECT_TRUE(empty.MoveEntries({0}, 1).empty());
}

// A shuffle round plays each entry once, whatever is sorted, moved or randomized meanwhile.
TEST(PlaylistOrdering, AShuffleRoundPlaysEachEntryOnceAcrossReordering) {
    for (int seed = 0; seed < 30; ++seed) {
        PlaylistEntries list = ListOf(15);
        list.MarkCurrent(seed % 15);
        // The first call's result counts as played. Each later call advances the round until it
        // returns a negative value.
        list.StartShuffleAtCurrent();
        std::multiset<std::string> played;
        played.insert(list.Entry(list.NextShuffledEntry(2, 0)).Columns[ColTitle]);
        for (int step = 0;; ++step) {
            // Each step does one of the following: moves two rows (equal at step 0) by -2 to 2,
            // sorts by key 0 to 2, randomizes, or does nothing.
            switch ((seed + step) % 4) {
            case 0:
                list.MoveEntries({step % 15, (step * 7) % 15}, (step % 5) - 2);
                break;
            case 1:
                list.Sort(step % 3, step % 2 == 0);
                break;
            case 2:
                list.Randomize();
                break;
            default:
                break;
            }
            const int next = list.NextShuffledEntry(0, 0);
            if (next < 0) break;
            played.insert(list.Entry(next).Columns[ColTitle]);
        }
        // Fifteen plays with fifteen distinct titles means each entry played exactly once.
        EXPECT_EQ(played.size(), 15u) << seed;
        EXPECT_EQ(std::set<std::string>(played.begin(), played.end()).size(), 15u) << seed;
    }
}

TEST(PlaylistOrdering, DeletesGroupsAndMissingEntries) {
    PlaylistEntries list = ListOf(10);
    // Returns the lowest deleted row, 3, which now holds "6". It gives -1 when nothing remains at
    // that row, when the list is empty, or when no row exists.
    EXPECT_EQ(list.DeleteEntries({5, 3, 4}), 3);
    EXPECT_EQ(Titles(list), "0 1 2 6 7 8 9");
    EXPECT_EQ(list.DeleteEntries({5, 6}), -1); // nothing stands where the last one stood
    EXPECT_EQ(list.DeleteEntries({}), -1);
    EXPECT_EQ(list.DeleteEntries({40}), -1);
    EXPECT_EQ(Titles(list), "0 1 2 6 7");
    ExpectPermutation(list);

    list.SetData(0, EntryMissing);
    // A missing entry is removed even while it is the current one: rows 0 ("0") and 3 ("6") go.
    list.SetData(3, EntryMissing | EntryCurrent);
    list.RemoveMissingEntries();
    EXPECT_EQ(Titles(list), "1 2 7");
    ExpectPermutation(list);
}

TEST(PlaylistOrdering, ReReadsEntriesAndAppliesTheNewDefaultPlaytime) {
    PluginInfo plugin{};
    TuneInfo tune{};
    std::strcpy(tune.Title, "New title");
    std::strcpy(tune.Composer, "New composer");
    tune.SubtuneCount = 4;
    tune.ReplayRate = 60;
    tune.SubtuneTimes[2] = 75;
    // The reader captures plugin and tune by reference, so later changes to them reach every read.
    // It fails only for "/gone.fk".
    PlaylistEntries list([&](const std::string& path, PluginInfo& p, TuneInfo& t) {
        p = plugin;
        t = tune;
        return path != "/gone.fk";
    });
    const auto add = [&](const std::string& path, const std::string& subtune, uint32_t data,
                         const std::string& rate = "50") {
        PlaylistEntry entry = Named("old", "old", subtune);
        entry.Columns[ColPath] = path;
        entry.Columns[ColRate] = rate;
        entry.Data = data;
        list.InsertEntry(-1, entry);
    };
    // The bits above the playtime must survive the refresh and each re-timing.
    add("/a.fk", "1", 0x0F000000 | 9000);
    add("/a.fk", "2", EntryCurrent | 9000);
    add("/b.fk", "1", 9000);
    add("/b.fk", "1", 100 * 50);
    add("/b.fk", "1", 9000, "0"); // no playtime to compare
    add("/gone.fk", "1", 9000);

    // Only the "/a.fk" entries are re-read. A path that no entry has and a failing read both give
    // -1, and the failed entry keeps its old columns.
    EXPECT_EQ(list.RefreshEntriesOfFile("/a.fk", 180), 1);
    EXPECT_EQ(list.Entry(0).Columns[ColTitle], "New title");
    EXPECT_EQ(list.Entry(0).Columns[ColComposer], "New composer");
    EXPECT_EQ(list.Entry(0).Columns[ColSubtuneCount], "4");
    EXPECT_EQ(list.Entry(0).Columns[ColRate], "60");
    // The playtime becomes 180 s at the new rate 60: 10800, with the upper bits kept.
    EXPECT_EQ(list.Entry(0).Data, 0x0F000000u | 180 * 60);
    EXPECT_EQ(list.Entry(2).Columns[ColTitle], "old");
    EXPECT_EQ(list.RefreshEntriesOfFile("/none.fk", 180), -1);
    EXPECT_EQ(list.RefreshEntriesOfFile("/gone.fk", 180), -1);
    EXPECT_EQ(list.Entry(5).Columns[ColTitle], "old");

    // 180 seconds at 60 Hz (refreshed) and at 50 Hz (stored) both count as the old default.
    plugin.HasSubtuneTimes = 1;
    // Only entries whose playtime equals 180 s at their rate move to 240 s. Entry 3 holds 100 s at
    // 50, entry 4 has rate 0, and entry 5's read fails, so all three keep their values.
    list.ApplyDefaultPlaytime(180, 240);
    EXPECT_EQ(list.Entry(0).Columns[ColPlaytime], "04:00");
    EXPECT_EQ(list.Entry(0).Data, 0x0F000000u | 240 * 60);
    // With subtune times present, subtune 2 takes SubtuneTimes[2] = 75 s, and 75 × 60 = 4500.
    EXPECT_EQ(list.Entry(1).Columns[ColPlaytime], "01:15"); // its subtune's own time
    EXPECT_EQ(list.Entry(1).Data, EntryCurrent | 75 * 60);
    EXPECT_EQ(list.Entry(2).Columns[ColPlaytime], "04:00");
    EXPECT_EQ(list.Entry(2).Data, 240u * 50); // at the entry's own rate
    // Re-timing changes the playtime, not the stored rate column.
    EXPECT_EQ(list.Entry(2).Columns[ColRate], "50");
    EXPECT_EQ(list.Entry(3).Data, 100u * 50); // another playtime
    EXPECT_EQ(list.Entry(4).Data, 9000u);     // rate 0
    EXPECT_EQ(list.Entry(5).Data, 9000u);     // no plug-in
    // With AutoLength set, entry 0 keeps 04:00 even though 240 s is named as the old default.
    plugin.AutoLength = 1;
    list.ApplyDefaultPlaytime(240, 300);
    EXPECT_EQ(list.Entry(0).Columns[ColPlaytime], "04:00");
}

} // namespace
