/*
 * Keeps a shuffled order of entry indices that ends with a -1 marker, plus a cursor into it that
 * Next walks; when it wraps, Next rebuilds a fresh permutation with the current entry first.
 * Deletions and moves of playlist rows are mapped into the order, so it keeps naming the same
 * entries.
 */
#include "winplayer/playlist/ShuffleOrder.h"

#include <algorithm>
#include <utility>

void ShuffleOrder::Rebuild(int n) {
    Order.resize(n + 1);
    for (int i = 0; i < n; ++i) Order[i] = static_cast<int16_t>(i);
    // Each step swaps a random one of the first k elements into place k-1, so every element is
    // settled once, from the back.
    for (int k = n; k >= 2; --k) std::swap(Order[Random() % k], Order[k - 1]);
    Order[n] = -1;
    // The cursor may be n, which is the end marker.
    Position = std::clamp(Position, 0, n);
}

void ShuffleOrder::Assign(const std::vector<int>& permutation) {
    Order.assign(permutation.begin(), permutation.end());
    Order.push_back(-1);
    Position = 0;
}

void ShuffleOrder::StartAt(int current) {
    if (current >= 0) {
        // Only the permutation is searched, not the -1 marker; an entry that is not found leaves
        // the order as it was.
        auto found = std::find(Order.begin(), Order.end() - 1, current);
        if (found != Order.end() - 1) std::swap(*found, Order[0]);
    }
    Position = 0;
}

void ShuffleOrder::EntryDeleted(int d, int n) {
    n = std::min(n, Count());
    int i = 0;
    while (i < n && Order[i] != d) ++i;
    if (i < n) {
        Order.erase(Order.begin() + i);
        if (i <= Position) --Position; // keep the cursor's entry; a dropped one counts as played
    }
    for (int k = 0; k < Count(); ++k)
        if (Order[k] > d) --Order[k];
    // The cursor may only be -1, before the first element, while entries remain.
    Position = std::clamp(Position, Count() == 0 ? 0 : -1, Count());
}

void ShuffleOrder::EntriesMoved(const std::vector<int>& newRow) {
    for (int k = 0; k < Count(); ++k)
        if (Order[k] >= 0 && Order[k] < static_cast<int>(newRow.size()))
            Order[k] = static_cast<int16_t>(newRow[Order[k]]);
}

int ShuffleOrder::Next(int direction, bool wrap, int current, const std::function<bool(int)>& missing) {
    const int n = Count();
    // A cursor of -1 gives no entry.
    if (direction == Here) return Position >= 0 ? Order[Position] : -1;
    // With a single entry the cursor does not move: that entry with wrap, else none.
    if (n == 1) return wrap ? 0 : -1;
    // At most n steps, so a list whose entries are all missing ends with -1 instead of looping.
    for (int tries = 0; tries < n; ++tries) {
        if (direction == Backward) {
            if (--Position < 0) {
                if (!wrap) {
                    Position = 0;
                    return -1;
                }
                Rebuild(n);
                StartAt(current);
                // Backward lands on the last element of the new order; forward lands on element 1,
                // because StartAt put the current entry at element 0.
                Position = n - 1;
            }
        } else if (++Position >= n) {
            if (!wrap) {
                Position = n; // stays on the end marker
                return -1;
            }
            Rebuild(n);
            StartAt(current);
            Position = 1;
        }
        if (!missing(Order[Position])) return Order[Position];
    }
    return -1;
}
