/*
 * Keeps the player's existing desktop entries pointing at the program as it runs now and builds
 * the Exec value those entries use. RefreshAssociations rewrites Exec and TryExec in both entries,
 * then lets RefreshPackage bring the MIME package in line. DataHome and ConfigHome find the base
 * folders from the environment, with fallbacks under the home folder.
 */
#include "winplayer/app/Associations.h"

#include "winplayer/app/AssociationFiles.h"

#include <QFile>
#include <QSaveFile>

#include <cstdlib>

namespace {

using associations::EscapedValue;

void RefreshEntry(const QString& path, const std::string& program) {
    QFile file(path);
    // A missing or unreadable entry is left as it is.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    // Split and joined on '\n' alone, so line ends and a final newline come back as they were and
    // only the rewritten lines change.
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QByteArray rewritten;
    bool mainGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Only lines in the [Desktop Entry] group are rewritten; Exec lines of other groups keep
        // their text.
        if (line.startsWith('[')) mainGroup = line.trimmed() == "[Desktop Entry]";
        if (mainGroup && line.startsWith("Exec="))
            line = "Exec=" + QByteArray::fromStdString(EscapedValue(DesktopExecValue(program)));
        else if (mainGroup && line.startsWith("TryExec="))
            line = "TryExec=" + QByteArray::fromStdString(EscapedValue(program));
        rewritten += line;
        if (i + 1 < lines.size()) rewritten += '\n';
    }
    // The file is written even when no line changed.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(rewritten);
    out.commit();
}

} // namespace

std::string DesktopExecValue(const std::string& program) {
    // Quoting only where the format requires it: simple readers of entries take Exec's first word.
    const bool quote = program.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string value = quote ? "\"" : "";
    for (char c : program) {
        // Inside quotes, the four characters the format escapes get a backslash, and '%' is always
        // doubled. "/opt/my player/tiv" becomes "\"/opt/my player/tiv\" %f".
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) value += '\\';
        value += c;
        if (c == '%') value += '%';
    }
    return value + (quote ? "\" %f" : " %f");
}

void RefreshAssociations(const std::string& program, const std::string& dataHome) {
    // With no program or no data folder, for example when HOME is unset, nothing is touched.
    if (program.empty() || dataHome.empty()) return;
    for (const char* id : {"TIV_AudioFile", "TIV_PlaylistFile"})
        RefreshEntry(QString::fromStdString(dataHome + "/applications/" + id + ".desktop"), program);
    RefreshPackage(dataHome);
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the folder under home.
std::string BaseFolder(const char* variable, const char* underHome) {
    // A relative value is ignored and the home fallback is used.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + underHome;
    return {};
}

} // namespace

std::string DataHome() {
    return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::string ConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", "/.config");
}
