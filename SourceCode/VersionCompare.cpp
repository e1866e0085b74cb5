#include "VersionCompare.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace tarnolux {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> parts(std::string_view text) {
    std::vector<std::string_view> out;
    for (;;) {
        const size_t dot = text.find('.');
        out.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    // Trailing zero parts say nothing: "0.5.0" is "0.5".
    while (out.size() > 1 &&
           std::all_of(out.back().begin(), out.back().end(), [](char c) { return c == '0'; }))
        out.pop_back();
    return out;
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Digits compared as a number of any length: leading zeros dropped, then the longer is larger.
int compareNumbers(std::string_view a, std::string_view b) {
    while (!a.empty() && a.front() == '0') a.remove_prefix(1);
    while (!b.empty() && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

int comparePart(std::string_view a, std::string_view b) {
    const auto digits = [](std::string_view s) {
        size_t n = 0;
        while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
        return n;
    };
    const size_t da = digits(a), db = digits(b);
    if (const int c = compareNumbers(a.substr(0, da), b.substr(0, db))) return c;
    return sign(a.substr(da).compare(b.substr(db)));
}

} // namespace

int compareVersions(const std::string& a, const std::string& b) {
    const auto pa = parts(trimmed(a)), pb = parts(trimmed(b));
    const size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string_view x = i < pa.size() ? pa[i] : std::string_view("0");
        const std::string_view y = i < pb.size() ? pb[i] : std::string_view("0");
        if (const int c = comparePart(x, y)) return c;
    }
    return 0;
}

} // namespace tarnolux
