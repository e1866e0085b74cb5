// The SNDH plug-in's entry points in its dialog library (PluginDialogs.h), and what the plug-in
// hands its dialogs: the develop window (renderer/SndhDevelopDialog.h), the configuration dialog
// (SndhConfigDialog.h) and the header editor (SndhHeaderDialog.h).
#pragma once

#include "plugins/common/PluginDialogs.h"
#include "plugins/sndh/SndhHeaderEdit.h"

#include <cstdint>
#include <string>

class EmuMachine;

namespace sndh {

class SndhRenderer;

// The renderer's filter fields the configuration dialog reads and writes. The audio thread reads
// them once per buffer; the dialog writes them with StoreShared.
struct LiveFilter {
    uint16_t* FilterOn;
    uint16_t* InterpolationOn;
    float* Cutoff;
    float* Resonance;
};

// The header editor's two options, kept in the plug-in's settings.
struct HeaderEditOptions {
    bool UpdatePlaylistEntrys = true;
    bool SaveUnpacked = false;
};

} // namespace sndh

TIV_DIALOG_EXPORT QWidget* TivCreateSndhDevelopWindow(const EmuMachine& machine, const sndh::SndhRenderer& renderer);
// RunSndhConfigDialog and RunSndhHeaderEditor.
TIV_DIALOG_EXPORT int32_t TivRunSndhConfigDialog(const PluginInfo& info, HWND mainWindow, sndh::LiveFilter filter);
TIV_DIALOG_EXPORT int32_t TivRunSndhHeaderEditor(const std::string& path, int32_t subtune, HWND mainWindow,
                                                 sndh::HeaderEditOptions& options, const sndh::Packer& pack);
