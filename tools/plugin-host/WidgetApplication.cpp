// The host's widget application for --gui, in a library of its own (tiv-plugin-host-widgets.so
// beside the program) so that the host links no widget toolkit unless it is asked to show one.
#include <QApplication>

#define TIV_HOST_EXPORT extern "C" __attribute__((visibility("default")))

TIV_HOST_EXPORT void* TivHostStartWidgets();
TIV_HOST_EXPORT void TivHostEndWidgets(void* application);

void* TivHostStartWidgets() {
    static int argc = 1;
    static char name[] = "tiv-plugin-host";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

void TivHostEndWidgets(void* application) {
    delete static_cast<QApplication*>(application);
}
