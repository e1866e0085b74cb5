/*
 * Builds the File menu's export commands and the HTML export window, and exports the active
 * playlist's shown records. The save panel, opening the page and the beep are std::function
 * members that the constructor fills with defaults, and every export goes through them. Text and
 * zip exports ask for a file over the main window and then write it. The HTML export takes three
 * steps: exportplaylistashtml fills the window, its button runs exportplaylistashtmlstart for the
 * save panel, and exportplaylistashtmldidend reads the window's fields and writes the page. The
 * name choice is kept in the settings and the web host in the defaults.
 */
#include "ExportActions.h"
#include "LocalizedText.h"

#include "Bundle.h"
#include "LibraryActions.h"
#include "Localizable.h"
#include "MainWindow.h"
#include "PlaylistExport.h"
#include "TarnoluxApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace tarnolux {

namespace {

// The save panels start on the desktop, or in the home folder when there is none.
QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop location can name a folder that does not exist; the home folder is used then.
    return QDir(desktop).exists() ? desktop : QDir::homePath();
}

} // namespace

// Parented to the main window, so Qt deletes it together with the window.
ExportActions::ExportActions(TarnoluxApp& app) : QObject(app.window.get()), app(app) {
    chooseSaveFile = [](const std::string& type, const std::string& messageKey, const std::string& name,
                        QWidget* parent) -> std::optional<std::string> {
        QFileDialog panel(parent, localizedText(messageKey), desktopFolder());
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setDefaultSuffix(QString::fromStdString(type));
        panel.setNameFilter(QString("*.%1").arg(QString::fromStdString(type)));
        panel.setLabelText(QFileDialog::Accept, localizedText("Save"));
        // The suggested name is the playlist name plus the type, e.g. "Mods" gives "Mods.zip"; the
        // default suffix puts the type back if the user deletes it.
        panel.selectFile(QString::fromStdString(name + "." + type));
        panel.setWindowModality(Qt::WindowModal);
        // A cancel, or an accept with no file, gives nothing.
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return panel.selectedFiles().front().toStdString();
    };
    openDocument = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
    beep = [&app] { app.beep(); };

    // Created once with the main window as parent; each HTML export reuses it.
    exportHTMLWindow = new ExportHTMLWindow(app.window.get());
    ExportHTMLWindow& w = *exportHTMLWindow;
    connect(w.exportHTMLCopyFile, &QCheckBox::toggled, this, &ExportActions::setCheckExportHTMLCopyFile);
    connect(w.exportButton, &QPushButton::clicked, this, &ExportActions::exportplaylistashtmlstart);
    connect(w.exportHTMLSongname, &QButtonGroup::idClicked, this,
            [&app](int tag) { app.settings.exportHTMLSongname = tag; });
    // Puts the dependent fields into the state of the copy box before the window is first shown.
    setCheckExportHTMLCopyFile();
}

std::optional<std::string> ExportActions::saveOverMainWindow(const std::string& type,
                                                             const std::string& messageKey,
                                                             const std::string& titleKey) {
    MainWindow& window = *app.window;
    window.raise();
    window.setWindowTitle(localizedText(titleKey));
    std::string name = app.player.getActivePlaylist();
    // A '/' would be read as a folder separator, so "Live/1993" is offered as "Live-1993".
    std::replace(name.begin(), name.end(), '/', '-');
    const auto path = chooseSaveFile(type, messageKey, name, &window);
    // The title is restored whether the panel was cancelled or not.
    window.setWindowTitle("Tarnolux");
    return path;
}

void ExportActions::exportplaylist() {
    const auto path = saveOverMainWindow("txt", "SaveAsASCII", "exporting");
    // A cancel does nothing; only a failed write shows the error box.
    if (path && !writePlaylistText(*path, app.player.shownRecords()))
        app.actions->inform(localizedString("saving"), localizedString("error"));
}

void ExportActions::exportplaylistaszip() {
    const auto path = saveOverMainWindow("zip", "SaveAsZIP", "exportingaszip");
    if (!path) return;
    const ZipExport result = exportPlaylistZip(*path, app.player.shownRecords());
    // The status line reports the result in both cases, with the chosen path.
    if (!result.ok()) beep();
    app.window->setStatusText(localizedText(result.ok() ? "exportfileaszipok" : "exportfileasziperror") +
                              " " + QString::fromStdString(*path));
    // Once, after the zip is closed: which tracks it lacks. A zip that was not written lacks all.
    if (!result.written || result.missing.empty()) return;
    // The missing entries are copied into the player's LeftOutFile form for showNotZipped.
    std::vector<modplayer::LeftOutFile> left;
    for (const ZipExport::LeftOut& missing : result.missing) left.push_back({missing.path, missing.reason});
    app.showNotZipped(left);
}

void ExportActions::exportplaylistashtml() {
    ExportHTMLWindow& w = *exportHTMLWindow;
    const std::string folder = templateFolder();
    std::error_code error;
    // The folder is made first, so the default template can be installed and the list read; a
    // failure here is ignored.
    std::filesystem::create_directories(folder, error);
    // The bundled default template is put in place each time; if that fails, it is only logged and
    // the list shows what the folder already holds.
    if (const auto bundled = mac::pathForResource("default.html"))
        if (!installDefaultTemplate(folder, *bundled))
            std::cerr << "could not put the default template into " << folder << "\n";
    w.exportHTMLVorlage->clear();
    // The template list is built again each time the window opens.
    for (const std::string& name : templateNames(folder))
        w.exportHTMLVorlage->addItem(QString::fromStdString(name));
    w.exportHTMLWhat->clear();
    w.exportHTMLFolder->setText(QString::fromStdString(exportFolderName(app.player.getActivePlaylist())));
    // The web host saved by the last export whose page was written; without one the field keeps
    // its text.
    if (const auto host = app.defaults.stringForKey("exportHTMLWebHost"))
        w.exportHTMLWebHost->setText(QString::fromStdString(*host));
    const int tag = int(app.settings.exportHTMLSongname);
    // When the stored value is outside 1-3 there is no button, and the checked choice is left as
    // it is.
    if (QAbstractButton* choice = w.exportHTMLSongname->button(tag)) choice->setChecked(true);
    w.show();
    w.raise();
    w.activateWindow();
}

void ExportActions::exportplaylistashtmlstart() {
    // The panel opens over the export window, and the folder name is offered as the page's name.
    exportplaylistashtmldidend(chooseSaveFile(
        "html", "SaveAsHTML", exportFolderName(app.player.getActivePlaylist()), exportHTMLWindow));
}

void ExportActions::showProgress(const std::string& progress) {
    exportHTMLWindow->exportHTMLWhat->setText(QString::fromStdString(progress));
    // Drawn at once: the export runs on this thread and does not return to the event loop until it
    // ends.
    exportHTMLWindow->exportHTMLWhat->repaint();
}

void ExportActions::exportplaylistashtmldidend(const std::optional<std::string>& page) {
    // A cancelled save panel leaves the window open with its fields as they are.
    if (!page) return;
    ExportHTMLWindow& w = *exportHTMLWindow;
    HtmlExportOptions options;
    options.templatePath = templateFolder() + "/" + w.exportHTMLVorlage->currentText().toStdString();
    options.pagePath = *page;
    options.folder = w.exportHTMLFolder->text().toStdString();
    options.webHost = w.exportHTMLWebHost->text().toStdString();
    options.copyFiles = w.exportHTMLCopyFile->isChecked();
    options.zipEachFile = w.exportHTMLaszip->isChecked();
    options.songnameTag = app.settings.exportHTMLSongname;
    options.playlist = app.player.getActivePlaylist();
    options.version = bundleVersion();
    options.notAvailable = localizedString("notAvailable");
    options.progress = [this](const std::string& progress) { showProgress(progress); };
    showProgress("");
    w.exportHTMLSpin->show();
    const HtmlExport result = exportPlaylistHtml(options, app.player.shownRecords());
    w.exportHTMLSpin->hide();
    // No page: the error stays in the window, and the web host is not saved.
    if (!result.written) return showProgress(localizedString("errorHTMLexport1"));
    // Saved whenever the page was written, even when some linked files failed.
    app.defaults.setString("exportHTMLWebHost", options.webHost);
    if (!result.failed.empty()) {
        // The page is there, but not everything it links to: the window stays with the list.
        std::string names;
        // The failed paths are joined with ", ", e.g. "a.mod, b.xm".
        for (const std::string& path : result.failed) names += (names.empty() ? "" : ", ") + path;
        beep();
        return showProgress(localizedFormat("errorHTMLexport5", names));
    }
    showProgress(localizedString("errorHTMLexport2"));
    // Only a complete export closes the window and opens the page.
    w.close();
    openDocument(*page);
}

void ExportActions::setCheckExportHTMLCopyFile() {
    const bool copy = exportHTMLWindow->exportHTMLCopyFile->isChecked();
    // The disabled fields are still read by exportplaylistashtmldidend; only the copy box decides
    // whether they are used.
    exportHTMLWindow->exportHTMLaszip->setEnabled(copy);
    exportHTMLWindow->exportHTMLFolder->setEnabled(copy);
    exportHTMLWindow->exportHTMLWebHost->setEnabled(copy);
}

void addExportActions(TarnoluxApp& app) {
    // Kept alive by its parent, the main window; the object name lets it be looked up.
    auto* actions = new ExportActions(app);
    actions->setObjectName("exportActions");
    QMenu* file = app.window->menuBar()->findChild<QMenu*>("menuFile");
    // Without a menu named "menuFile" the commands are never added, so LibraryActions::addMenus
    // has to run first.
    if (file == nullptr) return;
    QMenu* menu = file->addMenu("Export Playlist");
    menu->setObjectName("menuExport");
    menu->addAction("As Text...", actions, &ExportActions::exportplaylist)->setObjectName("exportplaylist");
    menu->addAction("As Zip...", actions, &ExportActions::exportplaylistaszip)
        ->setObjectName("exportplaylistaszip");
    menu->addAction("As HTML...", actions, &ExportActions::exportplaylistashtml)
        ->setObjectName("exportplaylistashtml");
}

} // namespace tarnolux
