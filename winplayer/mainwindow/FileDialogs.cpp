/*
 * Wraps Qt's file dialogs for the player: NameFilters turns the plug-in host's zero-separated
 * filter into Qt name filters, ChooseTuneFiles opens several tunes with those filters, and
 * ChooseRecordFile asks for one WAV file to save. Paths go out in the file system's encoding.
 */
#include "winplayer/mainwindow/FileDialogs.h"

#include <QFile>
#include <QFileDialog>

QStringList NameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < filter.size();) {
        const size_t end = filter.find('\0', start);
        // An empty part (the second zero that ends the list) or a last part with no zero ends the
        // split.
        if (end == start || end == std::string::npos) break;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    QStringList filters;
    // Parts pair up as a description and its pattern list; a description left without a partner is
    // dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : QString::fromStdString(parts[i + 1]).split(';', Qt::SkipEmptyParts)) {
            if (pattern == "*.*") { // every file, also those without an extension
                patterns << "*";
                continue;
            }
            patterns << pattern;
            // "*.mod" gives "*.mod *.MOD"; a pattern already in capitals is not doubled.
            if (pattern.toUpper() != pattern) patterns << pattern.toUpper();
        }
        QString name = QString::fromStdString(parts[i]);
        const int bracket = name.indexOf(" (");
        // Any bracketed pattern list in the description is cut, so "Mod (*.mod)" becomes "Mod
        // (*.mod *.MOD)" and holds one list, the one Qt reads.
        if (bracket >= 0) name.truncate(bracket);
        filters << name + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

std::vector<std::string> ChooseTuneFiles(QWidget* parent, PlayerEngine& engine, int& filterIndex) {
    std::string& folder = engine.Settings.LastSearchdir;
    // folder refers to the setting itself, so an empty LastSearchdir is filled with the current
    // file's path here.
    if (folder.empty()) folder = engine.CurrentFile;
    QFileDialog dialog(parent, "Select audio file(s)", QFile::decodeName(folder.c_str()));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters =
        NameFilters(engine.Plugins().FileFilter(engine.Settings.SupportSwapFilenames));
    dialog.setNameFilters(filters);
    if (filterIndex >= 0 && filterIndex < filters.size()) dialog.selectNameFilter(filters[filterIndex]);
    std::vector<std::string> files;
    if (dialog.exec() != QDialog::Accepted) return files;
    // A chosen filter missing from the list makes indexOf return -1, which becomes 0.
    filterIndex = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    for (const QString& file : dialog.selectedFiles()) files.push_back(QFile::encodeName(file).toStdString());
    return files;
}

std::string ChooseRecordFile(QWidget* parent, const std::string& lastRecordFile) {
    QFileDialog dialog(parent, "Choose wav output file !", QFile::decodeName(lastRecordFile.c_str()),
                       "Wave file (*.wav)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("wav");
    // The default suffix adds ".wav" when the typed name has none.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}
