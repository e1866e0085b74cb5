/*
 * Keeps the preference pane table and the window arithmetic as free functions with no shared state
 * beyond one static pane array: both lookups scan that array in toolbar order and give nullptr
 * when nothing matches, while the frame, dock and snap helpers work on plain rectangles.
 */
#include "WindowGeometry.h"

#include <cstdlib>

namespace tarnolux {

const std::array<PrefPane, 7>& prefPanes() {
    static const std::array<PrefPane, 7> panes{{
        {1, "General", "general", "GeneralHint", "prefGeneral", 213},
        {2, "Layout", "layout", "LayoutHint", "prefLayout", 438},
        {3, "Output", "output", "OutputHint", "prefOutput", 372},
        {4, "Folder", "folder", "FolderHint", "prefFolder", 308},
        {5, "Status", "status", "StatusHint", "prefStatus", 205},
        {6, "iChat", "iChat", "iChatHint", "prefiChat", 181},
        {7, "Advanced", "advanced", "AdvancedHint", "prefAdvanced", 266},
    }};
    return panes;
}

const PrefPane* prefPaneByTag(int tag) {
    for (const PrefPane& pane : prefPanes())
        if (pane.tag == tag) return &pane;
    return nullptr;
}

const PrefPane* prefPaneByIdentifier(std::string_view identifier) {
    for (const PrefPane& pane : prefPanes())
        if (identifier == pane.identifier) return &pane;
    return nullptr;
}

// The top-left stays put and the frame grows or shrinks downward; content 590×213 with chrome 78
// gives a 590×291 frame.
QRect setToNewSize(const QRect& frame, QSize content, int chrome) {
    return QRect(frame.topLeft(), QSize(content.width(), content.height() + chrome));
}

QPoint dockedPlace(const QRect& playerContent, int gap) {
    return QPoint(playerContent.left(), playerContent.top() + playerContent.height() + gap);
}

bool meetsSnapRule(const QRect& playerContent, QPoint playlistContentTopLeft) {
    // Uses top plus height, one past QRect::bottom(); with player content at (100,100) sized
    // 400×300, bottom is 400, so a playlist at (450,430) snaps and one at (100,460) does not.
    const int bottom = playerContent.top() + playerContent.height();
    return std::abs(playlistContentTopLeft.y() - bottom) <= kSnapDistance &&
           std::abs(playlistContentTopLeft.x() - playerContent.left()) <= playerContent.width();
}

WindowLevel windowLevelFor(int argument, bool alwaysOnTop) {
    if (argument == 1) return WindowLevel::Normal;
    return alwaysOnTop ? WindowLevel::Status : WindowLevel::Normal;
}

int playlistRowHeight(int iconSize, int lineHeight) {
    const int line = lineHeight + 1;
    return iconSize > line ? iconSize : line;
}

} // namespace tarnolux
