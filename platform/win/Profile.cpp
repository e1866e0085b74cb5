#include "platform/win/Profile.h"

#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::string_view Blanks = " \t";
constexpr std::string_view NewLine = "\r\n";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The key of a key line, or nullopt.
std::optional<std::string_view> KeyName(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || SectionName(line)) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) return std::nullopt;
    return key;
}

std::string_view Value(std::string_view line) {
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

uint32_t CopyOut(std::string_view text, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const uint32_t n = uint32_t(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

// A list of names, each ended by a NUL, the list ended by one more. A list that does not fit
// is cut so that it still ends in two NULs; the result is then size - 2.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::string list;
    for (const std::string& name : names) list.append(name).push_back('\0');
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = 0;
        return uint32_t(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

} // namespace

IniFile::IniFile(std::string text) : Content(std::move(text)) {}

bool IniFile::Load(const std::string& path) {
    Content.clear();
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file) return false;
    Content.resize(size_t(file.Size()));
    if (file.ReadAll(Content.data())) return true;
    Content.clear();
    return false;
}

bool IniFile::Save(const std::string& path) const {
    // A folder, pipe or device of that name stays as it is.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return false;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(Content.data(), std::streamsize(Content.size()));
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) std::remove(temporary.c_str());
    return !error;
}

std::vector<IniFile::Line> IniFile::Lines() const {
    std::vector<Line> lines;
    for (size_t begin = 0; begin < Content.size();) {
        const size_t newline = Content.find('\n', begin);
        Line line{begin, newline == std::string::npos ? Content.size() : newline, 0};
        line.Next = newline == std::string::npos ? Content.size() : newline + 1;
        if (newline != std::string::npos && line.End > begin && Content[line.End - 1] == '\r') --line.End;
        lines.push_back(line);
        begin = line.Next;
    }
    return lines;
}

std::optional<std::pair<size_t, size_t>> IniFile::Body(const std::vector<Line>& lines,
                                                       std::string_view section) const {
    const std::string_view text = Content;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(text.substr(lines[i].Begin, lines[i].End - lines[i].Begin));
        if (!name || !SameName(*name, section)) continue;
        size_t last = i + 1;
        while (last < lines.size() &&
               !SectionName(text.substr(lines[last].Begin, lines[last].End - lines[last].Begin)))
            ++last;
        return std::make_pair(i + 1, last);
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const std::vector<Line> lines = Lines();
    const auto body = Body(lines, section);
    if (!body) return std::nullopt;
    const std::string_view text = Content;
    for (size_t i = body->first; i < body->second; ++i) {
        const std::string_view line = text.substr(lines[i].Begin, lines[i].End - lines[i].Begin);
        const auto name = KeyName(line);
        if (name && SameName(*name, key)) return std::string(Value(line));
    }
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::vector<Line> lines = Lines();
    const auto body = Body(lines, section);
    if (!body) {
        if (!Content.empty() && Content.back() != '\n') Content += NewLine;
        Content.append("[").append(section).append("]").append(NewLine);
        Content.append(key).append("=").append(value).append(NewLine);
        return;
    }
    const std::string_view text = Content;
    size_t lastKey = body->first - 1; // the section header when the section has no keys
    for (size_t i = body->first; i < body->second; ++i) {
        const std::string_view line = text.substr(lines[i].Begin, lines[i].End - lines[i].Begin);
        const auto name = KeyName(line);
        if (!name) continue;
        if (SameName(*name, key)) {
            const std::string replacement = std::string(*name) + "=" + std::string(value);
            Content.replace(lines[i].Begin, lines[i].End - lines[i].Begin, replacement);
            return;
        }
        lastKey = i;
    }
    std::string insertion = std::string(key) + "=" + std::string(value) + std::string(NewLine);
    const Line& after = lines[lastKey];
    if (after.Next == after.End) insertion.insert(0, NewLine); // the file's last line had no ending
    Content.insert(after.Next, insertion);
}

void IniFile::RemoveKey(std::string_view section, std::string_view key) {
    const std::vector<Line> lines = Lines();
    const auto body = Body(lines, section);
    if (!body) return;
    const std::string_view text = Content;
    std::string kept(text.substr(0, lines[body->first - 1].Next));
    for (size_t i = body->first; i < body->second; ++i) {
        const std::string_view line = text.substr(lines[i].Begin, lines[i].End - lines[i].Begin);
        const auto name = KeyName(line);
        if (!name || !SameName(*name, key))
            kept.append(text.substr(lines[i].Begin, lines[i].Next - lines[i].Begin));
    }
    if (body->second < lines.size()) kept.append(text.substr(lines[body->second].Begin));
    Content = std::move(kept);
}

void IniFile::RemoveSection(std::string_view section) {
    const std::vector<Line> lines = Lines();
    const auto body = Body(lines, section);
    if (!body) return;
    const size_t begin = lines[body->first - 1].Begin;
    const size_t end = body->second < lines.size() ? lines[body->second].Begin : Content.size();
    Content.erase(begin, end - begin);
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    const std::string_view text = Content;
    for (const Line& line : Lines()) {
        if (const auto name = SectionName(text.substr(line.Begin, line.End - line.Begin)))
            names.emplace_back(*name);
    }
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> names;
    const std::vector<Line> lines = Lines();
    const auto body = Body(lines, section);
    if (!body) return names;
    const std::string_view text = Content;
    for (size_t i = body->first; i < body->second; ++i) {
        if (const auto name = KeyName(text.substr(lines[i].Begin, lines[i].End - lines[i].Begin)))
            names.emplace_back(*name);
    }
    return names;
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* fileName) {
    IniFile file;
    file.Load(fileName);
    if (section == nullptr) return CopyList(file.Sections(), buffer, size);
    if (key == nullptr) return CopyList(file.Keys(section), buffer, size);
    if (const auto value = file.Get(section, key)) return CopyOut(*value, buffer, size);
    std::string_view fallback = defaultValue ? defaultValue : "";
    fallback = fallback.substr(0, fallback.find_last_not_of(' ') + 1);
    return CopyOut(fallback, buffer, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName) {
    IniFile file;
    file.Load(fileName);
    const auto value = section && key ? file.Get(section, key) : std::nullopt;
    if (!value || value->empty()) return uint32_t(defaultValue);
    std::string_view text = *value;
    while (!text.empty() && uint8_t(text.front()) <= ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        const char prefix = char(text[1] | 0x20);
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10) text.remove_prefix(2);
    }
    uint32_t result = 0;
    for (char c : text) {
        const char lower = char(c | 0x20);
        const uint32_t digit = c >= '0' && c <= '9'           ? uint32_t(c - '0')
                               : lower >= 'a' && lower <= 'f' ? uint32_t(lower - 'a' + 10)
                                                              : 99;
        if (digit >= base) break;
        result = result * base + digit;
    }
    return negative ? 0u - result : result;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    if (fileName == nullptr || section == nullptr) return false;
    IniFile file;
    file.Load(fileName);
    const std::string before = file.Text();
    if (key == nullptr) {
        file.RemoveSection(section);
    } else if (value == nullptr) {
        file.RemoveKey(section, key);
    } else {
        file.Set(section, key, value);
    }
    if (file.Text() == before) return true; // nothing to change (and no file to create)
    return file.Save(fileName);
}

bool GetProfileBool(const char* section, const char* key, bool defaultValue, const char* fileName) {
    char text[30];
    GetPrivateProfileString(section, key, defaultValue ? "true" : "false", text, sizeof text, fileName);
    return !SameName(text, "false");
}

bool WriteProfileBool(const char* section, const char* key, bool value, const char* fileName) {
    return WritePrivateProfileString(section, key, value ? "true" : "false", fileName);
}
