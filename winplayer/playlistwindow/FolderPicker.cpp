#include "winplayer/playlistwindow/FolderPicker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <filesystem>

namespace {

// One start folder for all pickers, replaced by each new one.
std::string& SharedStartFolder() {
    static std::string folder;
    return folder;
}

} // namespace

FolderPicker::FolderPicker(QWidget* owner, const std::string& startFolder) : Owner(owner) {
    std::error_code error;
    SharedStartFolder() = startFolder.empty() ? std::filesystem::current_path(error).string() : startFolder;
}

std::string FolderPicker::StartFolder() {
    return SharedStartFolder();
}

int FolderPicker::PickFolder() {
    Folder.clear();
    // The stored start is often a file's path: open the folder that holds it.
    QString start = QFile::decodeName(SharedStartFolder().c_str());
    const QFileInfo info(start);
    if (info.exists() && !info.isDir()) start = info.absolutePath();
    QFileDialog dialog(Owner, QString::fromStdString(Title), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return Cancelled;
    const QString chosen = dialog.selectedFiles().first();
    if (!QFileInfo(chosen).isDir()) return Cancelled;
    Folder = QFile::encodeName(QDir::cleanPath(chosen)).toStdString();
    return Folder.empty() ? Cancelled : Chosen;
}
