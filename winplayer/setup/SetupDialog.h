// SetupDialog: the modal "Tiv Setup" dialog with its three pages. OK copies the pages into the
// settings, restarts the sound output when its values changed and changes the file associations;
// Cancel applies nothing (the opener puts back the channel separation, which acts at once).
#pragma once

#include "winplayer/app/Associations.h"
#include "winplayer/engine/PlayerEngine.h"

#include <QDialog>
#include <QTabWidget>

class OptionsPage;
class AudioOutputPage;
class FileTypesPage;

// The tab control with the three pages, made in this order; only clicks switch them.
class SetupTabs : public QTabWidget {
  public:
    static constexpr int PageCount = 3;

    SetupTabs(PlayerEngine& engine, const AssociationPlaces& places, int startPage, QWidget* parent);

    OptionsPage* Options;
    AudioOutputPage* AudioOutput;
    FileTypesPage* FileTypes;
};

class SetupDialog : public QDialog {
  public:
    SetupDialog(PlayerEngine& engine, AssociationPlaces places, int startPage, QWidget* parent = nullptr);

    // The main window's top-left corner 20 pixels down, pulled left or up into the work area.
    void PlaceBeside(const QRect& mainWindow, const QRect& workArea);
    static QPoint Placement(const QRect& mainWindow, const QSize& dialog, const QRect& workArea);

    // The page shown; the opener keeps it for the next opening.
    int CurrentPage() const { return Tabs->currentIndex(); }
    // The default play time of the options page, after OK.
    int32_t Playtime() const;
    // After OK: no sound output could be opened, the program must end.
    bool OutputLost() const { return Lost; }
    SetupTabs& Pages() { return *Tabs; }

    // The OK button's work, in its order; then the dialog closes with OK.
    void accept() override;

  private:
    void ApplyAudioOutput();

    PlayerEngine& Engine;
    SetupTabs* Tabs;
    bool Lost = false;
};
