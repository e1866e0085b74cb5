#include "winplayer/app/Desktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1}; // written by the signal handler, read on the interface thread

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
}

} // namespace

void ChooseWindowSystem() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
}

void AvoidSessionBusAutolaunch() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The bus library finds the user's bus there by itself.
    if (!runtime.isEmpty() && QFileInfo(runtime + "/bus").exists()) return;
    // An address of no known kind: connecting fails at once instead of launching a bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

void OnTerminationRequest(std::function<void()> handler) {
    if (SignalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = read(SignalPipe[0], &byte, 1);
        handler();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
#ifndef QT_NO_SESSIONMANAGER
    // The session manager waits for the answer to its request: the player ends after it.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, notifier,
                     [](QSessionManager&) { OnSignal(SIGTERM); });
#endif
}
