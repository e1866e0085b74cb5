// Adding tune files and folders as playlist entries, the entry data word and missing files.
#include "EngineTestSupport.h"

#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/playlist/PlaylistEntries.h"

#include <cstring>

namespace {

// A tune source for the list's rules: files ending in ".fk" whose text is the subtune count.
struct FakeTunes {
    // Plugin and Tune are what every lookup hands back, so a test may change Plugin between adds
    // (as UseDefaultSubtune is changed below) and the next lookup sees the new value.
    PluginInfo Plugin{};
    TuneInfo Tune{};
    // The lambda captures this, so the FakeTunes must outlive any list built on its lookup. A path
    // that is shorter than 3 characters, does not end in ".fk" or is not on disk fails the lookup.
    // Otherwise the fixed Tune is copied, with SubtuneCount read from the file's text: a file
    // holding "5" gives five subtunes.
    TuneLookup Lookup() {
        return [this](const std::string& path, PluginInfo& plugin, TuneInfo& tune) {
            if (path.size() < 3 || path.substr(path.size() - 3) != ".fk" || !fs::exists(path)) return false;
            plugin = Plugin;
            tune = Tune;
            tune.SubtuneCount = std::stoi(ReadText(path));
            return true;
        };
    }
    // DefaultSubtune 3 is the subtune an unresolved add picks once Plugin.UseDefaultSubtune is
    // set. ReplayRate 50 with the 180 s fallback gives the 180 × 50 = 9000-tick length checked
    // below.
    FakeTunes() {
        std::strcpy(Tune.Title, "Title");
        std::strcpy(Tune.Composer, "Composer");
        Tune.DefaultSubtune = 3;
        Tune.ReplayRate = 50;
    }
};

// The subtune count becomes the file's whole text, which the lookup reads back; the full path is
// returned.
std::string Tune(const ScratchFolder& folder, const std::string& name, int subtunes) {
    WriteText(folder / name, std::to_string(subtunes));
    return (folder / name).string();
}

std::vector<int> Subtunes(const PlaylistEntries& list) {
    std::vector<int> subtunes;
    for (int i = 0; i < list.Count(); ++i) subtunes.push_back(list.Entry(i).Subtune());
    return subtunes;
}

// AddFile returns the row just past what it put in. For example, five subtunes appended to an
// empty list give 5, and one entry inserted at row 2 gives 3.
TEST(PlaylistEntries, AddsEverySubtuneOrTheOneToPlay) {
    ScratchFolder folder;
    FakeTunes tunes;
    PlaylistEntries list(tunes.Lookup());
    const std::string five = Tune(folder, "Five.fk", 5);

    // Resolved (true) gives one entry per subtune, and the first add to an empty list marks row 0
    // current.
    EXPECT_EQ(list.AddFile(five, -1, {true, 180}), 5);
    EXPECT_EQ(Subtunes(list), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(list.FindCurrentEntry(), 0);
    EXPECT_EQ(list.Entry(4).Path(), five); // the name keeps its letter case
    EXPECT_EQ(list.Entry(4).SubtuneCount(), 5);
    // The fake plug-in has neither AutoLength nor subtune times, so the playtime falls back to the
    // 180 s passed in: "03:00" and 180 × 50 ticks.
    EXPECT_EQ(list.Entry(4).Columns[ColPlaytime], "03:00");
    EXPECT_EQ(list.Entry(4).Length(), 180u * 50u);

    // Appending to a list with a current entry marks nothing more; unresolved gives one entry.
    EXPECT_EQ(list.AddFile(five, -1, {false, 180}), 6);
    EXPECT_EQ(list.Entry(5).Subtune(), 1);
    // With UseDefaultSubtune set, the single unresolved entry is the tune's default subtune 3,
    // inserted at row 2.
    tunes.Plugin.UseDefaultSubtune = 1;
    EXPECT_EQ(list.AddFile(five, 2, {false, 180}), 3);
    EXPECT_EQ(list.Entry(2).Subtune(), 3);
    EXPECT_EQ(list.FindCurrentEntry(), 0);

    // Inserting at row 0 of a list without a current entry marks the default subtune's entry.
    list.ClearCurrentEntry();
    // The five subtunes go in at rows 0-4, so the default subtune 3 lands at row 2 and becomes the
    // current entry.
    EXPECT_EQ(list.AddFile(five, 0, {true, 180}), 5);
    EXPECT_EQ(list.FindCurrentEntry(), 2);
    EXPECT_EQ(list.Entry(2).Subtune(), 3);

    // Nothing to add: the index comes back unchanged.
    EXPECT_EQ(list.AddFile(Tune(folder, "none.fk", 0), 4, {true, 180}), 4);
    EXPECT_EQ(list.AddFile((folder / "gone.fk").string(), 4, {true, 180}), 4);
    // 5 + 1 + 1 + 5 rows; the two empty adds put in nothing.
    EXPECT_EQ(list.Count(), 12);
}

TEST(PlaylistEntries, StopsAtAThousandEntries) {
    ScratchFolder folder;
    FakeTunes tunes;
    PlaylistEntries list(tunes.Lookup());
    const std::string one = Tune(folder, "one.fk", 1);
    // Each single-subtune append returns the new count, leaving one free row after 999.
    for (int i = 0; i < 999; ++i) ASSERT_EQ(list.AddFile(one, -1, {true, 180}), i + 1);
    // Only the first of the four subtunes fits, so the result is 1000 and row 999 holds subtune 1.
    EXPECT_EQ(list.AddFile(Tune(folder, "many.fk", 4), -1, {true, 180}), 1000);
    EXPECT_EQ(list.Entry(999).Subtune(), 1);
    // A full list takes nothing, and both file and folder adds return -1. The order keeps the same
    // 1000 rows.
    EXPECT_EQ(list.AddFile(one, -1, {true, 180}), -1);
    EXPECT_EQ(list.AddFolder(folder.Path.string(), -1, {true, 180}), -1);
    EXPECT_EQ(list.Order().Count(), 1000);
}

// What a folder, a tune or an operation of several adds cannot take is counted and told once,
// with the words a playlist file that does not fit uses.
TEST(PlaylistEntries, EntriesLeftOutForWantOfRoomAreToldOncePerOperation) {
    ScratchFolder folder;
    FakeTunes tunes;
    // "big" holds three tunes of 400 subtunes each, 1200 entries. "small" holds one tune of 7 plus
    // a text file the lookup refuses. The trailing '/' on small still yields the name "small" in
    // the notice.
    fs::create_directories(folder / "big");
    fs::create_directories(folder / "small");
    for (const char* name : {"big/a.fk", "big/b.fk", "big/c.fk"}) Tune(folder, name, 400);
    Tune(folder, "small/d.fk", 7);
    WriteText(folder / "small/notes.txt", "");
    const std::string big = (folder / "big").string(), small = (folder / "small/").string();
    const std::string five = Tune(folder, "Five.fk", 5);
    const std::string left = ", but the list takes no more than 1000: ";

    struct Case {
        const char* Name;
        int Before; // entries in the list
        // Add runs against a list already holding Before entries; Result is its return and Told
        // the notices in order.
        std::function<int(PlaylistEntries&)> Add;
        int Result;
        std::vector<std::string> Told;
    };
    const std::vector<Case> cases = {
        {"folder",
         0,
         [&](PlaylistEntries& l) {
             // Into an empty list 1000 of 1200 fit, so 200 are left out.
             return l.AddFolder(big, -1, {true, 180});
         },
         1000,
         {"The folder \"big\" holds 1200 entries" + left + "200 entries were left out."}},
        {"folder onto a full list",
         1000,
         [&](PlaylistEntries& l) {
             return l.AddFolder(small, 0, {true, 180});
         },
         -1,
         {"The folder \"small\" holds 7 entries" + left + "7 entries were left out."}},
        {"subtunes of a tune",
         998,
         [&](PlaylistEntries& l) {
             // 998 + 2 fit at row 3, so the return is 3 + 2 = 5 and 3 are left out.
             return l.AddFile(five, 3, {true, 180});
         },
         5,
         {"The tune \"Five.fk\" holds 5 entries" + left + "3 entries were left out."}},
        {"one entry of a tune",
         1000,
         [&](PlaylistEntries& l) {
             return l.AddFile(five, -1, {false, 180});
         },
         -1,
         {"The tune \"Five.fk\" holds 1 entry" + left + "1 entry was left out."}},
        {"several at once",
         990,
         [&](PlaylistEntries& l) {
             // While operation lives, the three folders count as one: 7 + 1200 + 7 = 1214. After
             // 990 rows, small's 7 and 3 of big fit, leaving 1204 out. One notice for all three is
             // in told once Add returns.
             PlaylistEntries::Adding operation(l);
             int index = l.AddFolder(small, -1, {true, 180});
             index = l.AddFolder(big, index, {true, 180});
             return l.AddFolder(small, index, {true, 180});
         },
         -1,
         {"The 3 folders hold 1214 entries" + left + "1204 entries were left out."}},
        {"tunes and a folder at once",
         995,
         [&](PlaylistEntries& l) {
             PlaylistEntries::Adding operation(l);
             // 995 + 5 subtunes fill the list, so the folder's 7 are left out and the last add
             // returns -1. The notice speaks of "files and folders" because a file and a folder
             // were mixed.
             l.AddFile(five, -1, {true, 180});
             return l.AddFolder(small, -1, {true, 180});
         },
         -1,
         {"The 2 files and folders hold 12 entries" + left + "7 entries were left out."}},
        {"all fits",
         992,
         [&](PlaylistEntries& l) {
             // 992 + 7 = 999 leaves room, so no notice is given.
             return l.AddFolder(small, -1, {true, 180});
         },
         999,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PlaylistEntries list(tunes.Lookup());
        std::vector<std::string> told;
        list.ReportLeftOut = [&](const std::string& notice) { told.push_back(notice); };
        // InsertEntry takes the row as given, so its path need not exist for the lookup.
        PlaylistEntry filler;
        filler.Columns = {"t", "c", "1", "03:00", "/nowhere.fk", "1", "50"};
        for (int i = 0; i < c.Before; ++i) list.InsertEntry(-1, filler);
        EXPECT_EQ(c.Add(list), c.Result);
        // Every case that tells something ends with the list full; only "all fits" stops at 999.
        EXPECT_EQ(list.Count(), c.Told.empty() ? 999 : 1000);
        EXPECT_EQ(told, c.Told);
        // The next operation starts counting afresh.
        told.clear();
        list.DeleteAll();
        EXPECT_EQ(list.AddFile(five, -1, {true, 180}), 5);
        EXPECT_TRUE(told.empty());
    }
}

TEST(PlaylistEntries, AddsAFoldersTunesButNoPlaylistOrSubfolder) {
    ScratchFolder folder;
    FakeTunes tunes;
    PlaylistEntries list(tunes.Lookup());
    Tune(folder, "a.fk", 2);
    Tune(folder, "b.fk", 1);
    // The .TVL file is a playlist and sub.fk is a folder named like a tune; the folder add takes
    // neither.
    WriteText(folder / "TUNE.TVL", "");
    WriteText(folder / "notes.txt", "");
    fs::create_directories(folder / "sub.fk");
    Tune(folder, "sub.fk/c.fk", 1);
    std::vector<std::string> read;
    // Records each playlist path it is handed and returns the row unchanged, so nothing is added
    // through it.
    list.PlaylistFileReader = [&](const std::string& path, int index) {
        read.push_back(path);
        return index;
    };

    // a.fk's two subtunes and b.fk; the read list stays empty because the folder's TUNE.TVL is
    // skipped.
    EXPECT_EQ(list.AddFolder(folder.Path.string(), 0, {true, 180}), 3);
    EXPECT_TRUE(read.empty());
    // A folder that does not exist adds nothing and returns the index given.
    EXPECT_EQ(list.AddFolder((folder / "empty").string(), 3, {true, 180}), 3);
    // A playlist file named directly goes to PlaylistFileReader with the row, and its result is
    // AddFile's.
    EXPECT_EQ(list.AddFile((folder / "TUNE.TVL").string(), 1, {true, 180}), 1);
    EXPECT_EQ(read, (std::vector<std::string>{(folder / "TUNE.TVL").string()}));
}

TEST(PlaylistEntries, PlaytimeRuleAndDataWord) {
    struct Case {
        uint8_t AutoLength, HasTimes;
        int32_t Subtune;
        uint16_t Seconds;
        int32_t Rate;
        const char* Text;
        uint32_t Length;
    };
    // 3725 s shows as "02:05" and 65535 s as "12:15": the text keeps minutes and seconds only.
    // Without AutoLength, a zero or absent time falls back to the 180 s passed in.
    const Case cases[] = {
        {1, 0, 1, 0, 50, "<Auto>", 0},
        {1, 0, 1, 3725, 50, "02:05", 3725 * 50},
        {0, 1, 2, 0, 50, "03:00", 180 * 50},
        {0, 1, 2, 90, 200, "01:30", 90 * 200},
        {0, 0, 2, 90, 50, "03:00", 180 * 50},
        {0, 1, 150, 0, 50, "03:00", 180 * 50}, // beyond the time table: no time known
        {1, 0, 255, 0, 50, "<Auto>", 0},
        {0, 1, 2, 65535, 1000, "12:15", EntryLengthMask}, // longer than the word holds: clamped
    };
    for (const Case& c : cases) {
        PluginInfo plugin{};
        plugin.AutoLength = c.AutoLength;
        plugin.HasSubtuneTimes = c.HasTimes;
        TuneInfo tune{};
        tune.ReplayRate = c.Rate;
        // Subtunes 150 and 255 get no time written here.
        if (c.Subtune < 100) tune.SubtuneTimes[c.Subtune] = c.Seconds;
        const Playtime time = PlaytimeOf(plugin, tune, c.Subtune, 180);
        EXPECT_EQ(time.Text, c.Text) << c.Subtune << " " << c.Seconds;
        // WithLength leaves the flag bits standing and puts seconds × rate in the low bits, e.g.
        // 3725 × 50 = 186250. 65535 × 1000 is larger than EntryLengthMask, so it is cut to the
        // mask.
        EXPECT_EQ(WithLength(EntryCurrent | 0x0F000000 | 0xC0000000, time.Seconds * c.Rate),
                  EntryCurrent | 0x0F000000 | 0xC0000000 | c.Length);
    }
}

TEST(PlaylistEntries, FlagsEntriesWhoseFileIsGone) {
    ScratchFolder folder;
    FakeTunes tunes;
    PlaylistEntries list(tunes.Lookup());
    const std::string a = Tune(folder, "a.fk", 1);
    list.AddFile(a, -1, {true, 180});
    list.AddFile(Tune(folder, "b.fk", 1), -1, {true, 180});
    // CheckMissing reports whether the file is gone and keeps EntryMissing in the row's Data in
    // step with it.
    EXPECT_FALSE(list.CheckMissing(0));
    fs::remove(a);
    EXPECT_TRUE(list.CheckMissing(0));
    EXPECT_FALSE(list.CheckMissing(1));
    // The current mark and the 9000-tick length stay beside the missing flag.
    EXPECT_EQ(list.Entry(0).Data, EntryCurrent | EntryMissing | (180u * 50u));
    Tune(folder, "a.fk", 1);
    EXPECT_FALSE(list.CheckMissing(0));
    // The file is back, so the flag is dropped again.
    EXPECT_EQ(list.Entry(0).Data, EntryCurrent | (180u * 50u));
}

TEST(PlaylistEntries, AddsRealTunesThroughThePlugin) {
    EngineSetup setup;
    setup.Plugin(OSTREL_PLUGIN, "ostrel.tiv");
    PlayerEngine& engine = setup.Start();
    PlaylistEntries list(HostTuneLookup(engine));
    const std::string tune = std::string(TIV_TESTDATA) + "/sndh/plain/Dunn__Operation_Thunderbolt.sndh";
    ASSERT_TRUE(fs::exists(tune));

    // Operation Thunderbolt reports two subtunes through the real plug-in.
    EXPECT_EQ(list.AddFile(tune, -1, {true, 180}), 2);
    EXPECT_EQ(Subtunes(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.Entry(1).Path(), tune);
    EXPECT_FALSE(list.Entry(0).Columns[ColTitle].empty());
    EXPECT_GT(list.Entry(0).Rate(), 0);
    EXPECT_EQ(list.FindCurrentEntry(), 0);
    // A missing file and a file no plug-in takes add nothing and return the row given.
    EXPECT_EQ(list.AddFile(std::string(TIV_TESTDATA) + "/sndh/plain/none.sndh", 2, {true, 180}), 2);
    EXPECT_EQ(list.AddFile(std::string(TIV_TESTDATA) + "/MANIFEST.tsv", 2, {true, 180}), 2);
    // Unresolved adds one entry for the whole tune.
    EXPECT_EQ(list.AddFile(tune, -1, {false, 180}), 3);
}

} // namespace
