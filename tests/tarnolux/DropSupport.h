#pragma once

// Drops onto a widget the way a drag delivers them, for the offscreen tests.

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QWidget>

namespace dropsupport {

// Sends the drag's entry and then its drop at that point of target (an item view's viewport);
// whether the drop was taken. The data stays the caller's.
inline bool sendDrop(QWidget* target, QMimeData* data, QPoint at) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace dropsupport
