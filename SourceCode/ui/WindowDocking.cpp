#include "WindowDocking.h"

#include "WindowGeometry.h"

#include <QEvent>
#include <QPropertyAnimation>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace tarnolux {

WindowDock::WindowDock(QWidget* player, QWidget* playlist, QObject* parent)
    : QObject(parent), player(player), playlist(playlist) {
    dropped.setSingleShot(true);
    dropped.setInterval(kDropRest);
    connect(&dropped, &QTimer::timeout, this, &WindowDock::moveedwindow);
    animation = new QPropertyAnimation(playlist, "pos", this);
    animation->setDuration(kDockTime);
    player->installEventFilter(this);
    playlist->installEventFilter(this);
}

// The gap leaves room for the playlist window's title bar, however tall the window manager
// draws it, and for the player window's lower border.
QPoint WindowDock::dockedTopLeft() const {
    const int border = player->frameGeometry().bottom() - player->geometry().bottom();
    const int title = playlist->geometry().top() - playlist->frameGeometry().top();
    return dockedPlace(player->geometry(), std::max(kDockGap, border + title));
}

bool WindowDock::isAnimating() const {
    return animation->state() == QAbstractAnimation::Running;
}

bool WindowDock::bothVisible() const {
    return player->isVisible() && playlist->isVisible() && !player->isMinimized() && !playlist->isMinimized();
}

// Positions are set on the frame: pos() is the frame's corner, the content sits inside it.
void WindowDock::moveTo(QPoint contentTopLeft) {
    const QPoint frame =
        contentTopLeft - (playlist->geometry().topLeft() - playlist->frameGeometry().topLeft());
    if (playlist->pos() != frame) playlist->move(frame);
}

void WindowDock::setdock() {
    if (!enabled() || !checkdock || !bothVisible()) return;
    player->activateWindow();
    const QPoint frameOffset = playlist->geometry().topLeft() - playlist->frameGeometry().topLeft();
    animation->stop();
    animation->setStartValue(playlist->pos());
    animation->setEndValue(dockedTopLeft() - frameOffset);
    animation->start();
}

void WindowDock::followPlayer() {
    if (checkdock && bothVisible() && !isAnimating()) moveTo(dockedTopLeft());
}

void WindowDock::placeUnderPlayer() {
    if (!bothVisible() || isAnimating()) return;
    moveTo(dockedTopLeft());
    if (enabled() && !checkdock) {
        checkdock = true;
        emit dockedChanged(true);
    }
}

bool WindowDock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move) {
        movewindow(watched == playlist);
        if (watched == playlist && !isAnimating()) dropped.start();
    } else if (event->type() == QEvent::WindowStateChange) {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        auto* window = static_cast<QWidget*>(watched);
        if ((change->oldState() & Qt::WindowMinimized) && !window->isMinimized()) diddeminimizeWindow(window);
    }
    return QObject::eventFilter(watched, event);
}

// A move of either window: the user moving the playlist window away undocks it (the moves made
// here end in the docked place or run in the animation); a docked playlist window follows the
// player window.
void WindowDock::movewindow(bool playlistMoved) {
    if (playlistMoved) {
        if (isAnimating() || playlist->geometry().topLeft() == dockedTopLeft()) return;
        if (checkdock && bothVisible() && playlist->isActiveWindow()) {
            checkdock = false;
            emit dockedChanged(false);
        } else {
            followPlayer();
        }
        return;
    }
    followPlayer();
}

// The playlist window came to rest: dropped near its place it docks.
void WindowDock::moveedwindow() {
    if (!enabled() || !bothVisible()) return;
    if (playlist->isActiveWindow() || !checkdock) {
        if (!meetsSnapRule(player->geometry(), playlist->geometry().topLeft())) return;
        if (!checkdock) {
            checkdock = true;
            emit dockedChanged(true);
        }
        setdock();
        return;
    }
    followPlayer();
}

void WindowDock::diddeminimizeWindow(QWidget* restored) {
    if (!playlist->isVisible()) return;
    QWidget* other = restored == player ? playlist : player;
    if (other->isMinimized()) other->showNormal();
    followPlayer();
}

} // namespace tarnolux
