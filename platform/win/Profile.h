// INI files with the semantics of the Windows profile functions.
//
// Section and key names match without regard to ASCII letter case; names and values lose the
// blanks and tabs around them; a value enclosed in a matching pair of quotes loses the quotes
// when read. The first of several equal sections or keys is the one read and written. Lines
// before the first section and lines that are neither a section nor a key (comments, blank
// lines) are kept but never match.
//
// Writing changes only what it must: an existing key's line becomes "key=value" (the key
// spelled as in the file, the line ending kept), a new key goes after the last key line of
// its section, a new section with its key goes at the end of the file. Everything else stays
// byte for byte. New lines end in CR LF.
#pragma once

#include "platform/files/ReplaceFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IniFile {
  public:
    IniFile() = default;
    explicit IniFile(std::string text);

    // Reads the file; a missing or unreadable file, or one that is no regular file, gives an empty
    // one (and false).
    bool Load(const std::string& path);
    // Writes the whole text (through a temporary file beside it, renamed over it); never over a
    // folder, pipe or device.
    bool Save(const std::string& path) const;
    // The same, for a file the user must not lose: the new text is on the disk before it replaces
    // the old one (whose mode, owner and links it keeps), as ReplaceFileContents does, which tells
    // how the file was left; error says why unless Done.
    Replacement Save(const std::string& path, std::string& error) const;

    const std::string& Text() const { return Content; }

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes the key's line (all equal keys of the section).
    void RemoveKey(std::string_view section, std::string_view key);
    // Removes the section's header and every line up to the next section.
    void RemoveSection(std::string_view section);

    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

  private:
    struct Line {
        size_t Begin; // offset of the line in Content
        size_t End;   // offset of its line ending
        size_t Next;  // offset of the next line
    };
    // The lines and where each section starts, found once per change of the text.
    const std::vector<Line>& Lines() const;
    // Line indices [first, last) of the section's body, or nullopt.
    std::optional<std::pair<size_t, size_t>> Body(std::string_view section) const;
    void Changed() { Indexed = false; }
    // Keep the index after one key line was rewritten or added; anything else calls Changed().
    static bool PlainLine(std::string_view line);
    void LineReplaced(size_t index, size_t oldLength, std::string_view line);
    void LineInserted(size_t index, size_t begin, std::string_view line);

    mutable bool Indexed = false;
    mutable std::vector<Line> LineIndex;
    mutable std::vector<size_t> SectionLines;                     // the header lines, in order
    mutable std::unordered_map<std::string, size_t> FirstSection; // lower-case name -> SectionLines
    std::string Content;
};

// Saves a settings file the user must not lose, as IniFile::Save(path, error) does; only when
// its text differs from unchanged (when given: the text the file was read with), so that an
// unchanged file is not written again. False when it could not be written, with the sentence
// that tells the user which file, why, and how the file on disk was left.
bool SaveSettingsFile(const IniFile& file, const std::string& path, std::string& told,
                      const std::optional<std::string>& unchanged = std::nullopt);

// The Windows profile functions over IniFile. Strings are 8-bit as stored; a null file name
// is not allowed.

// Copies the value (or the default, without its trailing blanks) into buffer, cut to size - 1
// characters, and returns the number of characters copied. A null section lists the section
// names, a null key the section's keys, each followed by a NUL, the list ended by another NUL.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* fileName);
// The value read as an integer (leading blanks, a sign, decimal digits or a 0x, 0o or 0b prefix;
// reading stops at the first other character, and a value without digits is 0); the default
// when the key is missing or empty.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                              const char* fileName);
// Sets the key; a null value removes the key, a null key removes the section. False when the
// file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

// The settings files' booleans: "true" or "false" when written; on reading, false only when
// the value (at most 29 characters of it) is "false" in any letter case.
bool GetProfileBool(const char* section, const char* key, bool defaultValue, const char* fileName);
bool WriteProfileBool(const char* section, const char* key, bool value, const char* fileName);

// The profile functions keep each file they read, with an index of its sections, for as long as
// it stays the same on disk (device, inode, size, modification and change times); a large file
// is then read once and not for every value. This counts the times a file was read from disk.
uint64_t ProfileFileReads();
