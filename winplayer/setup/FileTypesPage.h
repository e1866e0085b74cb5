// The " File types " page: which tune extensions of the loaded plug-ins, and whether playlist
// files, the desktop opens with the player.
#pragma once

#include "winplayer/app/Associations.h"
#include "winplayer/engine/PluginHost.h"

#include "winplayer/setup/SetupControls.h"

#include <QWidget>

#include <utility>

class QCheckBox;
class QLabel;
class QListWidget;

class FileTypesPage : public SetupPage {
  public:
    // Item data: the plug-in's row in bits 0-30, bit 31 when the extension was associated.
    static constexpr uint32_t WasAssociated = 0x80000000u;

    FileTypesPage(const PluginHost& plugins, AssociationPlaces places, QWidget* parent);

    // Checks the items (and the playlist box) whose extensions are associated now.
    void DetectFileAssociations();
    // Adds and removes associations for the items whose state changed; true when any was.
    bool ApplyFileAssociations();

  private:
    void ShowWholeRows();
    void ShowInformation(int row);
    void CheckAll(bool checked);

    const PluginHost& Plugins;
    AssociationPlaces Places;
    QListWidget* List;
    QLabel* Info;
    std::pair<int, int> InfoHeights; // as placed, and the most it may grow to
    QCheckBox* Playlists;
    bool PlaylistWasAssociated = false;
};
