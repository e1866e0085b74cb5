#pragma once

// What the library and playlist operations need of the interface: the playlist table, the
// search field, the main window's status text and progress indicator, the dock numbers and the
// drawer. Every method does nothing by default, so a test or a window overrides only what it has.

#include <string>
#include <vector>

namespace tarnolux {

class PlaylistUi {
  public:
    virtual ~PlaylistUi() = default;

    // The playlist table.
    virtual void reloadTable() {}
    // Selected rows of the shown list, ascending, and the row selected last (-1: none).
    virtual std::vector<int> selectedRows() const { return {}; }
    virtual int selectedRow() const { return -1; }
    // Selects that row alone (-1: none) and scrolls it into view.
    virtual void selectRow(int) {}
    virtual std::string highlightedColumn() const { return {}; }
    // "" for none; the sort indicator follows.
    virtual void setHighlightedColumn(const std::string&) {}
    virtual void focusTable() {}

    // The search field.
    virtual std::string searchText() const { return {}; }
    virtual void setSearchText(const std::string&) {}

    // The main window and the rest.
    virtual void setStatusText(const std::string&, bool /*leftAligned*/) {}
    virtual void setProgress(bool /*running*/) {}
    virtual void setDockNumbers(const std::vector<int>&) {}
    // The playlist summary for the status line ("" empties it).
    virtual void setSummary(const std::string&) {}
    virtual void selectPlaylistInDrawer(const std::string&) {}
    virtual void revealFile(const std::string&) {}
    virtual void beep() {}
    // An informational alert with one button.
    virtual void alert(const std::string& /*title*/, const std::string& /*message*/) {}
    // Asks before records are deleted: title, message, the keeping (default) button's and the
    // deleting button's texts; true to delete. Without a window nothing is deleted.
    virtual bool confirm(const std::string& /*title*/, const std::string& /*message*/,
                         const std::string& /*keep*/, const std::string& /*remove*/) {
        return false;
    }
};

} // namespace tarnolux
