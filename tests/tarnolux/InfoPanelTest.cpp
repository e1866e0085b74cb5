/*
 * Tests loadTrackInformation, which fills an InformationPanel from one row of a modplayer's record
 * list. The fixture builds the player without MikMod sound and with the dummy SDL audio driver.
 * show() replaces the record list with one TrackRecord per path: the file name goes in tbcol1, the
 * folder in tbcol3 and the current time in tbcol5. The tests read modules through the MilkyPlay
 * framework and, after player.milkyplay is reset, without it. They check text fields, sample and
 * instrument lists, the navigation buttons, archive handling and date formatting, and they test
 * the file size text on its own.
 */
#include "InfoPanel.h"
#include "PlayerSupport.h"
#include "TestSupport.h"
#include "modplayer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tarnolux;
using testsupport::TempFolder;
using testsupport::testdata;
namespace fs = std::filesystem;

namespace {

// The kilobyte count is one more than the whole kilobytes: 0 gives 1, 2048 gives 3, and 1047552
// (1023 × 1024) gives 1024 KB. 1048576 is the first size shown in MB, with one decimal.
TEST(InfoPanelSizeTest, KilobytesRoundUpAndMegabytesFromMoreThan1024) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "1 KB"}, {2048, "3 KB"}, {1047552, "1024 KB"}, {1048576, "1.0 MB"}, {5 << 20, "5.0 MB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(infoFileSizeText(bytes), text) << bytes;
}

class InfoPanelTest : public ::testing::Test {
  protected:
    // The variable is set before initLibs, so the libraries started there pick the dummy driver.
    InfoPanelTest() : player({MikModDriver::NoSound}) {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        player.initLibs();
    }

    void show(const std::vector<std::string>& paths) {
        // The list is cleared first, so the row indexes used in the tests follow the order of the
        // given paths.
        player.record.clear();
        for (const std::string& path : paths) {
            TrackRecord record;
            record.tbcol1 = fs::path(path).filename().string();
            record.tbcol3 = fs::path(path).parent_path().string();
            // Only tbcol5 gets a time. tbcol6 stays unset, which the panel shows as an empty
            // infoDate2.
            record.tbcol5 = std::chrono::system_clock::now();
            player.record.push_back(record);
        }
    }

    modplayer player;
    InformationPanel panel;
};

TEST_F(InfoPanelTest, ProTrackerModuleThroughMilkyPlay) {
    const std::string module = testdata("modules/mod/fairli.mod");
    show({module, testdata("modules/xm/stereo.xm"), testdata("modules/it/stereo.it")});
    // Index 0 is the first of three rows, so Prev is off and Next is on.
    ASSERT_TRUE(loadTrackInformation(player, panel, 0));
    EXPECT_FALSE(panel.infoButtonPrev);
    EXPECT_TRUE(panel.infoButtonNext);
    EXPECT_EQ(panel.infoSongname, "fairlight");
    EXPECT_EQ(panel.title, "fairlight (fairli.mod)");
    EXPECT_EQ(panel.infoTime, "0:45");
    EXPECT_EQ(panel.infoFilesize, infoFileSizeText(int64_t(fs::file_size(module))));
    EXPECT_EQ(panel.infoModtyp, player.modInfoReader.loadModTypFromFile(module));
    // The check uses rfind(..., 0) == 0 as a prefix test: a path under HOME is shown with ~ in
    // place of the home folder, and any other path is shown as it is.
    EXPECT_EQ(panel.infoPath,
              module.rfind(getenv("HOME"), 0) == 0 ? "~" + module.substr(strlen(getenv("HOME"))) : module);
    EXPECT_EQ(panel.infoBpm, "125");
    EXPECT_EQ(panel.infoInstrument, "31");
    EXPECT_FALSE(panel.samples_record.empty());
    EXPECT_FALSE(panel.infoDate.empty());
    EXPECT_TRUE(panel.infoDate2.empty()); // never played
    // One sub-song at least; the tab counts the rows.
    ASSERT_GE(panel.infoSubSongRecord.size(), 1u);
    EXPECT_EQ(panel.infoSubSongRecord[0].Number, " 1");
    EXPECT_EQ(panel.infoSubSongNum, std::to_string(panel.infoSubSongRecord.size()));
    EXPECT_EQ(panel.subSongTabLabel, "Sub-Songs ( " + panel.infoSubSongNum + " )");
    EXPECT_EQ(panel.currentInfoIndex, 0);

    // On the last row Next turns off and Prev turns on.
    ASSERT_TRUE(loadTrackInformation(player, panel, 2));
    EXPECT_TRUE(panel.infoButtonPrev);
    EXPECT_FALSE(panel.infoButtonNext);
    EXPECT_EQ(panel.title, panel.infoSongname + " (stereo.it)");
    EXPECT_FALSE(loadTrackInformation(player, panel, 3));
    EXPECT_EQ(panel.currentInfoIndex, 2); // left as it was
}

TEST_F(InfoPanelTest, MikModReadsWhatMilkyPlayCannotWithoutASoundDevice) {
    // With MikMod exited and the framework player gone, the load still succeeds, and mikmodActive
    // stays false afterwards.
    player.exitMikMod();
    player.milkyplay.reset(); // as without the framework
    const std::string module = testdata("modules/mod/ponylips.mod");
    show({module});
    ASSERT_TRUE(loadTrackInformation(player, panel, 0));
    EXPECT_FALSE(player.mikmodActive());
    EXPECT_EQ(panel.infoSongname, "ponylips");
    EXPECT_EQ(panel.infoBpm, "125");
    EXPECT_EQ(panel.infoInstrument, "31");
    EXPECT_FALSE(panel.samples_record.empty());
    // This way of reading gives no sub-song rows.
    EXPECT_TRUE(panel.infoSubSongRecord.empty());
    // The reader's length.
    EXPECT_EQ(panel.infoTime, minutesAndSeconds(player.modInfoReader.getSongLengthFromFile(module) / 176400));
}

TEST_F(InfoPanelTest, TfmxPairShowsTheSongFileAndItsSongs) {
    const std::string song = testdata("tfmx/mdat.Turrican2_world_1");
    show({song});
    ASSERT_TRUE(loadTrackInformation(player, panel, 0));
    EXPECT_EQ(panel.infoimage, "tfmx.icns");
    EXPECT_EQ(panel.infoSongname, "mdat.Turrican2_world_1");
    EXPECT_TRUE(panel.infoBpm.empty());
    // The expected count comes from a separate KVTFMX reader of the same file, so the test fixes
    // no number itself.
    auto tfmx = mac::KVTFMX::init();
    ASSERT_TRUE(tfmx);
    const int songs = tfmx->readInformationAtPath(song).SongsCount;
    EXPECT_EQ(panel.infoSubSongNum, std::to_string(songs));
    EXPECT_EQ(panel.infoSubSongRecord.size(), size_t(songs));
}

TEST_F(InfoPanelTest, MissingFilesAndArchives) {
    TempFolder folder;
    const std::string gone = folder.file("gone.mod");
    const std::string empty = folder.write("empty.zip", {});
    const std::string upper =
        folder.write("SONG.ZIP", testsupport::readAll(testdata("modules/mod/fairli.mod")));
    show({gone, empty, upper});
    // The field is preset to show that a failed load leaves the panel's fields untouched.
    panel.infoSongname = "kept";
    EXPECT_FALSE(loadTrackInformation(player, panel, 0));
    EXPECT_EQ(panel.infoSongname, "kept");
    // Next is still set from the row's place in the list, even though the load failed.
    EXPECT_TRUE(panel.infoButtonNext);

    // A zip with no module in it: the archive's own file, no crash.
    ASSERT_TRUE(loadTrackInformation(player, panel, 1));
    EXPECT_EQ(panel.path, empty);
    // A zero-byte archive is described as the archive itself, with the smallest size text.
    EXPECT_EQ(panel.infoFilesize, "1 KB");

    // An upper-case extension is not unpacked: the file is read as it is.
    ASSERT_TRUE(loadTrackInformation(player, panel, 2));
    // path stays the given file and does not point at an unpacked copy.
    EXPECT_EQ(panel.path, upper);
    EXPECT_EQ(panel.infoSongname, "fairlight");
}

TEST_F(InfoPanelTest, ZippedModuleIsUnpacked) {
    const std::string zip = testdata("archives/ponylips.64.zip");
    show({zip});
    ASSERT_TRUE(loadTrackInformation(player, panel, 0));
    // path points at the module unpacked from the zip, not at the zip.
    EXPECT_NE(panel.path, zip);
    EXPECT_EQ(fs::path(panel.path).filename(), "ponylips.mod");
    EXPECT_FALSE(panel.infoModtyp.empty());
}

} // namespace

TEST_F(InfoPanelTest, AModsSampleNamesAreSamplesAndAnXmKeepsItsInstruments) {
    const std::string module = testdata("modules/mod/ponylips.mod");
    show({module, testdata("modules/xm/stereo.xm")});
    ASSERT_TRUE(loadTrackInformation(player, panel, 0));
    // Kept to compare with the names read after the framework player is removed.
    const std::vector<std::string> fromMilkyPlay = panel.samples_record;
    EXPECT_TRUE(panel.instruments_record.empty());
    // libmikmod reads the same names as the samples of the module.
    player.milkyplay.reset();
    ASSERT_TRUE(loadTrackInformation(player, panel, 0));
    ASSERT_FALSE(panel.samples_record.empty());
    std::vector<std::string> named;
    // Only non-empty names are compared, and their count must then match the other list one for
    // one.
    for (const std::string& name : fromMilkyPlay)
        if (!name.empty()) named.push_back(name);
    // (libxmp keeps what follows a NUL inside the name field; libmikmod ends the name there.)
    ASSERT_EQ(named.size(), panel.samples_record.size());
    // rfind(x, 0) == 0 is a prefix test: each framework name must start with the name read without
    // the framework.
    for (size_t i = 0; i < named.size(); ++i)
        EXPECT_EQ(named[i].rfind(panel.samples_record[i], 0), 0u)
            << named[i] << " / " << panel.samples_record[i];

    // A fresh KVMilkyPlay is put back, so the XM row is read with its instruments.
    player.milkyplay = std::make_unique<mac::KVMilkyPlay>();
    ASSERT_TRUE(loadTrackInformation(player, panel, 1));
    EXPECT_FALSE(panel.instruments_record.empty());
}

TEST_F(InfoPanelTest, TheCountNamesTheListItCounts) {
    struct Case {
        const char* module;
        const char* label;
    } cases[] = {{"mtm/fall1.mtm", "Samples:"},        {"mod/fairli.mod", "Samples:"},
                 {"s3m/mm2flash.s3m", "Samples:"},     {"xm/stereo.xm", "Instruments:"},
                 {"it/storlek_07.it", "Samples:"}, // an IT in sample mode
                 {"it/libxmp_test.it", "Instruments:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        show({testdata(std::string("modules/") + c.module)});
        ASSERT_TRUE(loadTrackInformation(player, panel, 0));
        EXPECT_EQ(panel.infoLabelIns, c.label);
        // Picks the list that the label names, so the count is checked against the list the panel
        // says it counts.
        const auto& listed =
            panel.infoLabelIns == "Samples:" ? panel.samples_record : panel.instruments_record;
        EXPECT_FALSE(listed.empty());
        EXPECT_EQ(panel.infoInstrument, std::to_string(listed.size()));
    }
}

TEST_F(InfoPanelTest, TitleWithoutTrackNameAndDatesInOneFormat) {
    const char* zone = std::getenv("TZ");
    // TZ is saved and put back at the end, so later tests run in the zone they started with; UTC
    // makes the expected texts fixed.
    const std::string savedZone = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // A MED song without a name in its header.
    show({testdata("modules/med/med4song.med")});
    // A fixed moment replaces the time set by show().
    player.record[0].tbcol5 = std::chrono::system_clock::from_time_t(1797420766); // 2026-12-16 11:32:46
    // The second time is 26 hours later, so the day moves on by one and the clock by two hours.
    player.record[0].tbcol6 = *player.record[0].tbcol5 + std::chrono::hours(26);
    ASSERT_TRUE(loadTrackInformation(player, panel, 0));
    EXPECT_TRUE(panel.infoSongname.empty());
    // Without a song name, the title is just the file name, with no parentheses.
    EXPECT_EQ(panel.title, "med4song.med");
    // Day, date, time and zone in one order, the names in the C locale's words.
    EXPECT_EQ(panel.infoDate, "Wed, 16. December 2026 - 11:32:46 UTC");
    EXPECT_EQ(panel.infoDate2, "Thu, 17. December 2026 - 13:32:46 UTC");
    if (zone)
        ::setenv("TZ", savedZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
