/*
 * Turns local "file:" URLs into plain paths by stripping the scheme and host, then
 * percent-decoding the rest.
 */
#include "FileAddress.h"

#include "PathText.h"

#include <cctype>

namespace tarnolux {

std::string percentDecoded(const std::string& text) {
    const auto hex = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c))
                   ? c - '0'
                   : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" needs two hex digits after it: "%41" becomes "A", while a trailing "a%4" is kept
        // as typed.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string localPathFromArgument(const std::string& argument) {
    // Arguments shorter than the scheme give a shorter prefix and come back unchanged.
    if (lowerCase(argument.substr(0, 7)) != "file://") return argument;
    std::string rest = argument.substr(7);
    if (lowerCase(rest.substr(0, 10)) == "localhost/") rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return argument; // another host's file
    return percentDecoded(rest);
}

} // namespace tarnolux
