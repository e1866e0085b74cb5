#pragma once

// Calls on the running program's bus object, made from a second connection as the desktop makes
// them, while the program's own event loop runs.

#include "AppSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace bussupport {

// The call's reply (an error message when it failed); the connection is named "client".
inline QDBusMessage callPlayer(const QString& interface, const QString& method,
                               const QVariantList& arguments) {
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
    QDBusMessage call = QDBusMessage::createMethodCall(tarnolux::PlayerBus::ServiceName,
                                                       tarnolux::PlayerBus::ObjectPath, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = client.asyncCall(call);
    appsupport::waitFor([&] { return pending.isFinished(); }, 20000);
    return pending.reply();
}

} // namespace bussupport
