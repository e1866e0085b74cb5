/*
 * Builds the launcher-entry property map from the first two numbers and sends it as one Update
 * signal with the application URI. Negative counts are treated as 0. Progress is done over left
 * plus done: left 3 and done 1 give 0.25, and with both 0 the progress is hidden.
 */
#include "LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

namespace tarnolux {

bool publishLauncherEntry(const std::vector<int>& numbers) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const int left = numbers.empty() ? 0 : std::max(numbers[0], 0);
    const int done = numbers.size() < 2 ? 0 : std::max(numbers[1], 0);
    QVariantMap properties;
    properties["count"] = qint64(left);
    properties["count-visible"] = left > 0;
    properties["progress"] = left + done > 0 ? double(done) / double(left + done) : 0.0;
    properties["progress-visible"] = left + done > 0;
    QDBusMessage signal = QDBusMessage::createSignal(kLauncherEntryPath, kLauncherEntryInterface, "Update");
    signal << QString(kLauncherAppUri) << properties;
    return bus.send(signal);
}

} // namespace tarnolux
