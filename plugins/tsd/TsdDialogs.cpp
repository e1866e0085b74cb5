// The TSD plug-in's dialog library: its develop window.
#include "plugins/tsd/TsdDialogs.h"

#include "plugins/tsd/DmaDevelopDialog.h"

QWidget* TivCreateDmaDevelopWindow(const EmuMachine& machine, DmaMixer& mixer) {
    return new DmaDevelopDialog(machine, mixer);
}
