// Small helpers that send input straight to a widget.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

// Maps the local point to a global one and delivers the event synchronously through sendEvent, so
// the widget need not be shown.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPoint at) {
    // The held buttons include the one being pressed, as the window system reports them.
    SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
inline void DragMove(QWidget* widget, QPoint at) {
    // The held left button is what separates a drag from the Hover below, which holds none.
    SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
inline void Hover(QWidget* widget, QPoint at) {
    SendMouse(widget, QEvent::MouseMove, at, Qt::NoButton);
}
inline void Release(QWidget* widget, QPoint at) {
    // On release the button is up, so nothing is held.
    SendMouse(widget, QEvent::MouseButtonRelease, at);
}
inline void Leave(QWidget* widget) {
    // A bare Leave event, as when the mouse exits the widget.
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}
