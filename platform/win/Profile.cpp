/*
 * Implements the Windows private-profile calls over INI text held by IniFile. IniFile keeps the
 * whole file in Content and builds a line index on first use: each line's offsets, the header line
 * numbers, and the first header of each lower-cased name. Edits that keep lines plain patch that
 * index; other edits call Changed. The profile calls reach files through one ProfileFiles cache,
 * which keeps each parsed file under a lock while its stat stamp is unchanged.
 */
#include "platform/win/Profile.h"

#include "platform/files/RegularFile.h"
#include "platform/files/ReplaceFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace {

constexpr std::string_view Blanks = " \t";
constexpr std::string_view NewLine = "\r\n";

// Only spaces and tabs count as blanks; a line of nothing else gives an empty view.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// The name as SameName compares it.
std::string Lower(std::string_view name) {
    // Only ASCII letters fold, so an accented 1252 letter matches only itself.
    std::string lower(name);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    // "[ Sound ] x" gives "Sound": text after the first ']' is ignored, and a line with '[' but no
    // ']' is not a header.
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The key of a key line, or nullopt.
std::optional<std::string_view> KeyName(std::string_view line) {
    // A header is never a key, even when it holds '=', and "=1" has no key. The key is the trimmed
    // text before the first '=', so "a b = 1" has the key "a b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || SectionName(line)) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) return std::nullopt;
    return key;
}

// Callers pass only key lines, so a '=' is present. One pair of matching quotes is stripped: "x y"
// in double quotes gives x y, while a double quote closed by a single one is kept.
std::string_view Value(std::string_view line) {
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Copies at most size - 1 characters and ends them with a NUL; the count excludes the NUL, so
// "hello" into 4 bytes gives "hel" and 3.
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
    // One byte cannot hold both final NULs, so it gets one and the result is 0.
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
    // Names "ab" and "c" make the 5-byte list ab\0c\0, which needs 6 bytes. With 4 bytes the
    // buffer holds ab and two NULs and 2 is returned, so a name can be cut short.
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// When a file was last seen as it is on disk: a change by anyone moves one of these.
struct FileStamp {
    // Device and inode show a file replaced by rename, as Save does, even when its size and times
    // match.
    dev_t Device;
    ino_t Inode;
    off_t Size;
    timespec Modified, Changed;

    // Nanoseconds are compared too, so two writes within one second differ wherever the file
    // system keeps finer times.
    bool operator==(const FileStamp& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return Device == other.Device && Inode == other.Inode && Size == other.Size &&
               same(Modified, other.Modified) && same(Changed, other.Changed);
    }
};

std::optional<FileStamp> StampOf(const char* path) {
    struct stat status {};
    // A missing path or a non-regular file gets no stamp, so its contents are never kept beyond
    // one call.
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// The files the profile functions read, each kept while it is unchanged on disk. The settings
// are read and written from the user interface and from the plug-ins' threads, hence the lock.
class ProfileFiles {
  public:
    // Calls use with the file's contents, read from disk when they may have changed there. A
    // use that changes the contents returns whether they are now on disk as they stand.
    template <class Use>
    auto With(const char* path, Use use) {
        // The lock is held while use runs, stored included. use must not call another profile
        // function, because std::mutex cannot be locked a second time by the same thread.
        std::lock_guard guard(Lock);
        Cached& cached = Current(path);
        // The second argument reports a write. true restamps the entry from the saved file; false,
        // or a file that can no longer be stamped, erases the entry. Erasing destroys the IniFile
        // that use holds, so the report must be use's last touch of it.
        return use(cached.File, [&](bool stored) {
            // What is kept must be what is on disk: after a failed write it is read again.
            const auto stamp = stored ? StampOf(path) : std::nullopt;
            if (stamp)
                cached.Stamp = *stamp;
            else
                Files.erase(path);
        });
    }

    // Counts every Load that Current performed, so a caller can see whether the cache served a
    // call.
    uint64_t Reads() {
        std::lock_guard guard(Lock);
        return ReadCount;
    }

  private:
    struct Cached {
        std::optional<FileStamp> Stamp; // none: not kept beyond this call
        IniFile File;
    };

    // The kept copy is used only when the file exists now with the stamp it had when it was read;
    // otherwise the file is read afresh. A missing file loads as empty text on every call.
    Cached& Current(const char* path) {
        const auto before = StampOf(path);
        if (const auto found = Files.find(path); found != Files.end()) {
            if (before && found->second.Stamp == before) return found->second;
            Files.erase(found);
        }
        // Few files are in use at once; an unbounded list would keep every one ever read.
        if (Files.size() >= 16) Files.clear();
        Cached& cached = Files[path];
        cached.File.Load(path);
        ++ReadCount;
        // A file that changed while it was read is read again next time.
        if (const auto after = StampOf(path); before && after && *before == *after) cached.Stamp = after;
        return cached;
    }

    std::mutex Lock;
    std::map<std::string, Cached> Files;
    uint64_t ReadCount = 0;
};

// One cache for the whole process, built on first use.
ProfileFiles& KeptFiles() {
    static ProfileFiles files;
    return files;
}

} // namespace

IniFile::IniFile(std::string text) : Content(std::move(text)) {}

// The old text goes first, so a missing or unreadable file leaves the IniFile empty and the result
// false.
bool IniFile::Load(const std::string& path) {
    Content.clear();
    Changed();
    const RegularFile file(path, EmptyFile::Allowed);
    if (!file) return false;
    Content.resize(size_t(file.Size()));
    if (file.ReadAll(Content.data())) return true;
    Content.clear();
    return false;
}

// The text is written whole to path + ".tmp" and renamed over path, so a reader sees either the
// old file or the new one. After a failed write or rename the temporary file is removed.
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

Replacement IniFile::Save(const std::string& path, std::string& error) const {
    return ReplaceFileContents(
        path, std::span(reinterpret_cast<const uint8_t*>(Content.data()), Content.size()), error);
}

bool SaveSettingsFile(const IniFile& file, const std::string& path, std::string& told,
                      const std::optional<std::string>& unchanged) {
    // When the text equals the caller's unchanged text, nothing is written and the call succeeds.
    if (unchanged && file.Text() == *unchanged) return true;
    std::error_code unknown;
    const auto status = std::filesystem::status(path, unknown);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        told = "The settings cannot be saved: \"" + path + "\" is not a file.";
        return false;
    }
    std::string why;
    const Replacement left = file.Save(path, why);
    if (left == Replacement::Done) return true;
    // told gets one sentence for the user, completed by FileLeftSentence's account of what was
    // left at path.
    told = "The settings \"" + path + "\" cannot be saved: " + why + ". " + FileLeftSentence(left);
    return false;
}

// Built once and reused while Indexed holds. "a\r\nb" gives {0,1,3} and {3,4,4}: End leaves out
// the line ending (a '\r' only when a '\n' follows it), and an unterminated last line has Next
// equal to End, which Set relies on.
const std::vector<IniFile::Line>& IniFile::Lines() const {
    if (Indexed) return LineIndex;
    LineIndex.clear();
    SectionLines.clear();
    FirstSection.clear();
    const std::string_view text = Content;
    for (size_t begin = 0; begin < Content.size();) {
        const size_t newline = Content.find('\n', begin);
        Line line{begin, newline == std::string::npos ? Content.size() : newline, 0};
        line.Next = newline == std::string::npos ? Content.size() : newline + 1;
        if (newline != std::string::npos && line.End > begin && Content[line.End - 1] == '\r') --line.End;
        // FirstSection maps a lower-cased name to its position in SectionLines, not to a line
        // number, so inserting key lines leaves it valid.
        if (const auto name = SectionName(text.substr(line.Begin, line.End - line.Begin))) {
            // The first of several equal sections is the one found.
            FirstSection.try_emplace(Lower(*name), SectionLines.size());
            SectionLines.push_back(LineIndex.size());
        }
        LineIndex.push_back(line);
        begin = line.Next;
    }
    Indexed = true;
    return LineIndex;
}

std::optional<std::pair<size_t, size_t>> IniFile::Body(std::string_view section) const {
    const std::vector<Line>& lines = Lines();
    const auto found = FirstSection.find(Lower(section));
    if (found == FirstSection.end()) return std::nullopt;
    const size_t index = found->second;
    const size_t last = index + 1 < SectionLines.size() ? SectionLines[index + 1] : lines.size();
    return std::make_pair(SectionLines[index] + 1, last);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const std::vector<Line>& lines = Lines();
    const auto body = Body(section);
    if (!body) return std::nullopt;
    const std::string_view text = Content;
    for (size_t i = body->first; i < body->second; ++i) {
        const std::string_view line = text.substr(lines[i].Begin, lines[i].End - lines[i].Begin);
        const auto name = KeyName(line);
        // The first matching key wins; later keys of the same name are never read.
        if (name && SameName(*name, key)) return std::string(Value(line));
    }
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::vector<Line>& lines = Lines();
    const auto body = Body(section);
    if (!body) {
        // A missing section is appended at the end together with its key, after a line ending is
        // added to an unterminated last line.
        if (!Content.empty() && Content.back() != '\n') Content += NewLine;
        Content.append("[").append(section).append("]").append(NewLine);
        Content.append(key).append("=").append(value).append(NewLine);
        Changed();
        return;
    }
    const std::string_view text = Content;
    size_t lastKey = body->first - 1; // the section header when the section has no keys
    for (size_t i = body->first; i < body->second; ++i) {
        const std::string_view line = text.substr(lines[i].Begin, lines[i].End - lines[i].Begin);
        const auto name = KeyName(line);
        if (!name) continue;
        if (SameName(*name, key)) {
            // name views Content, so it is copied before Content is replaced. The key keeps its
            // spelling in the file and the blanks around '=' go: "Volume = 3" set to 4 becomes
            // "Volume=4".
            const std::string replacement = std::string(*name) + "=" + std::string(value);
            const size_t length = lines[i].End - lines[i].Begin;
            Content.replace(lines[i].Begin, length, replacement);
            LineReplaced(i, length, replacement);
            return;
        }
        // A new key goes after the last key line, so blank or other lines that close the section
        // stay after it.
        lastKey = i;
    }
    const std::string line = std::string(key) + "=" + std::string(value);
    const Line& after = lines[lastKey];
    if (after.Next == after.End) { // the file's last line had no ending
        Content.insert(after.Next, std::string(NewLine) + line + std::string(NewLine));
        // An ending is added to the former last line, so the index no longer fits and is not
        // patched.
        Changed();
        return;
    }
    const size_t at = after.Next;
    Content.insert(at, line + std::string(NewLine));
    LineInserted(lastKey + 1, at, line);
}

// A key line keeps the index valid unless it would read as more than one line or as a section.
bool IniFile::PlainLine(std::string_view line) {
    // A value with a line break, or a line such as "[x]=1" that reads as a header, makes the
    // caller call Changed instead of patching.
    return line.find_first_of("\r\n") == std::string_view::npos && !SectionName(line);
}

// The line count stays the same, so only offsets move: the line's End and every later Begin, End
// and Next shift by the change in length. The size_t sums wrap when the line shrinks and still
// land right; "k=10" to "k=5" moves each later line one byte back.
void IniFile::LineReplaced(size_t index, size_t oldLength, std::string_view line) {
    if (!Indexed || !PlainLine(line)) return Changed();
    const size_t grown = line.size(), shrunk = oldLength;
    LineIndex[index].End = LineIndex[index].End + grown - shrunk;
    for (size_t i = index; i < LineIndex.size(); ++i) {
        if (i > index) LineIndex[i].Begin = LineIndex[i].Begin + grown - shrunk;
        if (i > index) LineIndex[i].End = LineIndex[i].End + grown - shrunk;
        LineIndex[i].Next = LineIndex[i].Next + grown - shrunk;
    }
}

// The new Line takes position index, and the lines from there on move by its length plus CRLF, so
// "k=1" moves them 5 bytes. Headers at or after index move down one line.
void IniFile::LineInserted(size_t index, size_t begin, std::string_view line) {
    if (!Indexed || !PlainLine(line)) return Changed();
    const size_t length = line.size() + NewLine.size();
    for (size_t i = index; i < LineIndex.size(); ++i) {
        LineIndex[i].Begin += length;
        LineIndex[i].End += length;
        LineIndex[i].Next += length;
    }
    LineIndex.insert(LineIndex.begin() + std::ptrdiff_t(index),
                     Line{begin, begin + line.size(), begin + length});
    for (size_t& header : SectionLines)
        if (header >= index) ++header;
}

// The text is rebuilt from everything through the header, then the body's lines except every key
// of that name, each with its ending, then everything from the next header on. Only the first
// section of that name loses the key.
void IniFile::RemoveKey(std::string_view section, std::string_view key) {
    const std::vector<Line>& lines = Lines();
    const auto body = Body(section);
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
    Changed();
}

// The first section of that name is erased, from its header up to the next header; a later section
// of the same name stays.
void IniFile::RemoveSection(std::string_view section) {
    const std::vector<Line>& lines = Lines();
    const auto body = Body(section);
    if (!body) return;
    const size_t begin = lines[body->first - 1].Begin;
    const size_t end = body->second < lines.size() ? lines[body->second].Begin : Content.size();
    Content.erase(begin, end - begin);
    Changed();
}

// Lists every header in file order, duplicates included, trimmed but in their own case. Each
// SectionLines entry is a header line, so SectionName has a value.
std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    const std::string_view text = Content;
    const std::vector<Line>& lines = Lines();
    for (const size_t header : SectionLines)
        names.emplace_back(
            *SectionName(text.substr(lines[header].Begin, lines[header].End - lines[header].Begin)));
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> names;
    const std::vector<Line>& lines = Lines();
    const auto body = Body(section);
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
    return KeptFiles().With(fileName, [&](const IniFile& file, auto) {
        // A null section lists the sections, and a null key lists the section's keys, as
        // NUL-separated lists.
        if (section == nullptr) return CopyList(file.Sections(), buffer, size);
        if (key == nullptr) return CopyList(file.Keys(section), buffer, size);
        if (const auto value = file.Get(section, key)) return CopyOut(*value, buffer, size);
        std::string_view fallback = defaultValue ? defaultValue : "";
        // Trailing spaces of the default are dropped: "abc  " gives "abc", and a default of only
        // spaces gives empty text, because npos + 1 wraps to 0.
        fallback = fallback.substr(0, fallback.find_last_not_of(' ') + 1);
        return CopyOut(fallback, buffer, size);
    });
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName) {
    const auto value = KeptFiles().With(fileName, [&](const IniFile& file, auto) {
        return section && key ? file.Get(section, key) : std::nullopt;
    });
    // An empty value counts as absent, but a value with no digits, such as "abc", gives 0 rather
    // than the default.
    if (!value || value->empty()) return uint32_t(defaultValue);
    std::string_view text = *value;
    while (!text.empty() && uint8_t(text.front()) <= ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t base = 10;
    // A prefix of 0x, 0o or 0b, in either case through | 0x20, selects base 16, 8 or 2: "0x1F"
    // gives 31, while "010" stays decimal 10.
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
        // 99 marks a non-digit, so parsing stops at the first byte that is no digit of the base;
        // "12abc" gives 12.
        if (digit >= base) break;
        result = result * base + digit;
    }
    // Overflow wraps modulo 2^32 and the minus negates in unsigned arithmetic: "-12" gives
    // 4294967284, which is -12 read as a signed 32-bit value.
    return negative ? 0u - result : result;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName) {
    // A null file name or section writes nothing and fails before the cache is touched.
    if (fileName == nullptr || section == nullptr) return false;
    return KeptFiles().With(fileName, [&](IniFile& file, auto stored) {
        const std::string before = file.Text();
        if (key == nullptr) {
            file.RemoveSection(section);
        } else if (value == nullptr) {
            file.RemoveKey(section, key);
        } else {
            file.Set(section, key, value);
        }
        if (file.Text() == before) return true; // nothing to change (and no file to create)
        // The whole text is saved, then stored restamps the cache entry or drops it; file is not
        // touched after that.
        const bool saved = file.Save(fileName);
        stored(saved);
        return saved;
    });
}

uint64_t ProfileFileReads() {
    return KeptFiles().Reads();
}

bool GetProfileBool(const char* section, const char* key, bool defaultValue, const char* fileName) {
    char text[30];
    GetPrivateProfileString(section, key, defaultValue ? "true" : "false", text, sizeof text, fileName);
    // Anything but "false", in any case, is true: "0", "no" and an empty value all give true.
    // Values are cut to 29 characters.
    return !SameName(text, "false");
}

bool WriteProfileBool(const char* section, const char* key, bool value, const char* fileName) {
    return WritePrivateProfileString(section, key, value ? "true" : "false", fileName);
}
