// The shuffle order: a random permutation of the playlist's entry indices followed by the end
// marker -1, and the cursor on the element of the entry that plays.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

class ShuffleOrder {
  public:
    static constexpr int Forward = 0, Backward = 1, Here = 2;

    // A fresh permutation of n entries; the cursor is kept on a valid element.
    void Rebuild(int n);
    // Takes the given permutation as the order; the cursor goes to element 0.
    void Assign(const std::vector<int>& permutation);
    // Puts the given entry (or none when -1) first and the cursor on element 0.
    void StartAt(int current);
    // Drops entry d of the n entries before the deletion and renumbers the ones behind it. The
    // cursor stays on the entry it was on; when that entry is the one dropped, the next step
    // forward gives the entry that followed it.
    void EntryDeleted(int d, int n);
    // The entries changed places: entry e now stands at row newRow[e]. The order and the cursor
    // keep following the same entries, so that a round still plays each one once.
    void EntriesMoved(const std::vector<int>& newRow);

    // The next (Forward), previous (Backward) or present (Here) entry not missing, or -1. At
    // either end the order is rebuilt around the current entry when wrap is set, else -1.
    int Next(int direction, bool wrap, int current, const std::function<bool(int)>& missing);

    int Count() const { return static_cast<int>(Order.size()) - 1; }
    int Cursor() const { return Position; }
    int At(int element) const { return Order[element]; }

  private:
    std::vector<int16_t> Order{-1};
    int Position = 0; // -1: before the first element
    std::minstd_rand Random{std::random_device{}()};
};
