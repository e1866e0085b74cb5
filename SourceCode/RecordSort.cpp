/*
 * Orders playlist records by one column key. sortArrayString dispatches on the key to numeric,
 * date, folder-plus-name or case-folded text comparisons, all reduced to -1, 0 or 1 by threeWay.
 * sortArrayString2 swaps the arguments to get the descending order. sortRecords stable-sorts with
 * either comparison, and runsAscending applies the same comparison to the list's two ends.
 */
#include "RecordSort.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace tarnolux {

namespace {

template <typename T>
int threeWay(const T& a, const T& b) {
    // Only operator< is needed, so optional dates and strings compare the same way.
    return a < b ? -1 : b < a ? 1 : 0;
}

// The play count's digits as a number; text that is no number counts as 0.
int64_t integerValue(const std::string& text) {
    int64_t value = 0;
    const char* begin = text.data();
    while (begin != text.data() + text.size() && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    // from_chars stops at the first non-digit and leaves value at 0 on failure. So "12x" gives 12,
    // " 7" gives 7, and "+5" or "" give 0.
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

std::string lowered(std::string text) {
    // Each byte is folded separately, so only single-byte letters change case.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::string* textValue(const TrackRecord& r, const std::string& key) {
    if (key == "tbcol1") return &r.tbcol1;
    if (key == "tbcol2") return &r.tbcol2;
    if (key == "tbcol_tracker") return &r.tbcol_tracker;
    return nullptr;
}

} // namespace

int compareDate(const std::optional<TrackRecord::Date>& a, const std::optional<TrackRecord::Date>& b) {
    // This yields threeWay(false, true) = -1, so a missing date sorts first; two missing dates are
    // equal.
    if (!a || !b) return threeWay(a.has_value(), b.has_value());
    return threeWay(*a, *b);
}

int sortArrayString(const TrackRecord& a, const TrackRecord& b, const std::string& key) {
    if (key == "tbcol4") return threeWay(integerValue(a.tbcol4), integerValue(b.tbcol4));
    if (key == "tbcol_size") return threeWay(a.tbcol_size, b.tbcol_size);
    if (key == "tbcol_length") return threeWay(a.tbcol_length.value_or(0), b.tbcol_length.value_or(0));
    if (key == "tbcol5") return compareDate(a.tbcol5, b.tbcol5);
    if (key == "tbcol6") return compareDate(a.tbcol6, b.tbcol6);
    // The folder and the file name are joined before lowering, so records in one folder are
    // ordered by file name.
    if (key == "tbcol3") return threeWay(lowered(a.tbcol3 + a.tbcol1), lowered(b.tbcol3 + b.tbcol1));
    const std::string* first = textValue(a, key);
    const std::string* second = textValue(b, key);
    // A key that is neither numeric, date nor text compares everything equal, so the stable sort
    // leaves the order unchanged.
    if (first == nullptr || second == nullptr) return 0;
    return threeWay(lowered(*first), lowered(*second));
}

int sortArrayString2(const TrackRecord& a, const TrackRecord& b, const std::string& key) {
    return sortArrayString(b, a, key);
}

// The same comparison as the sort, so that every click after the first reverses the order.
bool runsAscending(const std::vector<TrackRecord>& records, const std::string& key) {
    // An empty list, or equal first and last records, counts as not ascending.
    return !records.empty() && sortArrayString(records.front(), records.back(), key) < 0;
}

void sortRecords(std::vector<TrackRecord>& records, const std::string& key, bool descending) {
    const auto compare = descending ? sortArrayString2 : sortArrayString;
    std::stable_sort(records.begin(), records.end(),
                     [&](const TrackRecord& a, const TrackRecord& b) { return compare(a, b, key) < 0; });
}

bool isSortKey(const std::string& key) {
    static const std::array<const char*, 9> keys = {"tbcol1",        "tbcol2",     "tbcol3",
                                                    "tbcol4",        "tbcol5",     "tbcol6",
                                                    "tbcol_tracker", "tbcol_size", "tbcol_length"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace tarnolux
