// tarnolux: the module player and librarian. Files named on the command line (as the desktop
// passes opened files) join the library and the last one plays; when tarnolux already runs for
// this user and display, they are handed to it and this start ends.

#include "TRNDownloader.h"
#include "TarnoluxApp.h"
#include "platform/desktop/SingleInstance.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <iostream>

namespace {

// Set by SIGINT and SIGTERM: the program then quits as if its window were closed, and saves.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// Room for the paths of a large selection opened at once.
constexpr size_t kMaxHandOverBytes = 1 << 20;

} // namespace

int main(int argc, char** argv) {
    // The playlist window docks under the player window, which needs window positions only X11
    // gives a program: XWayland is preferred whenever a display offers it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tarnolux");
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // Links of our own scheme are handed on as they are; file URLs become paths.
        const std::string argument = argv[i];
        files.push_back(tarnolux::isSchemeURL(argument)
                            ? argument
                            : AbsoluteArgument(tarnolux::localPathFromArgument(argument)));
    }

    SingleInstance instance(std::nullopt, SingleInstance::DefaultDisplay(), "tarnolux", kMaxHandOverBytes);
    tarnolux::setUpHandOver(instance);
    std::vector<std::string> handed = files;
    while (tarnolux::encodeFileList(handed).size() > kMaxHandOverBytes) handed.pop_back();
    if (handed.size() < files.size())
        std::cerr << "Only the first " << handed.size() << " files can be handed to a running Tarnolux.\n";
    const HandOver request = files.empty() ? HandOver() : HandOver(tarnolux::encodeFileList(handed));
    switch (instance.Start(request)) {
    case SingleInstance::Role::Second:
        // Not taken in time: the running program drops the request when it gets to it, so it
        // never opens what this start says it did not take.
        if (!instance.Received()) {
            std::cerr << "Tarnolux is running but did not " << (files.empty() ? "answer" : "take the files")
                      << " within " << instance.ReceiptLimit.count() / 1000
                      << " s; it may be busy or hung.\n";
            return 1;
        }
        return 0;
    case SingleInstance::Role::Alone:
        // Two programs saving one library would overwrite each other's changes.
        std::cerr << "Tarnolux is already running but does not answer.\n";
        return 1;
    case SingleInstance::Role::First:
        break;
    }

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    QTimer stopPoll;
    // exit() and not quit(): it also ends the loop of an open dialog, which quit() waits for.
    QObject::connect(&stopPoll, &QTimer::timeout, [] {
        if (stopRequested) QApplication::exit(0);
    });
    stopPoll.start(200);
    tarnolux::AppOptions options;
    options.stopRequested = [] { return stopRequested != 0; };
    return tarnolux::runTarnolux(application, files, std::move(options), &instance);
}
