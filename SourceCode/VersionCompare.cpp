#include "VersionCompare.h"

#include <cctype>

namespace tarnolux {

namespace {

struct VersionPart {
    std::string digits; // without leading zeros
    std::string rest;
};

// Reads the part starting at pos and moves pos past it and its ".".
VersionPart nextPart(const std::string& text, size_t& pos) {
    VersionPart part;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        if (!part.digits.empty() || text[pos] != '0') part.digits += text[pos];
        ++pos;
    }
    while (pos < text.size() && text[pos] != '.') part.rest += text[pos++];
    if (pos < text.size()) ++pos;
    return part;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

int compareVersions(const std::string& a, const std::string& b) {
    size_t posA = 0;
    size_t posB = 0;
    while (posA < a.size() || posB < b.size()) {
        const VersionPart partA = nextPart(a, posA);
        const VersionPart partB = nextPart(b, posB);
        // Numbers of any length: the longer digit string is the larger number.
        if (partA.digits.size() != partB.digits.size())
            return partA.digits.size() < partB.digits.size() ? -1 : 1;
        if (const int digits = partA.digits.compare(partB.digits)) return sign(digits);
        if (partA.rest != partB.rest) {
            if (partA.rest.empty()) return 1;
            if (partB.rest.empty()) return -1;
            return sign(partA.rest.compare(partB.rest));
        }
    }
    return 0;
}

} // namespace tarnolux
