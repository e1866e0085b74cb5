// The user defaults: typed values surviving a save and a new start, the file's place, and saves
// that fail or are killed leaving the old file whole.

#include "TestSupport.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using mac::PropertyList;
using mac::UserDefaults;
using testsupport::TempFolder;

namespace {

// Sorted names of the entries directly in folder, so tests can compare against an exact list and
// notice any leftover temporary or backup file.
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
    // Writes the file through UserDefaults itself, so each test starts from a file the code
    // accepts.
    UserDefaults defaults(path);
    defaults.setString("LastPlayList", lastPlayList);
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(defaults.synchronize());
    return path;
}

} // namespace

TEST(UserDefaults, EveryKindOfValueSurvivesASaveAndANewStart) {
    TempFolder folder;
    // The "prefs" folder does not exist yet, so the save has to create it.
    const std::string path = folder.file("prefs/tarnolux.plist");
    const auto when = PropertyList::Date(std::chrono::seconds(1700000000));
    const auto beforeReference = PropertyList::Date(std::chrono::seconds(946684800)); // 2000-01-01
    {
        UserDefaults defaults(path);
        defaults.setBool("SetShowPlaylist", true);
        // A negative value and one wider than 16 bits check that integers keep their sign and
        // width.
        defaults.setInteger("Playlist_Main Library_index", -1);
        defaults.setInteger("tbcol_length", 15876000);
        defaults.setReal("VolumeSetting", 87.5);
        defaults.setString("LastPlayList", "Ünïcode & <tags>");
        // The length argument keeps the embedded NUL that a C-string constructor would cut off;
        // 0xFF checks a byte above 127.
        defaults.setData("PlaylistFont", std::string("a\0b\xff", 4));
        defaults.setDate("tbcol5", when);
        defaults.setDate("old", beforeReference);
        defaults.setStringArray("TableLibs", {"MilkyPlay", "BASSMOD"});
        PropertyList row;
        row.setString("tbcol1", "a.mod");
        std::vector<PropertyList> rows;
        // Two separate copies of the same row go into the array.
        rows.push_back(row.copy());
        rows.push_back(row.copy());
        defaults.setDictionaryArray("Playlist_Main Library", rows);
        defaults.setDictionary("nested", row);
        // The block ends this instance before the file is read back; ASSERT stops the test if the
        // save fails.
        ASSERT_TRUE(defaults.synchronize());
    }
    const std::vector<uint8_t> bytes = testsupport::readAll(path);
    // The file is expected as an XML property list, judged by its first five bytes.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "<?xml");

    UserDefaults again(path);
    EXPECT_EQ(again.boolForKey("SetShowPlaylist"), true);
    EXPECT_EQ(again.integerForKey("Playlist_Main Library_index"), -1);
    EXPECT_EQ(again.integerForKey("tbcol_length"), 15876000);
    EXPECT_EQ(again.numberForKey("VolumeSetting"), 87.5);
    // A real reads as a number but not as an integer: 87.5 gives nullopt rather than being
    // truncated.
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

    // Removal shows at once through contains, before any save.
    again.removeObjectForKey("LastPlayList");
    EXPECT_FALSE(again.contains("LastPlayList"));
    EXPECT_TRUE(again.contains("SetShowPlaylist"));
}

TEST(UserDefaults, LivesInTheConfigFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string old = saved != nullptr ? saved : "";
    // An absolute XDG_CONFIG_HOME is used as the base, with "tarnolux/tarnolux.plist" appended.
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(UserDefaults::standardPath(), "/tmp/xdg-test/tarnolux/tarnolux.plist");
    // A relative value is ignored and HOME/.config is used instead, since the XDG base directory
    // rules accept only absolute paths.
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(UserDefaults::standardPath(),
              std::string(std::getenv("HOME")) + "/.config/tarnolux/tarnolux.plist");
    // Restores the earlier value, or removes the variable if there was none, so later tests see
    // the environment unchanged.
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
    // The hook runs inside synchronize; killing the process there stands for a crash in the middle
    // of a save.
    defaults.beforeReplace = [] { std::raise(SIGKILL); };
    // EXPECT_EXIT runs the save in a child process, so only the child dies and the parent can then
    // read the file.
    EXPECT_EXIT(defaults.synchronize(), testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(UserDefaults(path).stringForKey("LastPlayList"), "old");

    // The parent never ran the save, so its change is still pending; clearing the hook lets that
    // same change be written.
    defaults.beforeReplace = nullptr;
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).stringForKey("LastPlayList"), "new");
}

// A save that changes nothing writes nothing (with a large library a write takes seconds); any
// real change, a removal included, is written.
TEST(UserDefaults, OnlyChangesAreWritten) {
    TempFolder folder;
    const std::string path = savedDefaults(folder, "old");
    UserDefaults defaults(path);
    int writes = 0;
    // Counting the hook's calls counts writes, on the expectation that a save which changes
    // nothing never reaches it.
    defaults.beforeReplace = [&] { ++writes; };
    PropertyList row;
    row.setString("name", "a.mod");
    const auto storeEverything = [&] {
        // "old" is the value already in the file, stored here among new keys.
        defaults.setString("LastPlayList", "old");
        defaults.setInteger("id", 7);
        defaults.setStringArray("names", {"a", "b"});
        defaults.setDictionaryArray("rows", std::vector<PropertyList>(1));
        defaults.setDictionary("row", row);
    };
    // Just after loading, nothing differs from the file, so there is no write.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(writes, 0) << "as read";
    storeEverything();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(writes, 1);
    // Storing equal values again, freshly built arrays and dictionary included, is no change:
    // values compare by content.
    storeEverything();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(writes, 1) << "the same values again";
    // Changing the local row has no effect until it is stored again with setDictionary.
    row.setString("name", "b.mod");
    defaults.setDictionary("row", row);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(writes, 2) << "a nested change";
    // Removing an existing key is a change; removing a key that is absent adds no write of its
    // own.
    defaults.removeObjectForKey("id");
    defaults.removeObjectForKey("missing");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(writes, 3);
    const UserDefaults stored(path);
    EXPECT_FALSE(stored.contains("id"));
    EXPECT_EQ(stored.dictionaryForKey("row")->stringForKey("name"), "b.mod");
}

TEST(UserDefaults, AFailedSaveReportsItAndKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = savedDefaults(folder, "old");
    // A folder that cannot be made (a file stands in its place) fails the save, even for root.
    UserDefaults below(path + "/inside.plist");
    below.setString("LastPlayList", "new");
    EXPECT_FALSE(below.synchronize());
    EXPECT_EQ(UserDefaults(path).stringForKey("LastPlayList"), "old");
    // Only the original file remains, so the failed save left no partial or temporary file.
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"tarnolux.plist"});
}

TEST(UserDefaults, ADamagedFileIsKeptAsideNotOverwritten) {
    TempFolder folder;
    // Eight bytes that begin like a property list but do not parse.
    const std::string file = folder.write("tarnolux.plist", {'<', 'p', 'l', 'i', 's', 't', '>', 'x'});
    UserDefaults defaults(file);
    // A damaged file loads as empty defaults.
    EXPECT_TRUE(defaults.keys().empty());
    // Kept at once, so that the user can be told where.
    EXPECT_TRUE(defaults.wasDamaged());
    // The copy's name is the file's path with ".damaged" appended.
    EXPECT_EQ(defaults.damagedCopy(), file + ".damaged");
    // The copy holds all 8 original bytes.
    EXPECT_EQ(testsupport::readAll(file + ".damaged").size(), 8u);
    defaults.setInteger("id", 1);
    // Saving replaces the damaged file with a good one and leaves the copy untouched.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"tarnolux.plist", "tarnolux.plist.damaged"}));
    EXPECT_EQ(testsupport::readAll(file + ".damaged").size(), 8u);
    EXPECT_EQ(UserDefaults(file).integerForKey("id"), 1);
    // The rewritten file reads cleanly.
    EXPECT_FALSE(UserDefaults(file).wasDamaged());

    // A second damage keeps the first copy.
    folder.write("tarnolux.plist", {'<', 'x'});
    const UserDefaults again(file);
    // ".damaged" is already taken, so the new copy gets ".damaged.2" and the first keeps its 8
    // bytes.
    EXPECT_EQ(again.damagedCopy(), file + ".damaged.2");
    EXPECT_EQ(testsupport::readAll(file + ".damaged").size(), 8u);
    EXPECT_EQ(testsupport::readAll(file + ".damaged.2").size(), 2u);
}

namespace {

// reserve avoids repeated growth in the 100000-fold cases.
std::string repeated(const std::string& text, size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) result += text;
    return result;
}

std::string xmlList(const std::string& body) {
    // Wraps body in the XML declaration and plist element, so the cases differ only in their
    // nesting.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// A root dictionary holding key "k" whose value is levels arrays, one inside the other.
std::string nestedArrays(size_t levels) {
    // The root dictionary adds one level, so levels arrays make levels + 1 deep: 64 arrays make
    // 65.
    return xmlList("<dict><key>k</key>" + repeated("<array>", levels) + repeated("</array>", levels) +
                   "</dict>");
}

// A binary list of the given objects (their encoded bytes), object 0 the root; references and
// offsets two bytes wide.
std::string binaryList(const std::vector<std::string>& objects) {
    // Each object's offset goes into table as two bytes, high byte first, so these lists must stay
    // under 64 KiB.
    std::string data = "bplist00", table;
    for (const std::string& object : objects) {
        table += char(data.size() >> 8);
        table += char(data.size() & 0xFF);
        data += object;
    }
    const size_t tableOffset = data.size();
    data += table;
    // Only low bytes are set: the object count in byte 15, so at most 255 objects, and the table
    // offset in bytes 30 and 31, high byte first; every other field stays zero.
    std::string trailer(32, '\0');
    trailer[6] = 2; // offset size
    trailer[7] = 2; // reference size
    trailer[15] = char(objects.size());
    trailer[31] = char(tableOffset & 0xFF);
    trailer[30] = char(tableOffset >> 8);
    return data + trailer;
}

std::string ref(size_t object) {
    // Two bytes, high first, matching the reference size set in the trailer.
    return {char(object >> 8), char(object & 0xFF)};
}

// A marker followed by references to objects first to last.
std::string refs(std::string marker, size_t first, size_t last) {
    for (size_t object = first; object <= last; ++object) marker += ref(object);
    return marker;
}

// Root {"k": object 2}, then arrays from object 2 on, each referring width times to the next;
// the last one holds a text.
std::string sharedArrays(size_t levels, size_t width) {
    // Object 0 is the root, referring to objects 1 and 2; object 1 is the key text; each array
    // pushed next refers width times to the object that follows it.
    std::vector<std::string> objects{refs("\xD1", 1, 2), "\x51k"};
    for (size_t level = 0; level < levels; ++level)
        objects.push_back(std::string(1, char(0xA0 | width)) + repeated(ref(objects.size() + 1), width));
    objects.push_back("\x51x");
    return binaryList(objects);
}

} // namespace

// Files no program writes but which exhaust libplist's recursion or its expansion of shared
// objects: each is refused at once like any damaged file and the defaults start empty. Each runs
// in a child that an alarm ends, so that a hang or a crash fails only its own case.
TEST(UserDefaults, ListsNestedOrSharedBeyondAnyRealFileAreKeptAsideAsDamaged) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Shared references let a few hundred bytes stand for 14^14 leaves once expanded; the
    // self-holding array is a cycle, and ref(7) points past the two objects that exist.
    const Case cases[] = {
        {"30000 nested arrays", nestedArrays(30000)},
        {"64 arrays in the root: 65 deep", nestedArrays(64)},
        {"100000 nested dictionaries",
         xmlList(repeated("<dict><key>k</key>", 100000) + "<true/>" + repeated("</dict>", 100000))},
        {"14 arrays each referring 14 times to the next", sharedArrays(14, 14)},
        {"200 arrays each referring once to the next", sharedArrays(200, 1)},
        {"64 arrays each referring once to the next: 65 deep", sharedArrays(64, 1)},
        {"an array holding itself", binaryList({refs("\xD1", 1, 2), "\x51k", refs("\xA1", 2, 2)})},
        {"a reference past the last object", binaryList({refs("\xD1", 1, 1) + ref(7), "\x51k"})},
    };
    // The file is tiny, so its refusal must come from expansion and not from size.
    ASSERT_LT(sharedArrays(14, 14).size(), 512u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.write("tarnolux.plist", {c.bytes.begin(), c.bytes.end()});
        // alarm(20) ends a hang with SIGALRM, which is not exit code 0, so the case fails; code 1
        // means the damaged file still gave keys, and code 2 that the save after it failed.
        EXPECT_EXIT(
            {
                ::alarm(20);
                UserDefaults defaults(path);
                if (!defaults.keys().empty()) std::_Exit(1);
                defaults.setString("LastPlayList", "new");
                std::_Exit(defaults.synchronize() ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
        // The parent then finds the original bytes kept under ".damaged" and a new file that holds
        // "new".
        EXPECT_EQ(filesIn(folder.path()),
                  (std::vector<std::string>{"tarnolux.plist", "tarnolux.plist.damaged"}));
        EXPECT_EQ(testsupport::readText(path + ".damaged"), c.bytes);
        EXPECT_EQ(UserDefaults(path).stringForKey("LastPlayList"), "new");
    }
}

TEST(UserDefaults, ListsAsDeepAsRealOnesAndSharedTextsStillLoad) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // These sit just inside the limits: 64 deep in both forms, and a text shared 40 times, which
    // repeats without nesting.
    const Case cases[] = {
        {"63 arrays in the root: 64 deep", nestedArrays(63)},
        {"one text 40 times in an array",
         binaryList({refs("\xD1", 1, 1) + ref(3), "\x51k", "\x51v", "\xAF\x10\x28" + repeated(ref(2), 40)})},
        {"63 arrays each referring once to the next: 64 deep", sharedArrays(63, 1)},
        {"a number, a real, a truth and a date",
         binaryList({refs("\xD4", 1, 8), "\x51k", "\x51r", "\x51t",
                     "\x51"
                     "d",
                     std::string("\x10\x05", 2), std::string("\x23\x40\x09\x21\xF9\xF0\x1B\x86\x6E", 9),
                     "\x09", std::string("\x33\x41\xC0\x00\x00\x00\x00\x00\x00", 9)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.write("tarnolux.plist", {c.bytes.begin(), c.bytes.end()});
        UserDefaults defaults(path);
        // Loading keeps the key, and no ".damaged" copy appears.
        EXPECT_TRUE(defaults.contains("k"));
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"tarnolux.plist"});
    }
}

TEST(UserDefaults, NothingDeeperThanAnyRealFileIsWritten) {
    TempFolder folder;
    const std::string path = savedDefaults(folder, "old");
    // The failed save first: it leaves the old file as it was.
    for (const size_t levels : {64u, 63u}) {
        SCOPED_TRACE(levels);
        UserDefaults defaults(path);
        PropertyList nested;
        // Starts from one empty dictionary and wraps it levels - 1 times, giving levels
        // dictionaries.
        for (size_t level = 1; level < levels; ++level) {
            PropertyList outer;
            outer.setDictionary("d", nested);
            nested = std::move(outer);
        }
        defaults.setDictionary("d", nested); // the root makes one more
        EXPECT_EQ(defaults.synchronize(), levels == 63);
        EXPECT_EQ(UserDefaults(path).contains("d"), levels == 63);
        // Neither the failed nor the successful save leaves an extra file.
        EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"tarnolux.plist"});
    }
}
