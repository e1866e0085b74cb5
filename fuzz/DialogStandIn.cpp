// The fuzz builds' dialog library of every plug-in (see DialogStandIn.h): the entry points the
// plug-ins call, without widgets.
#include "fuzz/DialogStandIn.h"

#include "platform/win/SharedField.h"
#include "plugins/common/PaulaFormatPlugin.h"
#include "plugins/sndh/SndhDialogs.h"

namespace {

StandInDialogs Dialogs;

// The develop window's handle: never shown, never dereferenced by the plug-in.
QWidget* const DevelopWindow = reinterpret_cast<QWidget*>(&Dialogs);

} // namespace

StandInDialogs* TivStandInDialogs() {
    return &Dialogs;
}

bool TivWidgetsAvailable() {
    return true;
}

void* TivShowDevelopWindow(QWidget* window) {
    return window;
}

void TivCloseDevelopWindow(void*) {
    Dialogs.DevelopMixer = nullptr;
}

void TivRunConfigDialog(const PluginInfo&, HWND) {}

int32_t TivRunSndhConfigDialog(const PluginInfo&, HWND, sndh::LiveFilter filter) {
    StoreShared(*filter.FilterOn, Dialogs.FilterOn);
    StoreShared(*filter.InterpolationOn, Dialogs.InterpolationOn);
    StoreShared(*filter.Cutoff, Dialogs.Cutoff);
    StoreShared(*filter.Resonance, Dialogs.Resonance);
    return 0;
}

QWidget* TivCreatePaulaDevelopWindow(const EmuMachine&, PluginHostInfo&, PaulaMixer& mixer) {
    Dialogs.DevelopMixer = &mixer;
    return DevelopWindow;
}

QWidget* TivCreateSndhDevelopWindow(const EmuMachine&, const sndh::SndhRenderer&) {
    return nullptr;
}
