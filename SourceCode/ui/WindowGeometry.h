#pragma once

// The arithmetic behind the windows: preference pane sizes, frames kept at their top-left corner,
// the docked place of the playlist window and its snap area, window levels and row heights.
// Rectangles are in screen coordinates (y grows downwards); "content" is a window's client area.

#include <QRect>

#include <array>
#include <string_view>

namespace tarnolux {

struct PrefPane {
    int tag;
    const char* identifier; // toolbar item identifier, also the pane's label
    const char* image;
    const char* hint;   // tool tip key
    const char* outlet; // object name of the pane view
    int height;         // content height; every pane is kPrefContentWidth wide
};

inline constexpr int kPrefContentWidth = 590;

// The seven panes in toolbar order.
const std::array<PrefPane, 7>& prefPanes();
const PrefPane* prefPaneByTag(int tag);
const PrefPane* prefPaneByIdentifier(std::string_view identifier);

// The frame that holds a content of that size below chrome points of toolbar (and title), with
// the old frame's top-left corner.
QRect setToNewSize(const QRect& frame, QSize content, int chrome);

// Docking: the playlist content stands left-aligned, kDockGap below the player's content; it
// snaps there when dropped with its top within kSnapDistance of the player's content bottom and
// its left edge within one player-content width of the player's left edge.
inline constexpr int kDockGap = 25;
inline constexpr int kSnapDistance = 50;
QPoint dockedPlace(const QRect& playerContent, int gap = kDockGap);
bool meetsSnapRule(const QRect& playerContent, QPoint playlistContentTopLeft);

// Window levels by their keys.
enum class WindowLevel { Normal = 4, Status = 9 };
// checkontop: 1 always lowers; anything else raises while always-on-top is on.
WindowLevel windowLevelFor(int argument, bool alwaysOnTop);

// Row height for an icon size (0: no image column) and the font's line height.
int playlistRowHeight(int iconSize, int lineHeight);

} // namespace tarnolux
