// The TSD plug-in's entry point in its dialog library (PluginDialogs.h): the develop window
// (DmaDevelopDialog.h).
#pragma once

#include "plugins/common/PluginDialogs.h"

class DmaMixer;
class EmuMachine;

TIV_DIALOG_EXPORT QWidget* TivCreateDmaDevelopWindow(const EmuMachine& machine, DmaMixer& mixer);
