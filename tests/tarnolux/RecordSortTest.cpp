// Ordering playlist records by a column: the comparisons, the direction of the next click and
// the click on the shown playlist.

#include "RecordSort.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using tarnolux::TrackRecord;

namespace {

// The date lies 24 × (20000 + n) hours after the Date clock's epoch, so a larger n is later:
// day(2) is exactly one day after day(1).
TrackRecord::Date day(int n) {
    return TrackRecord::Date(std::chrono::hours(24 * (20000 + n)));
}

// The play count is set to "0" so that numeric comparisons on tbcol4 always have a number to read.
TrackRecord named(const std::string& name) {
    TrackRecord r;
    r.tbcol1 = name;
    r.tbcol4 = "0";
    return r;
}

// The fields a case sets; every one has a default, so cases name only what they compare.
struct Fields {
    // tbcol4 defaults to "0", as in named(), so a case that leaves it out still holds a valid
    // count.
    std::string tbcol1{}, tbcol2{}, tbcol3{}, tbcol4{"0"};
    std::optional<int64_t> tbcol_length{};
    std::optional<TrackRecord::Date> tbcol5{}, tbcol6{};
    int64_t tbcol_size{};
    std::string tbcol_tracker{};
};

// The braces fill TrackRecord by position, so this argument order has to follow the order of
// TrackRecord's members.
TrackRecord R(const Fields& f) {
    return TrackRecord{f.tbcol1, f.tbcol2, f.tbcol3,     f.tbcol4,       f.tbcol_length,
                       f.tbcol5, f.tbcol6, f.tbcol_size, f.tbcol_tracker};
}

// Only the names are kept, so a test can compare a whole order with one vector.
std::vector<std::string> sortedNames(const std::vector<TrackRecord>& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r.tbcol1);
    return result;
}

} // namespace

TEST(RecordSort, EachColumnComparesByItsKind) {
    struct Case {
        const char* key;
        TrackRecord a, b;
        int expected; // a against b
    };
    // The cases pin down how each column compares. "9" comes before "10", so counts compare as
    // numbers and not as text. An empty length or date comes before a present one. Names, titles
    // and folders ignore case, so "Beta.mod" comes after "alpha.mod". The image column always
    // ties.
    const std::vector<Case> cases = {
        {"tbcol4", R({.tbcol4 = "9"}), R({.tbcol4 = "10"}), -1},
        {"tbcol4", R({.tbcol4 = "12"}), R({.tbcol4 = "12"}), 0},
        {"tbcol_size", R({.tbcol_size = 900}), R({.tbcol_size = 1000}), -1},
        {"tbcol_length", R({.tbcol_length = 20}), R({.tbcol_length = 3}), 1},
        {"tbcol_length", R({}), R({.tbcol_length = 3}), -1},
        {"tbcol5", R({.tbcol5 = day(2)}), R({.tbcol5 = day(1)}), 1},
        {"tbcol6", R({}), R({.tbcol6 = day(1)}), -1},
        {"tbcol6", R({.tbcol6 = day(1)}), R({}), 1},
        {"tbcol6", R({}), R({}), 0},
        {"tbcol1", R({.tbcol1 = "Beta.mod"}), R({.tbcol1 = "alpha.mod"}), 1},
        {"tbcol2", R({.tbcol2 = "SONG"}), R({.tbcol2 = "song"}), 0},
        {"tbcol_tracker", R({.tbcol_tracker = "ProTracker"}), R({.tbcol_tracker = "xm"}), -1},
        // Folder, then file name within one folder, ignoring case.
        {"tbcol3", R({.tbcol1 = "z.mod", .tbcol3 = "/m/A"}), R({.tbcol1 = "a.mod", .tbcol3 = "/m/b"}), -1},
        {"tbcol3", R({.tbcol1 = "B.mod", .tbcol3 = "/m"}), R({.tbcol1 = "a.mod", .tbcol3 = "/m"}), 1},
        {"tbcolImage", R({.tbcol1 = "a"}), R({.tbcol1 = "b"}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarnolux::sortArrayString(c.a, c.b, c.key), c.expected) << c.key;
        // sortArrayString2 must give exactly the negation of sortArrayString for every case, which
        // makes it the descending comparator.
        EXPECT_EQ(tarnolux::sortArrayString2(c.a, c.b, c.key), -c.expected) << c.key;
    }
}

TEST(RecordSort, NeverPlayedRecordsComeFirstThenTheOldestPlay) {
    std::vector<TrackRecord> records = {named("new"), named("never1"), named("old"), named("never2")};
    records[0].tbcol6 = day(5);
    records[2].tbcol6 = day(1);
    // Sorting ascending puts the never-played records first, in their input order, and then the
    // played ones from the oldest play (day 1) to the newest (day 5).
    tarnolux::sortRecords(records, "tbcol6", false);
    EXPECT_EQ(sortedNames(records), (std::vector<std::string>{"never1", "never2", "old", "new"}));
    EXPECT_TRUE(tarnolux::runsAscending(records, "tbcol6"));
    tarnolux::sortRecords(records, "tbcol6", true);
    EXPECT_EQ(sortedNames(records), (std::vector<std::string>{"new", "old", "never1", "never2"}));
    EXPECT_FALSE(tarnolux::runsAscending(records, "tbcol6"));
    // An empty list never counts as running ascending.
    EXPECT_FALSE(tarnolux::runsAscending({}, "tbcol6"));
}

TEST(RecordSort, ClicksAlternateAndCountPlaysAsNumbers) {
    storesupport::Library library;
    auto& player = library.player;
    for (const char* count : {"10", "9", "100", "2"}) {
        TrackRecord r = named(std::string("plays") + count);
        r.tbcol4 = count;
        player.record.push_back(r);
    }
    // Making main_record equal to record means the shown list is the library, so a sort must also
    // reach main_record.
    player.main_record = player.record;
    // The first click on a column sorts it ascending and highlights that column's key.
    player.didClickTableColumn("tbcol4");
    EXPECT_EQ(sortedNames(player.record), (std::vector<std::string>{"plays2", "plays9", "plays10", "plays100"}));
    EXPECT_EQ(library.ui.highlight, "tbcol4");
    // The shown library is the library: it takes the order.
    EXPECT_EQ(player.main_record, player.record);
    // Each further click reverses the direction, so the order runs descending, then ascending,
    // then descending again.
    player.didClickTableColumn("tbcol4");
    EXPECT_EQ(sortedNames(player.record), (std::vector<std::string>{"plays100", "plays10", "plays9", "plays2"}));
    player.didClickTableColumn("tbcol4");
    EXPECT_EQ(sortedNames(player.record), (std::vector<std::string>{"plays2", "plays9", "plays10", "plays100"}));

    // One folder throughout: every click still turns the order over.
    for (auto& r : player.record) r.tbcol3 = "/music";
    // With every folder equal, the comparison falls through to the file name, yet the second click
    // must still give the exact reverse order.
    player.didClickTableColumn("tbcol3");
    const auto ascending = sortedNames(player.record);
    player.didClickTableColumn("tbcol3");
    EXPECT_EQ(sortedNames(player.record), (std::vector<std::string>(ascending.rbegin(), ascending.rend())));
}

TEST(RecordSort, TheSearchResultFollowsAndOtherPlaylistsLeaveTheLibrary) {
    storesupport::Library library;
    auto& player = library.player;
    player.active_playlist = "Mine";
    player.record = {named("c.mod"), named("A.mod"), named("b.mod")};
    player.main_record = player.record;
    player.search = true;
    player.searchrecord = {player.record[0], player.record[1]};
    // Because "Mine" is active, the click sorts the shown list and the search result, but it must
    // leave the library's stored order alone.
    player.didClickTableColumn("tbcol1");
    EXPECT_EQ(sortedNames(player.record), (std::vector<std::string>{"A.mod", "b.mod", "c.mod"}));
    EXPECT_EQ(sortedNames(player.searchrecord), (std::vector<std::string>{"A.mod", "c.mod"}));
    EXPECT_EQ(sortedNames(player.main_record), (std::vector<std::string>{"c.mod", "A.mod", "b.mod"}));

    // Ignored: the image column, an unknown key and a list of one record.
    const int reloads = library.ui.reloads;
    // None of these three clicks may trigger a reload. The highlight stays on "tbcol1".
    player.didClickTableColumn("tbcolImage");
    player.didClickTableColumn("nonsense");
    player.record = {named("z.mod")};
    player.didClickTableColumn("tbcol1");
    EXPECT_EQ(library.ui.reloads, reloads);
    EXPECT_EQ(library.ui.highlight, "tbcol1");
}
