// tarnolux: the module player and librarian. Modules named on the command line are added to the
// shown playlist and the first one plays.

#include "TarnoluxApp.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

namespace {

// Set by SIGINT and SIGTERM: the program then quits as if its window were closed, and saves.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tarnolux");
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, [] {
        if (stopRequested) QApplication::quit();
    });
    stopPoll.start(200);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
    return tarnolux::runTarnolux(application, files);
}
