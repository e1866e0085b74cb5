// The files behind the associations: our MIME package, the defaults list and the desktop entries,
// read and written as text. Every write goes to a temporary file that replaces the old one.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace associations {

// A string of a desktop entry or mimeapps.list line: backslashes and line ends escaped.
std::string EscapedValue(const std::string& value);

// A MIME type of our package.
struct MimeTypeInfo {
    std::string Type;
    std::string Comment;
    std::vector<std::string> Extensions; // globs "*." + extension
    struct Magic {
        int Offset;
        std::string Text;
    };
    std::vector<Magic> Signatures; // any one of them identifies the format
    // Below the database's default of 50 where the signatures or extensions are other formats'
    // too: another type's content match then wins over ours.
    int MagicPriority = 50;
    std::vector<std::string> SharedExtensions = {}; // their globs get LowGlobWeight
};
constexpr int LowGlobWeight = 30;

// The type a tune extension belongs to, with its comment and signatures (no extensions filled).
MimeTypeInfo TuneType(const std::string& extension);
MimeTypeInfo PlaylistType();

// Our package: for each type, the extensions it lists. Empty when the file is missing or unreadable.
std::map<std::string, std::vector<std::string>> ReadPackage(const std::string& path);
std::string PackageText(const std::vector<MimeTypeInfo>& types);

// The desktop ids a mimeapps.list section gives a MIME type, in order.
std::vector<std::string> ListedIds(const std::string& list, const std::string& section,
                                   const std::string& type);
// The list with the section's line for the type holding these ids; no ids removes the line.
// Everything else keeps its text.
std::string WithListedIds(const std::string& list, const std::string& section, const std::string& type,
                          const std::vector<std::string>& ids);

// An application entry that opens files of the types with the program.
std::string DesktopEntryText(const std::string& program, const std::string& comment,
                             const std::vector<std::string>& types);

// The whole file; false when it cannot be read (a missing file reads as empty and true).
bool ReadWholeFile(const std::string& path, std::string& text);
// Creates the folder when needed and replaces the file with the text; false on any failure.
bool ReplaceFile(const std::string& path, const std::string& text);
// Removes the file; a missing file is no failure.
bool RemoveFile(const std::string& path);

} // namespace associations
