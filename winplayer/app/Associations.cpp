#include "winplayer/app/Associations.h"

#include <QFile>
#include <QSaveFile>

#include <cstdlib>

namespace {

// The value of a key as a desktop entry stores it: backslashes and line ends escaped.
std::string EscapedValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return escaped;
}

void RefreshEntry(const QString& path, const std::string& program) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QByteArray rewritten;
    bool mainGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.startsWith('[')) mainGroup = line.trimmed() == "[Desktop Entry]";
        if (mainGroup && line.startsWith("Exec="))
            line = "Exec=" + QByteArray::fromStdString(EscapedValue(DesktopExecValue(program)));
        else if (mainGroup && line.startsWith("TryExec="))
            line = "TryExec=" + QByteArray::fromStdString(EscapedValue(program));
        rewritten += line;
        if (i + 1 < lines.size()) rewritten += '\n';
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(rewritten);
    out.commit();
}

} // namespace

std::string DesktopExecValue(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\" %f";
}

void RefreshAssociations(const std::string& program, const std::string& dataHome) {
    if (program.empty() || dataHome.empty()) return;
    for (const char* id : {"TIV_AudioFile", "TIV_PlaylistFile"})
        RefreshEntry(QString::fromStdString(dataHome + "/applications/" + id + ".desktop"), program);
}

std::string DataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return data;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share";
    return {};
}
