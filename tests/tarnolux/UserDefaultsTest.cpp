// The user defaults: typed values surviving a save and a new start, the file's place, and saves
// that fail or are killed leaving the old file whole.

#include "TestSupport.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

using mac::PropertyList;
using mac::UserDefaults;
using testsupport::TempFolder;

namespace {

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A defaults file in folder holding "LastPlayList".
std::string savedDefaults(const TempFolder& folder, const std::string& lastPlayList) {
    const std::string path = folder.file("tarnolux.plist");
    UserDefaults defaults(path);
    defaults.setString("LastPlayList", lastPlayList);
    EXPECT_TRUE(defaults.synchronize());
    return path;
}

} // namespace

TEST(UserDefaults, EveryKindOfValueSurvivesASaveAndANewStart) {
    TempFolder folder;
    const std::string path = folder.file("prefs/tarnolux.plist");
    const auto when = PropertyList::Date(std::chrono::seconds(1700000000));
    const auto beforeReference = PropertyList::Date(std::chrono::seconds(946684800)); // 2000-01-01
    {
        UserDefaults defaults(path);
        defaults.setBool("SetShowPlaylist", true);
        defaults.setInteger("Playlist_Main Library_index", -1);
        defaults.setInteger("tbcol_length", 15876000);
        defaults.setReal("VolumeSetting", 87.5);
        defaults.setString("LastPlayList", "Ünïcode & <tags>");
        defaults.setData("PlaylistFont", std::string("a\0b\xff", 4));
        defaults.setDate("tbcol5", when);
        defaults.setDate("old", beforeReference);
        defaults.setStringArray("TableLibs", {"MilkyPlay", "BASSMOD"});
        PropertyList row;
        row.setString("tbcol1", "a.mod");
        std::vector<PropertyList> rows;
        rows.push_back(row.copy());
        rows.push_back(row.copy());
        defaults.setDictionaryArray("Playlist_Main Library", rows);
        defaults.setDictionary("nested", row);
        ASSERT_TRUE(defaults.synchronize());
    }
    const std::vector<uint8_t> bytes = testsupport::readAll(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "<?xml");

    UserDefaults again(path);
    EXPECT_EQ(again.boolForKey("SetShowPlaylist"), true);
    EXPECT_EQ(again.integerForKey("Playlist_Main Library_index"), -1);
    EXPECT_EQ(again.integerForKey("tbcol_length"), 15876000);
    EXPECT_EQ(again.numberForKey("VolumeSetting"), 87.5);
    EXPECT_EQ(again.integerForKey("VolumeSetting"), std::nullopt);
    EXPECT_EQ(again.stringForKey("LastPlayList"), "Ünïcode & <tags>");
    EXPECT_EQ(again.dataForKey("PlaylistFont"), std::string("a\0b\xff", 4));
    EXPECT_EQ(again.dateForKey("tbcol5"), when);
    EXPECT_EQ(again.dateForKey("old"), beforeReference);
    EXPECT_EQ(again.stringArrayForKey("TableLibs"), (std::vector<std::string>{"MilkyPlay", "BASSMOD"}));
    const auto rows = again.dictionaryArrayForKey("Playlist_Main Library");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[1].stringForKey("tbcol1"), "a.mod");
    EXPECT_EQ(again.dictionaryForKey("nested")->stringForKey("tbcol1"), "a.mod");
    // A key of another kind reads as absent.
    EXPECT_EQ(again.stringForKey("SetShowPlaylist"), std::nullopt);
    EXPECT_EQ(again.dictionaryArrayForKey("LastPlayList"), std::nullopt);

    again.removeObjectForKey("LastPlayList");
    EXPECT_FALSE(again.contains("LastPlayList"));
    EXPECT_TRUE(again.contains("SetShowPlaylist"));
}

TEST(UserDefaults, LivesInTheConfigFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string old = saved != nullptr ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(UserDefaults::standardPath(), "/tmp/xdg-test/tarnolux/tarnolux.plist");
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(UserDefaults::standardPath(),
              std::string(std::getenv("HOME")) + "/.config/tarnolux/tarnolux.plist");
    if (saved != nullptr)
        setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(UserDefaults, AKilledSaveLeavesTheOldFile) {
    TempFolder folder;
    const std::string path = savedDefaults(folder, "old");
    UserDefaults defaults(path);
    defaults.setString("LastPlayList", "new");
    defaults.beforeReplace = [] { std::raise(SIGKILL); };
    EXPECT_EXIT(defaults.synchronize(), testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(UserDefaults(path).stringForKey("LastPlayList"), "old");

    defaults.beforeReplace = nullptr;
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).stringForKey("LastPlayList"), "new");
}

TEST(UserDefaults, AFailedSaveReportsItAndKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = savedDefaults(folder, "old");
    // A folder that cannot be made (a file stands in its place) fails the save, even for root.
    UserDefaults below(path + "/inside.plist");
    below.setString("LastPlayList", "new");
    EXPECT_FALSE(below.synchronize());
    EXPECT_EQ(UserDefaults(path).stringForKey("LastPlayList"), "old");
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"tarnolux.plist"});
}

TEST(UserDefaults, ADamagedFileIsKeptAsideNotOverwritten) {
    TempFolder folder;
    const std::string file = folder.write("tarnolux.plist", {'<', 'p', 'l', 'i', 's', 't', '>', 'x'});
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.keys().empty());
    // Kept at once, so that the user can be told where.
    EXPECT_TRUE(defaults.wasDamaged());
    EXPECT_EQ(defaults.damagedCopy(), file + ".damaged");
    EXPECT_EQ(testsupport::readAll(file + ".damaged").size(), 8u);
    defaults.setInteger("id", 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"tarnolux.plist", "tarnolux.plist.damaged"}));
    EXPECT_EQ(testsupport::readAll(file + ".damaged").size(), 8u);
    EXPECT_EQ(UserDefaults(file).integerForKey("id"), 1);
    EXPECT_FALSE(UserDefaults(file).wasDamaged());

    // A second damage keeps the first copy.
    folder.write("tarnolux.plist", {'<', 'x'});
    const UserDefaults again(file);
    EXPECT_EQ(again.damagedCopy(), file + ".damaged.2");
    EXPECT_EQ(testsupport::readAll(file + ".damaged").size(), 8u);
    EXPECT_EQ(testsupport::readAll(file + ".damaged.2").size(), 2u);
}
