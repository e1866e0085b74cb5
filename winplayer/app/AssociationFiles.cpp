/*
 * Reads and edits mimeapps.list-style text, builds desktop entries and reads and writes whole
 * files through Qt. ListedIds and WithListedIds both split the text into lines, follow the current
 * section by its header lines and look for the type's key line inside it. WithListedIds then
 * replaces, removes or inserts just that line and joins the lines again. DesktopEntryText escapes
 * the values it takes from its arguments. The file functions treat a missing file as empty on read
 * and as already gone on removal.
 */
#include "winplayer/app/AssociationFiles.h"

#include "winplayer/app/Associations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace associations {

std::string EscapedValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        // A backslash is doubled and a tab becomes a backslash and t, so the value stays on one
        // line.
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

namespace {

// A final newline adds no empty line: "a\n\nb\n" gives {"a", "", "b"}, and an empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool IsSection(const std::string& line) {
    // No trimming is done, so an indented header counts as an ordinary line.
    return !line.empty() && line[0] == '[';
}

bool IsKeyLine(const std::string& line, const std::string& key) {
    // The key must be followed by optional spaces and '=': key "audio/x-mod" does not match the
    // line "audio/x-modx=a;", because 'x' is neither.
    if (line.compare(0, key.size(), key) != 0) return false;
    size_t at = key.size();
    while (at < line.size() && line[at] == ' ') ++at;
    return at < line.size() && line[at] == '=';
}

std::vector<std::string> SplitIds(const std::string& value) {
    std::vector<std::string> ids;
    size_t start = 0;
    // Using <= lets a value without a final ';' still give its last id. Empty pieces are dropped
    // and spaces and carriage returns trimmed, so "a; b;;c\r" gives {a, b, c}.
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        std::string id = value.substr(start, end - start);
        while (!id.empty() && (id.back() == ' ' || id.back() == '\r')) id.pop_back();
        while (!id.empty() && id.front() == ' ') id.erase(0, 1);
        if (!id.empty()) ids.push_back(id);
        start = end + 1;
    }
    return ids;
}

std::string KeyLine(const std::string& type, const std::vector<std::string>& ids) {
    std::string line = type + "=";
    // Every id, the last one included, is followed by ';'.
    for (const std::string& id : ids) line += id + ";";
    return line;
}

} // namespace

std::vector<std::string> ListedIds(const std::string& list, const std::string& section,
                                   const std::string& type) {
    bool inSection = false;
    for (const std::string& line : Lines(list)) {
        if (IsSection(line))
            inSection = line.rfind("[" + section + "]", 0) == 0;
        else if (inSection && IsKeyLine(line, type))
            return SplitIds(line.substr(line.find('=') + 1));
    }
    // No matching line gives no ids.
    return {};
}

std::string WithListedIds(const std::string& list, const std::string& section, const std::string& type,
                          const std::vector<std::string>& ids) {
    std::vector<std::string> lines = Lines(list);
    bool inSection = false, done = false;
    size_t sectionEnd = std::string::npos; // behind the section's last non-empty line
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (IsSection(lines[i])) {
            // Only the first section of that name is searched; the loop ends at the header after
            // it.
            if (inSection) break;
            inSection = lines[i].rfind("[" + section + "]", 0) == 0;
            if (inSection) sectionEnd = i + 1;
        } else if (inSection && IsKeyLine(lines[i], type)) {
            // Erasing also ends the loop through done, so the shifted indices are never used.
            if (ids.empty())
                lines.erase(lines.begin() + long(i));
            else
                lines[i] = KeyLine(type, ids);
            done = true;
        } else if (inSection && !lines[i].empty()) {
            // New key lines go after the section's last non-empty line, ahead of the blank lines
            // that part it from the next section.
            sectionEnd = i + 1;
        }
    }
    if (!done && !ids.empty()) {
        // A missing section is appended at the end, after a blank line when the text does not
        // already end in one.
        if (sectionEnd == std::string::npos) {
            if (!lines.empty() && !lines.back().empty()) lines.push_back("");
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + long(sectionEnd), KeyLine(type, ids));
    }
    std::string text;
    // Every line gets a newline, so the result always ends with one even when the input did not.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string DesktopEntryText(const std::string& program, const std::string& comment,
                             const std::vector<std::string>& types) {
    std::string mimeTypes;
    for (const std::string& type : types) mimeTypes += type + ";";
    // The program path is escaped twice: once as an Exec command and again as an entry value.
    return "[Desktop Entry]\nType=Application\nName=Tiv\nComment=" + EscapedValue(comment) +
           "\nIcon=audio-x-generic\nTryExec=" + EscapedValue(program) +
           "\nExec=" + EscapedValue(DesktopExecValue(program)) + "\nMimeType=" + mimeTypes +
           "\nNoDisplay=true\nTerminal=false\n";
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    QFile file(QString::fromStdString(path));
    // A missing file is not an error: the text stays empty and the result is true.
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    text = file.readAll().toStdString();
    // A read error after opening gives false, with whatever text was read.
    return file.error() == QFileDevice::NoError;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
    const QString name = QString::fromStdString(path);
    // Creates any missing parent folders first.
    if (!QDir().mkpath(QFileInfo(name).absolutePath())) return false;
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // A short write cancels, so the old file stays; commit puts the new text in its place.
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool RemoveFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A file that is already missing counts as removed.
    return !file.exists() || file.remove();
}

} // namespace associations
