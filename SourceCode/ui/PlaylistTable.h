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
//   columnsMenu() and sortMenu() go into the window's menus;
//   setCommands(...) with the transport's actions and the delete action for the keys and the
//   context menu; restoreColumnLayout() once the settings are applied (from then on every change of
//   the columns is stored in the defaults).
// After changing the controller's lists directly, call reloadTable().

#include "PlaylistTableModel.h"
#include "PlaylistUi.h"

#include <QMenu>
#include <QTableView>

#include <functional>

namespace tarnolux {

// What the table's keys and context menu ask of the rest of the program.
struct TableCommands {
    std::function<void()> play, stop, prev, next;
    // Whether a back end plays; the controller's answer when not set.
    std::function<bool()> isPlaying;
    // Deletes the selected records; 1 also removes them from the library.
    std::function<void(int)> deleteOnKeyDown;
};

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
    void alert(const std::string& title, const std::string& message) override {
        if (windowUi) windowUi->alert(title, message);
    }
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

    // Keys: Return restarts the selected record, Space plays, the arrows go to the previous and
    // next record, initials (codes 47 to 122), Home and End select, Delete (Alt: also from the
    // library) deletes.
    void setCommands(TableCommands commands) { this->commands = std::move(commands); }
    // The context menu, its entries enabled for the current selection.
    QMenu* tableMenu() const { return contextMenu; }
    // Selects the row at that viewport point as a right click does (a selected row keeps the
    // selection, another row is selected alone, no row changes nothing) and readies the menu.
    QMenu* menuForEvent(const QPoint& at);
    // The image a drag of that many files shows: one file framed, several as the module icon
    // with a count badge.
    QImage dragImage(int files) const;

    // Column widths, order and visibility from the defaults ("PlaylistTableColumns"); a column
    // without a stored width gets the default one. Stores every later change.
    void restoreColumnLayout();
    void saveColumnLayout();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    void updateRowHeight();
    void buildContextMenu();
    void updateContextMenu();
    void columnResized(int column, int oldWidth, int newWidth);
    int restoredWidth(const std::string& identifier) const;

    modplayer& player;
    PlaylistTableModel* model;
    PlaylistUi* windowUi = nullptr;
    QMenu* showColumnsMenu;
    QMenu* sortColumnsMenu;
    std::string highlighted;
    TableCommands commands;
    QMenu* contextMenu;
    bool storeLayout = false, settingIconSize = false;
};

} // namespace tarnolux
