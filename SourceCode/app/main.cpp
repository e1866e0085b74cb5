// tarnolux: the module player and librarian. Modules named on the command line are added to the
// shown playlist and the first one plays.

#include "TarnoluxApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tarnolux");
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
    return tarnolux::runTarnolux(application, files);
}
