// Loading plug-ins from the folder, refusing libraries that are not plug-ins, the open-file
// filter and the choice of a plug-in for a file.
#include "EngineTestSupport.h"

#include "platform/win/SharedField.h"

#include <algorithm>
#include <set>

namespace {

using namespace std::string_literals;

// Record and State are declared before Host, which holds references to both, so they are built
// first.
struct HostSetup {
    HostSetup() { fs::create_directories(Folder / "plugins"); }
    // Load returns the number of plug-ins that were taken.
    int Load() { return Host.LoadPlugins((Folder / "plugins").string()); }
    void Plugin(const char* library, const std::string& name) {
        AddPlugin(Folder / "plugins", library, name);
    }

    ScratchFolder Folder;
    PluginHostInfo Record{};
    PlayerState State;
    PluginHost Host{Record, State};
};

// The plain test plug-in and the one whose first extension slot is empty, in either order.
struct TwoPlugins : HostSetup {
    TwoPlugins() {
        Plugin(FAKE_PLUGIN, "fake.tiv");
        Plugin(FAKE_LATE_PLUGIN, "late.tiv");
    }
    // The load order follows the folder listing, which is not fixed. The fake plug-in's row is
    // found because only its first extension slot is filled.
    int FakeRow() const { return Host.Info(0).Extensions[0][0] != '\0' ? 0 : 1; }
};

// A set compares the names without regard to load order. GetModuleFileName gives the path of the
// link, not of the linked library.
std::set<std::string> Names(const PluginHost& host) {
    std::set<std::string> names;
    for (int i = 0; i < host.Count(); ++i) names.insert(GetModuleFileName(host.Info(i).ModuleHandle));
    return names;
}

TEST(PluginHost, LoadsPluginsAndRefusesLibrariesThatAreNone) {
    HostSetup s;
    s.Plugin(OSTREL_PLUGIN, "ostrel.tiv");
    s.Plugin(FAKE_PLUGIN, "FAKE.TIV");
    s.Plugin(FAKE_PARTIAL_PLUGIN, "partial.tiv");
    s.Plugin(FAKE_V2_PLUGIN, "future.tiv");
    // A name ending in .tivx is ignored without a problem entry, like the folder named folder.tiv.
    // That is why only three problems are listed.
    s.Plugin(FAKE_PLUGIN, "fake.tivx");
    WriteText(s.Folder / "plugins/x.tiv", "not a library\n");
    fs::create_directories(s.Folder / "plugins/folder.tiv");

    ASSERT_EQ(s.Load(), 2);
    EXPECT_EQ(Names(s.Host), (std::set<std::string>{(s.Folder / "plugins/ostrel.tiv").string(),
                                                    (s.Folder / "plugins/FAKE.TIV").string()}));
    // The problems are sorted because their order follows the folder listing.
    std::vector<std::string> problems = s.Host.Problems();
    std::sort(problems.begin(), problems.end());
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "future.tiv: made for another plug-in interface (version 2.00)");
    EXPECT_EQ(problems[1], "partial.tiv: not a plug-in of this player (no PluginHeaderEdit)");
    EXPECT_EQ(problems[2], "x.tiv: not a loadable library");
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(s.Host.Entries(i).FillSoundBuffer, nullptr);
        EXPECT_EQ(s.Host.Info(i).PluginVersion, 0x0100);
    }
    // The rows after the loaded plug-ins stay empty.
    EXPECT_EQ(s.Host.Info(2).ModuleHandle, nullptr);

    s.Host.UnloadPlugins();
    EXPECT_EQ(s.Host.Count(), 0);
    EXPECT_EQ(s.Host.Info(0).ModuleHandle, nullptr);
}

TEST(PluginHost, TakesNoMoreThanTheTableHolds) {
    HostSetup s;
    // 18 links go in against a table of 16: each extra plug-in gets its own problem entry.
    for (int i = 0; i < 18; ++i) s.Plugin(FAKE_PLUGIN, "fake" + std::to_string(i) + ".tiv");
    EXPECT_EQ(s.Load(), 16);
    EXPECT_EQ(s.Host.Problems().size(), 2u);
    EXPECT_NE(s.Host.Problems()[0].find("at most 16 plug-ins"), std::string::npos);
    EXPECT_EQ(s.Host.Info(16).ModuleHandle, nullptr);
}

TEST(PluginHost, FileFilterListsEveryExtensionThenPlaylistsAndAllFiles) {
    HostSetup empty;
    EXPECT_EQ(empty.Load(), 0);
    // The s suffix keeps the embedded NUL separators in the expected string. With no plug-ins, the
    // pattern after "All supported types" is empty.
    EXPECT_EQ(empty.Host.FileFilter(),
              "All supported types\0\0Tiv playlist files (*.tvl)\0*.tvl\0All files (*.*)\0*.*\0\0"s);

    HostSetup s;
    s.Plugin(FAKE_LATE_PLUGIN, "late.tiv");
    ASSERT_EQ(s.Load(), 1);
    EXPECT_EQ(s.Host.FileFilter(),
              "All supported types\0*.late\0Tiv playlist files (*.tvl)\0*.tvl\0All files (*.*)\0*.*\0\0"s);
    // Its first slot is empty: no name is taken by the prefix "late" either.
    EXPECT_EQ(s.Host.FileFilter(true), s.Host.FileFilter());

    HostSetup sndh;
    sndh.Plugin(OSTREL_PLUGIN, "ostrel.tiv");
    ASSERT_EQ(sndh.Load(), 1);
    // 33 characters cover the label, its NUL, the patterns and the closing NUL.
    EXPECT_EQ(sndh.Host.FileFilter().substr(0, 33), "All supported types\0*.snd;*.sndh\0"s);
    // With swapped names the prefixes follow: every file a plug-in takes.
    EXPECT_EQ(sndh.Host.FileFilter(true).substr(0, 46), "All supported types\0*.snd;*.sndh;snd.*;sndh.*\0"s);
    EXPECT_EQ(sndh.Host.FileFilter(false), sndh.Host.FileFilter());
}

TEST(PluginHost, ChoosesByExtensionOrSwappedNameWithoutRegardToCase) {
    TwoPlugins s;
    ASSERT_EQ(s.Load(), 2);
    const int fake = s.FakeRow();
    struct Case {
        const char* Path;
        bool Swap;
        // The cases show that only the last extension of the file name counts (a.b.fka), that a
        // folder's extension is not used, and that swapped names match only when Swap is set.
        int Expected; // 1: the fake plug-in, -1: none
    };
    // The last row: Amiga icons, whatever they are named after.
    const Case cases[] = {
        {"/m/song.fka", true, 1},         {"/m/SONG.FKA", false, 1},    {"/m/mdat.title", true, 1},
        {"/m/MDAT.Title", true, 1},       {"/m/mdat.title", false, -1}, {"/m/noextension", true, -1},
        {"/m.fka/noextension", true, -1}, {"/m/tune.late", true, -1},   {"/m/a.b.fka", true, 1},
        {"/m/mdat.info", true, -1},       {"/m/FKA.INFO", true, -1},    {"/m/mdat.title.info", true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.Host.FindPluginForFile(c.Path, "", c.Swap), c.Expected == 1 ? fake : -1) << c.Path;
}

TEST(PluginHost, CurrentPluginChangesOnlyForTheCurrentFileWhileSilent) {
    TwoPlugins s;
    ASSERT_EQ(s.Load(), 2);
    const int fake = s.FakeRow();
    // The current plug-in starts out as the other row, so any change made by FindPluginForFile can
    // be seen.
    StoreShared(s.State.CurrentPlugin, 1 - fake);

    // The chosen row is returned, but the current plug-in stays, because this is not the current
    // file.
    EXPECT_EQ(s.Host.FindPluginForFile("/m/other.fka", "/m/tune.fka", true), fake);
    EXPECT_EQ(LoadShared(s.State.CurrentPlugin), 1 - fake);

    // While a tune plays the audio thread renders through CurrentPlugin: it stays.
    StoreShared(s.Record.Playing, 1);
    EXPECT_EQ(s.Host.FindPluginForFile("/m/tune.fka", "/m/tune.fka", true), fake);
    EXPECT_EQ(LoadShared(s.State.CurrentPlugin), 1 - fake);

    StoreShared(s.Record.Playing, 0);
    // The path matches the current file without regard to case, and nothing is playing, so the
    // current plug-in becomes the chosen one.
    EXPECT_EQ(s.Host.FindPluginForFile("/m/TUNE.fka", "/m/tune.fka", true), fake);
    EXPECT_EQ(LoadShared(s.State.CurrentPlugin), fake);
}

TEST(PluginHost, EngineStartsOnlyWithAPluginAndSetsTheForcedShellVersion) {
    MessageBoxRecorder boxes;
    // The recorder is created before this engine, so the error box of the failed Initialise is
    // recorded.
    EngineSetup none("[Debug]\nForceShellVersion=0x17A41\n");
    // The engine is built by hand and not through Start, whose EXPECT_TRUE would fail here.
    auto engine = std::make_unique<PlayerEngine>((none.Folder / "tiv.ini").string(),
                                                 (none.Folder / "plugins/").string());
    EXPECT_FALSE(engine->Initialise(none.Window));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "TIV plugin(s) not found !!!\nProgram termination");
    EXPECT_EQ(boxes.Boxes[0].Caption, "TIV - Initialisation error");
    // The forced version is kept even though start-up failed, and only its low 16 bits remain:
    // 0x17A41 becomes 0x7A41.
    EXPECT_EQ(engine->Host.ShellVersion, 0x7A41);

    EngineSetup one;
    one.Plugin(FAKE_PLUGIN, "fake.tiv");
    PlayerEngine& started = one.Start();
    // Without a forced version, the engine reports 0x0100.
    EXPECT_EQ(started.Host.ShellVersion, 0x0100);
    EXPECT_EQ(started.Host.TuneLength, 0xFFFFFF);
    EXPECT_EQ(started.Host.ReplayRate, 50);
    EXPECT_FLOAT_EQ(started.Host.StereoMix, 0.25f);
    // The plug-in's init ran exactly once while the engine started.
    EXPECT_EQ(one.Stats().Inits.load(), 1);
}

} // namespace
