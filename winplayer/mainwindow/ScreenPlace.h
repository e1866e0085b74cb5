// Where a top-level window stands on the screen, asked of the display server itself.
//
// Qt keeps the place it last learnt of, and on X11 that may be wrong for as long as nothing moves
// the window: a window manager that takes a new window into its frame lets Qt measure it while the
// frame still stands in the screen's corner, places the frame afterwards and, since the window
// stands where it asked to be, tells nothing more.
#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

// The top-left corner of the window's frame (the corner QWidget::move() places), in Qt's
// coordinates. None on X11 while the window is not on the screen: the window manager has not yet
// mapped it, or it is hidden or minimized. Without X11 Qt's own place is the answer.
std::optional<QPoint> ScreenPlace(const QWidget& window);

// Where Qt learnt another place than the one the window stands at, tells it the right one, as the
// window manager would have done; the window then gets a move event as for any move.
void TellQtWhereItStands(const QWidget& window);
