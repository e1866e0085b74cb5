// The SNDH plug-in's dialog library: its develop window, configuration dialog and header editor.
#include "plugins/sndh/SndhDialogs.h"

#include "SndhDevelopDialog.h"
#include "plugins/sndh/SndhConfigDialog.h"
#include "plugins/sndh/SndhHeaderDialog.h"

// Creates the develop window without a parent. Nothing here keeps or deletes it, so the returned
// widget belongs to whoever calls this.
QWidget* TivCreateSndhDevelopWindow(const EmuMachine& machine, const sndh::SndhRenderer& renderer) {
    return new sndh::SndhDevelopDialog(machine, renderer);
}

// Passes the call unchanged to sndh::RunSndhConfigDialog and returns its result.
int32_t TivRunSndhConfigDialog(const PluginInfo& info, HWND mainWindow, sndh::LiveFilter filter) {
    return sndh::RunSndhConfigDialog(info, mainWindow, filter);
}

// options is passed by reference so that an accepted Update reaches the caller's settings.
int32_t TivRunSndhHeaderEditor(const std::string& path, int32_t subtune, HWND mainWindow,
                               sndh::HeaderEditOptions& options, const sndh::Packer& pack) {
    return sndh::RunSndhHeaderEditor(path, subtune, mainWindow, options, pack);
}
