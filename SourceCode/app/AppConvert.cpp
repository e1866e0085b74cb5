// The conversion window and the XM export over the playlist table's selection, in the File menu
// and behind the bus's convert commands.

#include "ConvertWindow.h"
#include "MainWindow.h"
#include "PlaylistTable.h"
#include "TarnoluxApp.h"

#include <QMenu>
#include <QMenuBar>

namespace tarnolux {

namespace {

// Copies the shown record for each selected row, skipping any row outside the shown list.
std::vector<TrackRecord> selectedRecords(TarnoluxApp& app) {
    const std::vector<TrackRecord>& shown = app.player.shownRecords();
    std::vector<TrackRecord> records;
    for (const int row : app.table->selectedRows())
        if (row >= 0 && size_t(row) < shown.size()) records.push_back(shown[size_t(row)]);
    return records;
}

} // namespace

void connectConversion(TarnoluxApp& app) {
    ConvertWindow* convert = app.convertWindow;
    MainWindow* window = app.window.get();
    convert->selectedRecords = [&app] { return selectedRecords(app); };
    convert->stopPlayback = [&app, window] {
        app.transport.stop();
        window->showTransport();
    };
    convert->showStatus = [window](const std::string& text) {
        window->setStatusText(QString::fromStdString(text));
    };
    app.scriptCommand.convert = [&app, convert](bool allTracks) {
        // With allTracks the whole table is selected just for this call and the returned row goes
        // back to deselectAllEntries afterwards; otherwise the current selection is used and the
        // -2 is never read.
        const int row = allTracks ? app.table->selectAllEntries() : -2;
        auto refused = convert->convertStart(selectedRecords(app));
        if (allTracks) app.table->deselectAllEntries(row);
        return refused;
    };
    QMenu* file = window->menuBar()->findChild<QMenu*>("menuFile");
    // Without a menu named "menuFile" the bus command stays wired; only the two menu entries are
    // left out.
    if (file == nullptr) return;
    file->addSeparator();
    file->addAction("Convert Tracks...", convert, &ConvertWindow::openConvertWindow)
        ->setObjectName("openConvertWindow");
    file->addAction("Save as XM...", convert, [&app, convert] { convert->convertToXM(selectedRecords(app)); })
        ->setObjectName("convertToXM");
}

} // namespace tarnolux
