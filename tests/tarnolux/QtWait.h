#pragma once

// Runs the Qt event loop until a condition holds or the time is up.

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace qtwait {

inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace qtwait
