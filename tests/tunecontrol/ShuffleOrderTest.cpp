// The shuffle order: a round over the entries, its ends in each play mode and deletions.
#include "winplayer/playlist/ShuffleOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

const auto none = [](int) { return false; };

std::vector<int> Elements(const ShuffleOrder& order) {
    std::vector<int> elements;
    for (int i = 0; i <= order.Count(); ++i) elements.push_back(order.At(i));
    return elements;
}

TEST(ShuffleOrder, IsAPermutationWithTheCurrentEntryFirst) {
    ShuffleOrder order;
    EXPECT_EQ(Elements(order), (std::vector<int>{-1}));
    order.Rebuild(1000);
    std::vector<int> elements = Elements(order);
    EXPECT_EQ(elements.back(), -1);
    elements.pop_back();
    std::sort(elements.begin(), elements.end());
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(elements[i], i);
    order.StartAt(417);
    EXPECT_EQ(order.At(0), 417);
    EXPECT_EQ(order.Next(ShuffleOrder::Here, false, 417, none), 417);
}

TEST(ShuffleOrder, EndsOfTheOrderByPlayMode) {
    ShuffleOrder order;
    order.Rebuild(1);
    EXPECT_EQ(order.Next(ShuffleOrder::Forward, true, 0, none), 0);
    EXPECT_EQ(order.Next(ShuffleOrder::Forward, false, 0, none), -1);

    order.Rebuild(5);
    order.StartAt(2);
    for (int i = 0; i < 4; ++i) EXPECT_GE(order.Next(ShuffleOrder::Forward, false, 2, none), 0);
    // Past the end without wrapping the cursor stays on the end marker, however often it is asked.
    EXPECT_EQ(order.Next(ShuffleOrder::Forward, false, 2, none), -1);
    EXPECT_EQ(order.Next(ShuffleOrder::Forward, false, 2, none), -1);
    EXPECT_EQ(order.Cursor(), 5);
    // Wrapping reshuffles around the current entry and gives the element after it.
    const int next = order.Next(ShuffleOrder::Forward, true, 3, none);
    EXPECT_EQ(order.At(0), 3);
    EXPECT_EQ(order.Cursor(), 1);
    EXPECT_EQ(next, order.At(1));
    // Backward from the front: -1 without wrapping, the new order's last element with it.
    order.Next(ShuffleOrder::Backward, false, 3, none);
    EXPECT_EQ(order.Next(ShuffleOrder::Backward, false, 3, none), -1);
    const int last = order.Next(ShuffleOrder::Backward, true, 3, none);
    EXPECT_EQ(last, order.At(4));
    EXPECT_EQ(order.Cursor(), 4);
}

TEST(ShuffleOrder, SkipsMissingEntries) {
    ShuffleOrder order;
    order.Rebuild(6);
    order.StartAt(0);
    const auto odd = [](int i) { return i % 2 == 1; };
    std::set<int> played{0};
    for (int e; (e = order.Next(ShuffleOrder::Forward, false, 0, odd)) >= 0;)
        EXPECT_TRUE(played.insert(e).second);
    EXPECT_EQ(played, (std::set<int>{0, 2, 4}));
    const auto all = [](int) { return true; };
    EXPECT_EQ(order.Next(ShuffleOrder::Forward, true, 0, all), -1);
    EXPECT_EQ(order.Next(ShuffleOrder::Backward, true, 0, all), -1);
}

TEST(ShuffleOrder, DeletingRenumbersTheEntriesBehind) {
    ShuffleOrder order;
    order.Assign({3, 0, 2, 1});
    order.EntryDeleted(2, 4);
    EXPECT_EQ(Elements(order), (std::vector<int>{2, 0, 1, -1}));
    // The cursor stays on its entry when one before it goes, and never passes the end marker.
    order.Assign({3, 0, 2, 1});
    order.Next(ShuffleOrder::Forward, false, -1, none);
    order.Next(ShuffleOrder::Forward, false, -1, none);
    order.EntryDeleted(3, 4);
    EXPECT_EQ(order.Next(ShuffleOrder::Here, false, -1, none), 2);
    order.EntryDeleted(0, 3);
    order.EntryDeleted(0, 2);
    order.EntryDeleted(0, 1);
    EXPECT_EQ(Elements(order), (std::vector<int>{-1}));
    EXPECT_EQ(order.Next(ShuffleOrder::Forward, false, -1, none), -1);
    EXPECT_EQ(order.Next(ShuffleOrder::Here, false, -1, none), -1);
}

// One round plays every playable entry exactly once, also when entries go while it runs.
TEST(ShuffleOrder, ARoundPlaysEachEntryOnceAcrossDeletions) {
    for (int seed = 0; seed < 50; ++seed) {
        ShuffleOrder order;
        int n = 12;
        order.Rebuild(n);
        order.StartAt(0);
        // Entries are named by their original number; names[i] is the entry now at row i.
        std::vector<int> names(n);
        for (int i = 0; i < n; ++i) names[i] = i;
        std::multiset<int> played{names[order.At(0)]};
        std::set<int> deleted;
        for (int step = 0;; ++step) {
            if (step % 3 == seed % 3 && n > 2) {
                const int row = (seed * 7 + step) % n;
                deleted.insert(names[row]);
                order.EntryDeleted(row, n);
                names.erase(names.begin() + row);
                --n;
            }
            const int e = order.Next(ShuffleOrder::Forward, false, -1, none);
            if (e < 0) break;
            ASSERT_LT(e, n);
            played.insert(names[e]);
        }
        for (int name = 0; name < 12; ++name) {
            if (deleted.count(name)) {
                EXPECT_LE(played.count(name), 1u) << seed;
            } else {
                EXPECT_EQ(played.count(name), 1u) << "seed " << seed << " entry " << name;
            }
        }
    }
}

} // namespace
