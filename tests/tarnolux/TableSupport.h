/*
 * Extends the Library fixture with a real PlaylistTable: the table takes the player's playlist
 * calls, and window records what the table passes on to the main window. Helpers add empty files
 * and read cells by column name.
 */
#pragma once

// A playlist table over a controller with scratch defaults, for the offscreen table tests.

#include "PlaylistTable.h"
#include "StoreSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace tablesupport {

struct Table : storesupport::Library {
    storesupport::RecordingUi window;
    std::unique_ptr<tarnolux::PlaylistTable> table = std::make_unique<tarnolux::PlaylistTable>(player);
    // Declared after table, which it is taken from, so it is initialised only once the table
    // exists.
    tarnolux::PlaylistTableModel& model = *table->playlistModel();

    Table() {
        table->setWindowUi(&window);
        // Replaces the Library's RecordingUi, so playlist calls now go to the table, and the
        // inherited ui no longer records them.
        player.playlistUi = table.get();
    }
    QString cell(int row, const std::string& column, int role = Qt::DisplayRole) const {
        return model.data(model.index(row, table->columnOf(column)), role).toString();
    }
    void addFiles(const std::vector<std::string>& names) {
        // Each name becomes an empty file; the table is reloaded once, after all are added.
        for (const std::string& name : names) player.addeintragtotable(empty(name), -1, "");
        table->reloadTable();
    }
    std::vector<std::string> shownNames() const { return names(player.record); }
};

} // namespace tablesupport
