// What the main window needs of the playlist window: showing and hiding it beside the main
// window, its shown flag, the flag that is 0 while one of the player's modal dialogs is open,
// and re-reading entries after a header edit. The playlist window implements it.
#pragma once

#include <QWidget>

#include <string>

class PlaylistPanel {
  public:
    virtual ~PlaylistPanel() = default;

    virtual QWidget* Window() = 0;
    // PlaylistShown: the user wants the window beside the main window.
    virtual bool PlaylistShown() const = 0;
    virtual void SetPlaylistShown(bool shown) = 0;
    // Stores the column widths and the like before the window hides.
    virtual void SaveControlData() = 0;
    // NoDialogOpen: false while a modal dialog of the player is open.
    virtual void SetNoDialogOpen(bool none) = 0;
    virtual bool NoDialogOpen() const = 0;
    // Reads the entries of a file again after its header changed.
    virtual void RefreshEntriesOfFile(int plugin, const std::string& path) = 0;
    // The default playtime changed from old: entries that used it get the new one.
    virtual void ApplyDefaultPlaytime(int32_t old) = 0;
};
