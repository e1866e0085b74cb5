#pragma once

// The information panel: everything the core finds out about one record of the shown list,
// without playing it. It floats above the other windows, or is a window-modal sheet on the main
// window when panels open as sheets. Each control keeps its outlet's name as its object name.
//
// Using it (the application):
//   auto* info = new tarnolux::InformationWindow(player, mainWindow);
//   info->selectedRow = [] { ...the table's selected row... };
//   info->asSheet = [] { ...the panels-as-sheets setting... };
//   a menu item calls showInformation(); a change of the table's selection calls
//   followSelection(); starting a track calls clearInformationLists().

#include "InfoPanel.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QUrl;

namespace tarnolux {

class modplayer;

// Opens an address shown in the panel: only http and https, and only a well-formed one. False
// when the address was not handed on.
bool openInfoAddress(const std::string& address, const std::function<bool(const QUrl&)>& open);

class InformationWindow : public QDialog {
    Q_OBJECT
  public:
    InformationWindow(modplayer& player, QWidget* mainWindow);

    // The table's selected row, none when nothing is selected.
    std::function<std::optional<int>()> selectedRow;
    // Whether the panel opens as a sheet on the main window.
    std::function<bool()> asSheet;
    std::function<void()> beep;
    // Hands an address to the browser; the desktop's by default.
    std::function<bool(const QUrl&)> openUrl;

    // The menu item: the selected row's information; a beep with nothing selected.
    void showInformation();
    void closeInformation();
    void showPrevInfo();
    void showNextInfo();
    void gotoInfoURL();
    // Loads a row of the shown list into the panel; false (with a beep for a record whose file
    // is gone) when nothing was loaded. The buttons follow the row either way.
    bool loadTrackInformation(int index);
    // While the panel is open it shows the row the table selects.
    void followSelection();
    // Starting a track empties the sample, instrument and sub-song lists: their rows no longer
    // belong to the module loaded. An open panel reads its record again afterwards.
    void clearInformationLists();
    // A length of a TFMX file's song was found (on the window's thread): the panel shows it when
    // it shows that file.
    void lengthsFound(const std::string& path);

    const InformationPanel& panel() const { return shown; }

    // Escape and the window's close button close it like closeInformation().
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build();
    void showPanel();
    void applyTitle();
    void fillTables();
    void fillTexts();
    // The row of the shown list the buttons walk from; also a row whose file was missing.
    bool loadAt(int index);

    modplayer& player;
    QWidget* mainWindow;
    InformationPanel shown;
    int position = -1;
    // The last record followed, so that a reselection of the same record does not load it twice.
    std::string followedPath;
    int followedRow = -1;
    bool sheet = false;
    QByteArray keptGeometry;

    QLabel *infoSongname, *infoModtyp, *infoBpm, *infoPath, *infoInstrument, *infoLabelIns;
    QLabel *infoPattern, *infoTime, *infoDate, *infoDate2, *infoFilesize, *infoSubSongNum, *infoURL;
    QLabel* infoimage;
    QPlainTextEdit* tableComment;
    QTableWidget *tablesamples, *tableinstruments, *infoSubSongTable;
    QTabWidget* infoTabView;
    QPushButton *infoButtonPrev, *infoButtonNext;
};

} // namespace tarnolux
