/*
 * Adds the File and Library menus and their playlist commands for the player. Each command asks
 * the user through a std::function member (file, folder, list, save and search panels, an
 * information box); the constructor sets these to Qt dialogs. withTitle wraps each dialog so that
 * the main window's title names the task meanwhile. The search text and the play-found choice are
 * kept between searches. addMenus records both menus and how many Library items are find commands,
 * and setListCommandsEnabled uses this to disable the commands that change lists while work runs,
 * except those marked by keepAvailableWhileWorking.
 */
#include "LibraryActions.h"
#include "LocalizedText.h"

#include "Localizable.h"
#include "ModuleFile.h"
#include "PlaylistStore.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace tarnolux {

namespace {

// Offers what record creation accepts, so the panel hides files of other kinds.
class KnownFilesFilter : public QSortFilterProxyModel {
  public:
    KnownFilesFilter(const modplayer& player, QObject* parent)
        : QSortFilterProxyModel(parent), player(player) {}

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // If the source is not a file system model, every row is accepted.
        if (files == nullptr) return true;
        // The full path of the row's first column decides, by the same test record creation uses.
        return player.shouldShowFilename(files->filePath(files->index(row, 0, parent)).toStdString());
    }

  private:
    const modplayer& player;
};

std::optional<std::string> chosen(const QString& path) {
    // An empty path is how the Qt panels report a cancel.
    return path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString());
}

} // namespace

LibraryActions::LibraryActions(modplayer& player, QMainWindow& window)
    : QObject(&window), player(player), window(window) {
    chooseFiles = [this] {
        QFileDialog panel(&this->window, localizedText("selectfile"));
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setOption(QFileDialog::DontUseNativeDialog); // the filter needs Qt's own panel
        // The panel owns the filter and deletes it when it closes.
        panel.setProxyModel(new KnownFilesFilter(this->player, &panel));
        std::vector<std::string> files;
        if (panel.exec() == QDialog::Accepted)
            for (const QString& file : panel.selectedFiles()) files.push_back(file.toStdString());
        return files;
    };
    chooseFolder = [this] {
        // The subdir setting picks the title, so the panel says whether subfolders are read.
        return chosen(QFileDialog::getExistingDirectory(
            &this->window, localizedText(this->player.subdir ? "selectdubdir" : "selectdir"),
            QDir::homePath()));
    };
    chooseList = [this] {
        return chosen(QFileDialog::getOpenFileName(&this->window, localizedText("loading"), QDir::homePath(),
                                                   "M3U playlists (*.m3u *.M3U)"));
    };
    chooseSaveFile = [this](const std::string& name) {
        QFileDialog panel(&this->window, localizedText("SaveAsM3U"), QDir::homePath());
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setDefaultSuffix("m3u");
        panel.setNameFilter("M3U playlists (*.m3u)");
        panel.setLabelText(QFileDialog::Accept, localizedText("Save"));
        // A '/' in the playlist name becomes '-', e.g. "Rock/Pop" is offered as "Rock-Pop.m3u".
        panel.selectFile(QString::fromStdString(name).replace('/', '-') + ".m3u");
        const bool ok = panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty();
        return ok ? chosen(panel.selectedFiles().front()) : std::nullopt;
    };
    inform = [this](const std::string& title, const std::string& message) {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(title),
                        QString::fromStdString(message), QMessageBox::NoButton, &this->window);
        // Plain text, so paths and messages never render as markup.
        box.setTextFormat(Qt::PlainText);
        // One button, labelled from the "cancel" key but with the accept role; it only closes the
        // box.
        box.addButton(localizedText("cancel"), QMessageBox::AcceptRole);
        box.exec();
    };
    askSearch = [this](const std::string& initial, bool& play) -> std::optional<std::string> {
        QDialog sheet(&this->window);
        sheet.setObjectName("searchWindow");
        sheet.setWindowTitle(localizedText("searchin"));
        auto* layout = new QVBoxLayout(&sheet);
        auto* field = new QLineEdit(QString::fromStdString(initial), &sheet);
        field->setObjectName("texttosearch");
        // Everything is selected, so typing replaces the last search.
        field->selectAll();
        auto* box = new QCheckBox("Play the found track", &sheet);
        box->setObjectName("checkPlayfoundtrack");
        box->setChecked(play);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &sheet);
        buttons->addButton("Find", QDialogButtonBox::AcceptRole)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
        layout->addWidget(field);
        layout->addWidget(box);
        layout->addWidget(buttons);
        const bool find = sheet.exec() == QDialog::Accepted;
        // Read even on a cancel: the caller passes playFound, so the box's state is kept either
        // way.
        play = box->isChecked();
        return find ? std::optional<std::string>(field->text().toStdString()) : std::nullopt;
    };
}

// Takes any panel callable and restores the title afterwards, whatever the panel returned.
template <class Panel>
auto LibraryActions::withTitle(const std::string& key, Panel panel) {
    window.setWindowTitle(QString::fromStdString(localizedString(key)));
    auto result = panel();
    window.setWindowTitle("Tarnolux");
    return result;
}

void LibraryActions::loadfiles() {
    const std::vector<std::string> files = withTitle("selectfile", chooseFiles);
    // A cancel gives an empty list, and nothing is loaded.
    if (!files.empty()) player.loadfiles(files);
}

void LibraryActions::loadlist() {
    if (const auto folder = withTitle(player.subdir ? "selectdubdir" : "selectdir", chooseFolder))
        player.loadlistFromFolder(*folder);
}

void LibraryActions::loadplaylist() {
    const auto list = withTitle("loading", chooseList);
    if (!list) return;
    // Opening a named pipe would wait for a writer: only a regular file is a list.
    if (!isReadableFile(*list)) return inform(localizedString("loading"), localizedString("error"));
    player.loadm3u(*list);
}

void LibraryActions::saveplaylist() {
    window.raise();
    // An empty list gets a note and no save panel.
    if (player.record.empty()) return inform(localizedString("saving"), localizedString("nothingtosave"));
    const std::string name = player.getActivePlaylist();
    const auto file = withTitle("saving", [&] { return chooseSaveFile(name); });
    if (file && !player.writeM3u(*file)) inform(localizedString("saving"), localizedString("error"));
}

void LibraryActions::showSearch() {
    const auto found = withTitle("searchin", [this] { return askSearch(searchText, playFound); });
    if (!found) return;
    // Stored before searching, so Find Next and Find Previous search for the same text.
    searchText = *found;
    player.searchnow(searchText, false, playFound);
}

void LibraryActions::searchnow(bool backwards) {
    // With no text yet, Find Next and Find Previous open the search dialog instead.
    if (searchText.empty()) return showSearch();
    player.searchnow(searchText, backwards, playFound);
}

void LibraryActions::addMenus(QMenuBar& bar) {
    const auto add = [this](QMenu* menu, const QString& title, const QKeySequence& key, auto act) {
        QAction* action = menu->addAction(title);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, act);
        return action;
    };
    auto* file = new QMenu("&File", &bar);
    file->setObjectName("menuFile");
    add(file, "Add Files...", QKeySequence("Ctrl+O"), [this] { loadfiles(); });
    add(file, "Add Folder...", QKeySequence("Ctrl+Shift+O"), [this] { loadlist(); });
    add(file, "Open Playlist...", QKeySequence("Ctrl+L"), [this] { loadplaylist(); });
    add(file, "Save Playlist as M3U...", QKeySequence("Ctrl+S"), [this] { saveplaylist(); });
    // Put in front of the bar's first menu so that File comes first; on an empty bar it is simply
    // added.
    bar.insertMenu(bar.actions().isEmpty() ? nullptr : bar.actions().front(), file);
    fileMenu = file;

    QMenu* library = bar.addMenu("&Library");
    library->setObjectName("menuLibrary");
    add(library, "Find...", QKeySequence("Ctrl+F"), [this] { showSearch(); });
    add(library, "Find Next", QKeySequence("Ctrl+G"), [this] { searchnow(false); });
    add(library, "Find Previous", QKeySequence("Ctrl+Shift+G"), [this] { searchnow(true); });
    libraryMenu = library;
    // Counted before the separator: the three find commands, which stay enabled while work runs.
    finds = library->actions().size();
    library->addSeparator();
    add(library, "Remove from Playlist", QKeySequence(), [this] { player.deleteFromList(); });
    add(library, "Remove from Library", QKeySequence(), [this] { player.deleteonkeydown(true); });
    add(library, "Reset Play Count", QKeySequence(), [this] { player.resetCounter(); });
    library->addSeparator();
    add(library, "Remove Duplicates", QKeySequence(), [this] { player.deleteDuplicateSongs(); });
    add(library, "Remove Non-Modules", QKeySequence(), [this] { player.deleteNonMusicFiles(); });
}

namespace {

constexpr const char* kAvailableWhileWorking = "availableWhileWorking";

} // namespace

void LibraryActions::keepAvailableWhileWorking(QAction& command) {
    // A dynamic property on the action; setListCommandsEnabled skips any action that carries it.
    command.setProperty(kAvailableWhileWorking, true);
}

// Whatever the two menus hold by then: the items added to them later (opening an address,
// emptying the cache, converting, exporting) change the lists or read them whole as well; an item
// that only shows (Get Info) is marked to stay.
void LibraryActions::setListCommandsEnabled(bool enabled) {
    // Before addMenus has run there are no menus yet, and nothing changes.
    if (fileMenu == nullptr || libraryMenu == nullptr) return;
    const auto set = [enabled](QAction* action) {
        if (!action->property(kAvailableWhileWorking).toBool()) action->setEnabled(enabled);
    };
    for (QAction* action : fileMenu->actions()) set(action);
    const QList<QAction*> items = libraryMenu->actions();
    // Every Library item from index finds on, separators included, so the find commands are never
    // changed.
    for (qsizetype i = finds; i < items.size(); ++i) set(items[i]);
}

} // namespace tarnolux
