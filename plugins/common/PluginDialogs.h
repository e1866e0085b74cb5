// A plug-in's dialogs live in a library of their own beside it, <plug-in>-dialogs.so, so that a
// plug-in loaded to play or to read tune information brings in no widget toolkit. The plug-in
// loads that library the first time a dialog is wanted (PluginDialogEntry) and calls its entry
// points by name; the library stays loaded for the rest of the process, as the toolkit does.
//
// The entry points are exported with C linkage and take the plug-in's own objects by reference:
// a plug-in and its dialog library are always built together from the same tree. The library
// never calls the frame's services; whatever a dialog works on is handed over.
#pragma once

#include "plugins/common/PluginInterface.h"

class QWidget;

#define TIV_DIALOG_EXPORT extern "C" __attribute__((visibility("default")))

// The entry points every dialog library has (plugins/common/PluginDialogs.cpp).

// Whether the process has a widget application to show dialogs in.
TIV_DIALOG_EXPORT bool TivWidgetsAvailable();
// Shows a develop window the library has made and takes it over; the handle closes it.
TIV_DIALOG_EXPORT void* TivShowDevelopWindow(QWidget* window);
// Deletes the window of a handle (unless it is gone already or the widget application has ended)
// and the handle.
TIV_DIALOG_EXPORT void TivCloseDevelopWindow(void* handle);
// The frame's configuration dialog (PluginConfigDialog.h), run modally when widgets are available.
TIV_DIALOG_EXPORT void TivRunConfigDialog(const PluginInfo& info, HWND mainWindow);

// The address of the dialog library's entry point name, loading the library on first use; null
// when the library or the entry point is missing.
void* PluginDialogEntry(const char* name);

// The entry point of a declared dialog function, typed as declared: TIV_DIALOG_ENTRY(TivRunConfigDialog).
#define TIV_DIALOG_ENTRY(function) reinterpret_cast<decltype(&function)>(PluginDialogEntry(#function))
