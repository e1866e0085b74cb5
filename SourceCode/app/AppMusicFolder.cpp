// The music folder's panels, the start-up check of a missing music folder and the update of the
// playlists of old versions with its progress panel.

#include "Localizable.h"
#include "LocalizedText.h"
#include "MainWindow.h"
#include "TRNConvertOldPlaylist.h"
#include "TarnoluxApp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

namespace tarnolux {

void connectMusicFolder(TarnoluxApp& app) {
    app.player.chooseFolder = [&app](const std::string& title) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(
            app.window.get(), QString::fromStdString(title), QDir::homePath(), QFileDialog::ShowDirsOnly);
        if (folder.isEmpty()) return std::nullopt;
        return folder.toStdString();
    };
    app.askForMusicFolder = [&app](const std::string& oldFolder) -> std::optional<std::string> {
        QMessageBox box(QMessageBox::Information, localizedText("notfoundmusicfolderhead"),
                        QString::fromStdString(localizedFormat("notfoundmusicfoldertext", oldFolder)),
                        QMessageBox::NoButton, app.window.get());
        box.setTextFormat(Qt::PlainText);
        QPushButton* choose =
            box.addButton(localizedText("notfoundmusicfolderbutton1"), QMessageBox::AcceptRole);
        box.addButton(localizedText("notfoundmusicfolderbutton2"), QMessageBox::RejectRole);
        box.setDefaultButton(choose);
        box.exec();
        if (box.clickedButton() != choose || !app.player.chooseFolder) return std::nullopt;
        return app.player.chooseFolder(localizedString("SelectMusicFolder"));
    };
}

// A music folder that is gone is looked for again; the records that pointed into it point into
// the new one. No file is moved.
void TarnoluxApp::checkMusicFolder() {
    std::error_code error;
    if (!settings.SetUseMusicPlace || std::filesystem::is_directory(settings.TextMusicPlace, error)) return;
    const std::string old = settings.TextMusicPlace;
    const auto chosen = askForMusicFolder ? askForMusicFolder(old) : std::nullopt;
    if (!chosen || chosen->empty()) return;
    player.moveFilesToNewPlace(*chosen, old, false);
    settings.TextMusicPlace = player.musicFolder = *chosen;
    defaults.setString("TextMusicPlace", *chosen);
    defaults.synchronize();
}

void TarnoluxApp::convertOldPlaylists() {
    if (!TRNConvertOldPlaylist::test(defaults)) return;
    requestAttention();
    QDialog panel(window.get());
    panel.setObjectName("convertOldPlaylistPanel");
    panel.setWindowTitle("Tarnolux");
    auto* layout = new QVBoxLayout(&panel);
    layout->addWidget(new QLabel(localizedText("convertOldPrefsText"), &panel));
    auto* bar = new QProgressBar(&panel);
    bar->setRange(0, 0); // busy, without a known end
    layout->addWidget(bar);
    panel.show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The conversion holds the main thread; the bar moves between records.
    QElapsedTimer sinceRedraw;
    sinceRedraw.start();
    // Old libraries meet the decoding libraries for the first time here: each file is read in the
    // reader process, so that a damaged one cannot end this start (and every later one).
    bool interrupted = false;
    const auto read = [this, &interrupted](const std::string& path) -> std::optional<ModuleReading> {
        ReaderProcess::Result result = player.reader.read(path, true);
        interrupted = interrupted || result.cancelled;
        if (!result.reading && !result.failure.empty())
            std::cerr << "Could not read " << path << ": " << result.failure << "\n";
        return result.reading;
    };
    const bool converted = TRNConvertOldPlaylist::convert(
        defaults,
        [&] {
            if (sinceRedraw.elapsed() < 40) return;
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceRedraw.restart();
        },
        read);
    panel.close();
    // Until a conversion finishes, the old version stays stored and the next start tries again.
    // A conversion cut short by the end of the program is done again, whole, at the next start.
    conversionFailed = !converted || interrupted;
    if (!converted && player.showError)
        player.showError(
            localizedFormat("convertOldPrefsFailed", TRNConvertOldPlaylist::backupPath(defaults)));
}

} // namespace tarnolux
