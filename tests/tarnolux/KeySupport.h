#pragma once

// Keys sent the way a user's come: through the window system, to the window's focus widget, with
// the shortcuts looked up on the way.

#include <QTest>
#include <QWindow>

namespace keysupport {

// The modifiers are let go afterwards: the test library's release of a modifier still carries it,
// and the application would count it as held for good, so that later clicks and row selections in
// the same process extend or toggle.
inline void pressKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window, key, modifiers);
    if (modifiers != Qt::NoModifier) QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
}

} // namespace keysupport
