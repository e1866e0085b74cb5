// The dialog library's entry point for the Amiga plug-ins' develop window.
#include "plugins/common/PaulaDevelopDialog.h"
#include "plugins/common/PaulaFormatPlugin.h"

QWidget* TivCreatePaulaDevelopWindow(const EmuMachine& machine, PluginHostInfo& host, PaulaMixer& mixer) {
    return new PaulaDevelopDialog(machine, host, mixer);
}
