#pragma once

// Small text rules for paths and names shared by the library operations.

#include <algorithm>
#include <string>
#include <vector>

namespace tarnolux {

// ASCII letters in lower case; other bytes (UTF-8 sequences) stay.
inline std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

inline std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path up to its last "/"; empty when it has none.
inline std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The part after the name's last "."; empty when it has none.
inline std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// mdz, zip, lha or umx, in any case.
inline bool isArchivePath(const std::string& path) {
    const std::string extension = lowerCase(extensionOf(fileNameOf(path)));
    return extension == "mdz" || extension == "zip" || extension == "lha" || extension == "umx";
}

// Whether text holds part, ignoring the case of ASCII letters.
inline bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return lowerCase(text).find(lowerCase(part)) != std::string::npos;
}

// Whether a name is of a known kind: its extension in lower case, or else its part before the
// first "." as written (Amiga names such as mod.title), is in fileext.
inline bool knownName(const std::vector<std::string>& fileext, const std::string& name) {
    const auto known = [&](const std::string& text) {
        return std::find(fileext.begin(), fileext.end(), text) != fileext.end();
    };
    return known(lowerCase(extensionOf(name))) || known(name.substr(0, name.find('.')));
}

} // namespace tarnolux
