// Updating the playlists of versions before 0.4.2, from preference files as they wrote them.

#include "PlaylistStore.h"
#include "StoreSupport.h"
#include "TRNConvertOldPlaylist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using tarnolux::TrackRecord;
using tarnolux::TRNConvertOldPlaylist;
using testsupport::TempFolder;

namespace {

namespace fs = std::filesystem;

// Replaces every occurrence of holder with value, and resumes each search just past the inserted
// value, so a value that itself contains holder is not replaced again. For example,
// "FOLDER/FOLDER" with "/tmp" becomes "/tmp//tmp".
std::string replaced(std::string text, const std::string& holder, const std::string& value) {
    for (size_t at = text.find(holder); at != std::string::npos; at = text.find(holder, at + value.size()))
        text.replace(at, holder.size(), value);
    return text;
}

// Records of an old version: no type, size or length; a length in the old unit in one.
std::string oldRecord(const std::string& name, const std::string& extra = "") {
    return "<dict><key>tbcol1</key><string>" + name +
           "</string><key>tbcol2</key><string>old title</string>"
           "<key>tbcol3</key><string>FOLDER</string><key>tbcol4</key><string>7</string>"
           "<key>tbcol5</key><date>2004-05-06T07:08:09Z</date><key>tbcol6</key><string></string>" +
           extra + "</dict>";
}

// A preferences file of that version with the library and the playlist "Party".
std::string oldPreferences(const std::string& version, bool withId, const std::string& folder) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    // An empty version leaves out the PlayerVersion key altogether, and the case table expects
    // such a file not to be converted.
    if (!version.empty()) text += "<key>PlayerVersion</key><string>" + version + "</string>";
    // Without the id key, the otherwise convertible "0.4.1" file is not converted either.
    if (withId) text += "<key>id</key><integer>1</integer>";
    text += "<key>ModPlayerPlaylist</key><array><dict><key>tb2col1</key><string>Main Library</string></dict>"
            "<dict><key>tb2col1</key><string>Party</string></dict></array>";
    // Only fairli.mod carries a length, and gone.mod names a file that OldPreferences never copies
    // into the modules folder.
    text += "<key>Playlist_Main Library</key><array>" +
            oldRecord("fairli.mod", "<key>tbcol_length</key><integer>125</integer>") +
            oldRecord("ponylips.mod") + oldRecord("stereo.xm") + oldRecord("gone.mod") + "</array>";
    // A second playlist with ponylips.mod shows that the records of every playlist are converted,
    // not just the library's.
    text += "<key>Playlist_Party</key><array>" + oldRecord("ponylips.mod") + "</array>";
    text += "</dict></plist>\n";
    // One folder stands in for every FOLDER, so all records point at the same flat modules folder.
    return replaced(text, "FOLDER", folder);
}

// Copies three test modules into one temporary folder and writes an old preferences file naming
// them into another. The members are constructed before the body runs, so path is ready by the
// time the file is written.
struct OldPreferences {
    explicit OldPreferences(const std::string& version, bool withId = true) {
        // filename() drops the "mod/" and "xm/" parts, so all three files land directly in
        // modules, where the single folder in each record expects them.
        for (const char* name : {"mod/fairli.mod", "mod/ponylips.mod", "xm/stereo.xm"})
            modules.write(fs::path(name).filename().string(),
                          testsupport::readAll(testsupport::testdata(std::string("modules/") + name)));
        // The config/tarnolux folders must exist first, because the ofstream below does not create
        // folders.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << oldPreferences(version, withId, modules.path().string());
    }
    TempFolder folder, modules;
    // Declared after folder, so folder is already constructed when this initialiser calls
    // folder.file.
    std::string path = folder.file("config/tarnolux/tarnolux.plist");
};

} // namespace

// Whether a file is converted depends on its version, read as numbers rather than text: "0.4.10"
// would sort before "0.4.2" as a string, yet it must not convert.
TEST(ConvertOldPlaylist, OnlyVersionsBefore042AreConverted) {
    const struct {
        std::string version;
        bool withId;
        bool converts;
    } cases[] = {{"0.4.1", true, true},   {"0.3", true, true},    {"0.4.2", true, false},
                 {"0.4.10", true, false}, {"0.5", true, false},   {"1.0", true, false},
                 {"", true, false},       {"0.4.1", false, false}};
    for (const auto& c : cases) {
        OldPreferences old(c.version, c.withId);
        // The message names the failing case, because all the cases share one test.
        EXPECT_EQ(TRNConvertOldPlaylist::test(mac::UserDefaults(old.path)), c.converts)
            << "version \"" << c.version << "\"" << (c.withId ? "" : " without id");
    }
}

TEST(ConvertOldPlaylist, RecordsGetWhatNewRecordsHave) {
    OldPreferences old("0.4.1");
    // Reads the raw file before conversion, so the backup can be compared with it byte for byte.
    const std::string original = [&] {
        std::ifstream in(old.path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    mac::UserDefaults defaults(old.path);
    int steps = 0;
    // The progress callback runs five times for these preferences.
    ASSERT_TRUE(TRNConvertOldPlaylist::convert(defaults, [&] { ++steps; }));
    EXPECT_EQ(steps, 5);

    // The backup holds the file as it was.
    std::ifstream backup(TRNConvertOldPlaylist::backupPath(defaults));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), original);
    // The backup sits next to the settings file, with ".1.0.old" added to its name.
    EXPECT_EQ(TRNConvertOldPlaylist::backupPath(defaults), old.path + ".1.0.old");

    // What adding the same files gives now is the measure.
    storesupport::Library fresh;
    // Only the three files that exist can be added, so the fourth record, gone.mod, has no fresh
    // counterpart to compare with.
    for (const char* name : {"fairli.mod", "ponylips.mod", "stereo.xm"})
        fresh.player.addeintragtotable(old.modules.file(name), -1, "");
    // Reopening from the path checks what convert wrote to disk, not what it left in memory.
    const mac::UserDefaults saved(old.path);
    const std::vector<TrackRecord> library = tarnolux::loadPlaylist(saved, "Main Library");
    ASSERT_EQ(library.size(), 4u);
    // The first three converted records pair by index with main_record, which holds them in the
    // order they were added above.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(library[i].tbcol1);
        const TrackRecord& made = fresh.player.main_record.at(i);
        // Without this, two empty tracker fields would make the next equality pass on their own.
        EXPECT_FALSE(library[i].tbcol_tracker.empty());
        EXPECT_EQ(library[i].tbcol_tracker, made.tbcol_tracker);
        EXPECT_EQ(library[i].tbcol_size, made.tbcol_size);
        EXPECT_EQ(library[i].tbcol_length, made.tbcol_length);
        // Everything else stays.
        EXPECT_EQ(library[i].tbcol2, "old title");
        EXPECT_EQ(library[i].tbcol4, "7");
        EXPECT_EQ(library[i].tbcol3, old.modules.path().string());
    }
    EXPECT_EQ(library[0].tbcol_size, 28979);
    // 176400 is 44100 Hz × 2 channels × 2 bytes, so 125 seconds gives 22,050,000.
    EXPECT_EQ(library[1].tbcol_length, 125 * 176400) << "ponylips plays 2:05";
    // A missing file stays, with nothing known about it.
    EXPECT_EQ(library[3].tbcol1, "gone.mod");
    EXPECT_EQ(library[3].tbcol_size, 0);
    EXPECT_EQ(library[3].tbcol_length, 0);
    // The entry in Party gets the same length as the library's ponylips.mod.
    EXPECT_EQ(tarnolux::loadPlaylist(saved, "Party").at(0).tbcol_length, 125 * 176400);
}

TEST(ConvertOldPlaylist, NoBackupNoConversion) {
    OldPreferences old("0.4.1");
    mac::UserDefaults defaults(old.path);
    const auto before = tarnolux::loadPlaylist(defaults, "Main Library");
    // Something that is not a backup has the backup's name.
    fs::create_directories(TRNConvertOldPlaylist::backupPath(defaults));
    EXPECT_FALSE(TRNConvertOldPlaylist::convert(defaults));
    EXPECT_EQ(tarnolux::loadPlaylist(mac::UserDefaults(old.path), "Main Library"), before);
    // The file still reads as old, so test() keeps asking for a conversion.
    EXPECT_TRUE(TRNConvertOldPlaylist::test(mac::UserDefaults(old.path))) << "tried again at the next start";

    // Defaults that were never written have no file to back up.
    mac::UserDefaults unsaved(old.folder.file("elsewhere/tarnolux.plist"));
    // These defaults are given a playlist but never synchronised, so no file exists at their path.
    tarnolux::storePlaylist(unsaved, "Main Library", before);
    EXPECT_FALSE(TRNConvertOldPlaylist::convert(unsaved));
    EXPECT_EQ(tarnolux::loadPlaylist(unsaved, "Main Library"), before);

    // A backup left by an earlier start is kept as it is, and the conversion goes on.
    fs::remove(TRNConvertOldPlaylist::backupPath(defaults));
    std::ofstream(TRNConvertOldPlaylist::backupPath(defaults)) << "earlier backup";
    EXPECT_TRUE(TRNConvertOldPlaylist::convert(defaults));
    std::ifstream backup(TRNConvertOldPlaylist::backupPath(defaults));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "earlier backup");
    // 21894 is the size now recorded for ponylips.mod, which shows the conversion ran despite the
    // old backup.
    EXPECT_EQ(tarnolux::loadPlaylist(mac::UserDefaults(old.path), "Main Library")[1].tbcol_size, 21894);
}

TEST(ConvertOldPlaylist, TheBackupIsAsPrivateAsTheSettingsFile) {
    OldPreferences old("0.4.1");
    // The old version left its file readable by everyone, and a start that was cut short left
    // a readable partial copy.
    fs::permissions(old.path, fs::perms(0644), fs::perm_options::replace);
    mac::UserDefaults defaults(old.path);
    const std::string backupPath = TRNConvertOldPlaylist::backupPath(defaults);
    std::ofstream(backupPath + ".partial") << "cut short";
    fs::permissions(backupPath + ".partial", fs::perms(0644), fs::perm_options::replace);

    ASSERT_TRUE(TRNConvertOldPlaylist::convert(defaults));
    // The mode is checked after synchronize has written the file again.
    ASSERT_TRUE(defaults.synchronize());
    // Masking with perms::all keeps only the nine read, write and execute bits.
    const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(old.path), fs::perms(0600));
    EXPECT_EQ(mode(backupPath), mode(old.path));
    // The leftover partial copy is removed rather than left readable.
    EXPECT_FALSE(fs::exists(backupPath + ".partial"));
}
