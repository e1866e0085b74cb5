#pragma once

// The playlist table: the shown playlist of the controller with its columns, row images, drags
// and drops, copy and paste, the columns menu and type-to-select.
//
// Using it (the main window):
//   auto* table = new tarnolux::PlaylistTable(player, parent);
//   table->setWindowUi(window);   // a PlaylistUi for the search field, status text, progress,
//                                 // summary line, drawer, file viewer and beep
//   player.playlistUi = table;    // the library operations reach the table and, through it,
//                                 // the window
//   table->setIconSize(...), setHideExtensions(...), setTableFont(...) from the settings;
//   table->playlistModel()->setPlaying(path, playlist) when a record starts or stops;
//   connect QTableView::doubleClicked to the play action; Edit menu: copy(1), copy(2), paste();
//   columnsMenu() and sortMenu() go into the window's menus.
// After changing the controller's lists directly, call reloadTable().

#include "PlaylistTableModel.h"
#include "PlaylistUi.h"

#include <QMenu>
#include <QTableView>

namespace tarnolux {

class PlaylistTable : public QTableView, public PlaylistUi {
    Q_OBJECT
  public:
    explicit PlaylistTable(modplayer& player, QWidget* parent = nullptr);

    PlaylistTableModel* playlistModel() const { return model; }
    void setWindowUi(PlaylistUi* window) { windowUi = window; }

    // The table's part of the library's interface.
    void reloadTable() override;
    std::vector<int> selectedRows() const override;
    int selectedRow() const override;
    void selectRow(int row) override;
    std::string highlightedColumn() const override { return highlighted; }
    void setHighlightedColumn(const std::string& identifier) override;
    void focusTable() override { setFocus(Qt::OtherFocusReason); }
    // The window's part, passed on.
    std::string searchText() const override { return windowUi ? windowUi->searchText() : std::string(); }
    void setSearchText(const std::string& text) override {
        if (windowUi) windowUi->setSearchText(text);
    }
    void setStatusText(const std::string& text, bool left) override {
        if (windowUi) windowUi->setStatusText(text, left);
    }
    void setProgress(bool running) override {
        if (windowUi) windowUi->setProgress(running);
    }
    void setDockNumbers(const std::vector<int>& numbers) override {
        if (windowUi) windowUi->setDockNumbers(numbers);
    }
    void setSummary(const std::string& text) override {
        if (windowUi) windowUi->setSummary(text);
    }
    void selectPlaylistInDrawer(const std::string& name) override {
        if (windowUi) windowUi->selectPlaylistInDrawer(name);
    }
    void revealFile(const std::string& path) override {
        if (windowUi) windowUi->revealFile(path);
    }
    void beep() override;
    bool confirm(const std::string& title, const std::string& message, const std::string& keep,
                 const std::string& remove) override {
        return windowUi && windowUi->confirm(title, message, keep, remove);
    }

    // Settings: row image side (0 hides the images), extensions of known types hidden, font.
    void setIconSize(int size);
    void setHideExtensions(bool hide) { model->setHideExtensions(hide); }
    void setTableFont(const QFont& font);

    // Edit menu: tag 1 copies the selected files, tag 2 their names as text; paste adds files
    // and hands web addresses to the downloader.
    void copy(int tag);
    void paste();
    // Selects every row; the row selected before (-1: none).
    int selectAllEntries();
    void deselectAllEntries(int row);
    // Type-to-select with a character code (41 Home, 43 End).
    void jumptokey(int code);

    // The columns menu: one checkable item per column, tag 50 + its position.
    QMenu* columnsMenu() const { return showColumnsMenu; }
    void updateColumnsMenu();
    void setVisibleColumnFromMenu(int tag);
    // The sort menu: one item per sortable column, tag 50 + its position; a header click does
    // the same.
    QMenu* sortMenu() const { return sortColumnsMenu; }
    void updateSortMenu();
    void sortColumnFromMenu(int tag);
    int columnOf(const std::string& identifier) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void updateRowHeight();

    modplayer& player;
    PlaylistTableModel* model;
    PlaylistUi* windowUi = nullptr;
    QMenu* showColumnsMenu;
    QMenu* sortColumnsMenu;
    std::string highlighted;
};

} // namespace tarnolux
