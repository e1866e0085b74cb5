// Cell texts, the playlist summary, moving dragged rows and type-to-select.

#include "PlaylistStore.h"
#include "PlaylistTableRules.h"

#include <gtest/gtest.h>

using tarnolux::TrackRecord;

namespace {

// Checks the playlist table's pure rules on small hand-built records. named fills only tbcol1, so
// moveRows and rowForKey results compare as plain name lists, and names reads those lists back.
// lasting builds records from whole seconds for the length and summary checks. Each expectation
// pins one boundary of sizeText, lengthText, fileNameText, playlistSummary, moveRows or rowForKey.
// No state is shared between tests, and the drag cases rebuild the list for each case.
std::vector<TrackRecord> named(const std::vector<std::string>& names) {
    std::vector<TrackRecord> records;
    for (const std::string& name : names) {
        TrackRecord r;
        r.tbcol1 = name;
        records.push_back(r);
    }
    return records;
}

std::vector<std::string> names(const std::vector<TrackRecord>& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r.tbcol1);
    return result;
}

// Scales seconds by 176400, the factor under which lengthText(176400) reads 0:01. Every record
// gets the same byte size, so a summary's megabytes are the count times the bytes.
std::vector<TrackRecord> lasting(const std::vector<int64_t>& seconds, int64_t bytes = 0) {
    std::vector<TrackRecord> records;
    for (int64_t s : seconds) {
        TrackRecord r;
        r.tbcol_length = s * 176400;
        r.tbcol_size = bytes;
        records.push_back(r);
    }
    return records;
}

} // namespace

TEST(PlaylistTableRules, SizeAndLengthTexts) {
    // Kilobytes read as bytes / 1024 plus one, so 0 and 1023 give 1 KB and 1024 gives 2 KB.
    // 1046528 (1022 * 1024) is the last KB text, and 1047552 (1023 * 1024) already reads 1.0 MB.
    const std::pair<int64_t, const char*> sizes[] = {{0, "1 KB"},         {1023, "1 KB"},
                                                     {1024, "2 KB"},      {1046528, "1023 KB"},
                                                     {1047552, "1.0 MB"}, {5 << 20, "5.0 MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(tarnolux::sizeText(bytes), text) << bytes;
    EXPECT_EQ(tarnolux::lengthText(176400, "n/a"), "0:01");
    // Partial seconds are dropped: 61 seconds plus 176399 units, one short of another second,
    // still reads 1:01.
    EXPECT_EQ(tarnolux::lengthText(int64_t(61) * 176400 + 176399, "n/a"), "1:01");
    EXPECT_EQ(tarnolux::lengthText(15876000, "n/a"), "1:30");
    // Zero, negative and absent lengths all give the fallback text passed in.
    EXPECT_EQ(tarnolux::lengthText(0, "n/a"), "n/a");
    EXPECT_EQ(tarnolux::lengthText(-5, "n/a"), "n/a");
    EXPECT_EQ(tarnolux::lengthText(std::nullopt, "n/a"), "n/a");
}

TEST(PlaylistTableRules, HiddenExtensionsAreOnlyKnownOnes) {
    const auto known = tarnolux::knownFileExtensions();
    // A known extension is matched regardless of case and only as the suffix, and it is hidden
    // only when the flag is set.
    EXPECT_EQ(tarnolux::fileNameText("song.MOD", true, known), "song");
    EXPECT_EQ(tarnolux::fileNameText("song.txt", true, known), "song.txt");
    EXPECT_EQ(tarnolux::fileNameText("mod.song", true, known), "mod.song");
    EXPECT_EQ(tarnolux::fileNameText("song.mod", false, known), "song.mod");
}

TEST(PlaylistTableRules, SummaryCountsTracksTimeAndMegabytes) {
    // An empty list yields an empty text, not a zero-count summary.
    EXPECT_EQ(tarnolux::playlistSummary({}, 0, false, 1), "");
    // 2 * 1500 s = 3000 s reads 50:00 with no hour field, and 2 * 1048576 bytes gives 2.0 MB.
    EXPECT_EQ(tarnolux::playlistSummary(lasting({1500, 1500}, 1048576), 2, false, 1),
              "2 tracks, 50:00 running time, 2.0 MB");
    EXPECT_EQ(tarnolux::playlistSummary(lasting({3600 + 61}), 1, false, 1),
              "1 tracks, 1:01:01 running time, 0.0 MB");
    // Ten hours (36000 s) already switches to four fields with a zero day, while 3661 s above
    // stays in three.
    EXPECT_EQ(tarnolux::playlistSummary(lasting({36000}), 1, false, 1),
              "1 tracks, 0:10:00:00 running time, 0.0 MB");
    EXPECT_EQ(tarnolux::playlistSummary(lasting({86400 + 3661}), 1, false, 1),
              "1 tracks, 1:01:01:01 running time, 0.0 MB");
    // Each record counts whole seconds.
    auto halves = lasting({0, 0});
    // Each record is 1.5 seconds. Summing whole seconds per record gives 1 + 1 = 2, where summing
    // the raw units first would give 3.
    halves[0].tbcol_length = halves[1].tbcol_length = 176400 * 3 / 2;
    EXPECT_EQ(tarnolux::playlistSummary(halves, 2, false, 1), "2 tracks, 0:02 running time, 0.0 MB");
    // The word form.
    EXPECT_EQ(tarnolux::playlistSummary(lasting({30}), 1, false, 2), "1 tracks, 1 minutes, 0.0 MB");
    EXPECT_EQ(tarnolux::playlistSummary(lasting({5400}), 1, false, 2), "1 tracks, 1,5 hours, 0.0 MB");
    EXPECT_EQ(tarnolux::playlistSummary(lasting({129600}), 1, false, 2), "1 tracks, 1,5 days, 0.0 MB");
    // While searching, the shown count of the whole.
    EXPECT_EQ(tarnolux::playlistSummary(lasting({60}), 7, true, 1), "1/7 tracks, 1:00 running time, 0.0 MB");
}

TEST(PlaylistTableRules, DraggedRowsStandAboveTheDropRowInTheirOrder) {
    const std::vector<std::string> ten = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    struct Case {
        std::vector<int> dragged;
        int drop;
        std::vector<std::string> expected;
    };
    // Drop rows index the list before removal. Dragging 5..7 onto 10 lands them just above 10, and
    // 11 appends them at the end. 6 lies inside the dragged block, so the order stays unchanged.
    // 42 is out of range and is ignored, so only 3 moves to the top.
    const Case cases[] = {
        {{5, 6, 7}, 2, {"0", "1", "5", "6", "7", "2", "3", "4", "8", "9", "10"}},
        {{5, 6, 7}, 10, {"0", "1", "2", "3", "4", "8", "9", "5", "6", "7", "10"}},
        {{5, 6, 7}, 11, {"0", "1", "2", "3", "4", "8", "9", "10", "5", "6", "7"}},
        {{5, 6, 7}, 6, ten},
        {{1, 8}, 5, {"0", "2", "3", "4", "1", "8", "5", "6", "7", "9", "10"}},
        {{3, 42}, 0, {"3", "0", "1", "2", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const Case& c : cases) {
        // Fresh records for each case, since moveRows changes the vector in place.
        auto records = named(ten);
        tarnolux::moveRows(records, c.dragged, c.drop);
        EXPECT_EQ(names(records), c.expected) << "drop at " << c.drop;
    }
}

TEST(PlaylistTableRules, TypeToSelectFindsTheNextInitial) {
    const auto shown = named({"apple.mod", "Banana.mod", "avocado.mod", "Apricot.mod", "cherry.mod"});
    // The search starts after the current row, so row 0's own apple is skipped and avocado at 2 is
    // found.
    EXPECT_EQ(tarnolux::rowForKey(shown, 0, 'a'), 2);
    EXPECT_EQ(tarnolux::rowForKey(shown, 2, 'a'), 3); // lower case finds upper case too
    EXPECT_EQ(tarnolux::rowForKey(shown, 3, 'a'), 0); // wrapping
    EXPECT_EQ(tarnolux::rowForKey(shown, 0, 'A'), 3); // upper case finds only upper case
    EXPECT_EQ(tarnolux::rowForKey(shown, 0, 'b'), 1);
    EXPECT_EQ(tarnolux::rowForKey(shown, 4, 'c'), std::nullopt); // only itself: a beep
    // With no current row a letter finds nothing, yet key 41 still yields row 0, and 43 from row 2
    // yields row 4.
    EXPECT_EQ(tarnolux::rowForKey(shown, -1, 'a'), std::nullopt);
    EXPECT_EQ(tarnolux::rowForKey(shown, -1, 41), 0);
    EXPECT_EQ(tarnolux::rowForKey(shown, 2, 43), 4);
    // An empty list has no row for any key.
    EXPECT_EQ(tarnolux::rowForKey({}, 0, 41), std::nullopt);
}
