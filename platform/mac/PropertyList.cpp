/*
 * Wraps a libplist dictionary whose root node the PropertyList owns and frees. Getters look up a
 * key and give its value only when the node type matches, copying strings, data and dictionaries
 * out. Setters build a new node and hand it to put, which drops the node when an equal value is
 * already stored; otherwise put stores it and adds to changes, so changes counts real changes.
 * Parsing checks size and nesting limits before libplist sees the data, and writing XML checks
 * depth first. Lent views let callbacks read and edit dictionaries inside an array in place
 * without owning them.
 */
#include "PropertyList.h"

#include "PropertyListShape.h"
#include "Text.h"
#include "platform/files/RegularFile.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace mac {

namespace {

// Strings only: libplist hands over a malloc'd copy, which is freed once copied into the result. A
// null value or any other type gives nothing.
std::optional<std::string> stringValue(plist_t value) {
    if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(value, &text);
    if (text == nullptr) return std::nullopt;
    std::string result(text);
    std::free(text);
    return result;
}

// Calls visit with each key and value of the dictionary, in order.
template <class Visit>
void forEachItem(plist_t dict, Visit visit) {
    // plist_dict_next_item gives a null key at the end; each key it gives is the caller's to free,
    // and so is the iterator.
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (key == nullptr) break;
        visit(std::string(key), value);
        std::free(key);
    }
    std::free(it);
}

// Null for a null list or one whose root is no dictionary, so the getters built on this need no
// isDictionary check of their own.
plist_t itemForKey(PropertyList::Handle node, const std::string& key) {
    if (node == nullptr || plist_get_node_type(static_cast<plist_t>(node)) != PLIST_DICT) return nullptr;
    return plist_dict_get_item(static_cast<plist_t>(node), key.c_str());
}

// Also null when the key holds something other than an array.
plist_t arrayForKey(PropertyList::Handle node, const std::string& key) {
    plist_t value = itemForKey(node, key);
    return value != nullptr && plist_get_node_type(value) == PLIST_ARRAY ? value : nullptr;
}

// A node of a list lent as a view, not owned: the view gives the node back however the call ends.
struct Lent {
    PropertyList view;
    // release makes the view give its node up, so ~PropertyList, which frees any node it still
    // has, leaves the parent's node alone, even when the callback throws.
    ~Lent() { view.release(); }
};

// Whether two nodes hold the same value, children included. The nodes compared are the
// program's own or come from a file whose nesting was checked before it was parsed.
bool sameValue(plist_t a, plist_t b) {
    const plist_type type = plist_get_node_type(a);
    if (type != plist_get_node_type(b)) return false;
    // Arrays compare element by element, in order.
    if (type == PLIST_ARRAY) {
        const uint32_t count = plist_array_get_size(a);
        if (count != plist_array_get_size(b)) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!sameValue(plist_array_get_item(a, i), plist_array_get_item(b, i))) return false;
        return true;
    }
    // Equal sizes make it enough that each key of a is found in b with an equal value.
    if (type == PLIST_DICT) {
        if (plist_dict_get_size(a) != plist_dict_get_size(b)) return false;
        bool same = true;
        // forEachItem cannot stop early, so once a difference is found the remaining items are
        // passed over.
        forEachItem(a, [&](const std::string& key, plist_t value) {
            if (!same) return;
            plist_t other = plist_dict_get_item(b, key.c_str());
            same = other != nullptr && sameValue(value, other);
        });
        return same;
    }
    // libplist's value comparison gives nonzero for equal values.
    return plist_compare_node_value(a, b) != 0;
}

} // namespace

// A new list is an empty dictionary.
PropertyList::PropertyList() : node(plist_new_dict()) {}

PropertyList::~PropertyList() {
    if (node != nullptr) plist_free(static_cast<plist_t>(node));
}

// The old node is freed and the other list is left holding nothing, so its setters do nothing and
// its getters give nothing. Replacing the contents counts as a change even when they are equal.
PropertyList& PropertyList::operator=(PropertyList&& other) noexcept {
    if (this != &other) {
        if (node != nullptr) plist_free(static_cast<plist_t>(node));
        node = std::exchange(other.node, nullptr);
        ++changes;
    }
    return *this;
}

// put owns item from here on. An equal stored value leaves the list as it is: the new node is
// freed and no change is counted, so setting the same string twice counts once.
void PropertyList::put(const std::string& key, Handle item) {
    plist_t value = static_cast<plist_t>(item);
    plist_t old = plist_dict_get_item(static_cast<plist_t>(node), key.c_str());
    if (old != nullptr && sameValue(old, value)) {
        plist_free(value);
        return;
    }
    plist_dict_set_item(static_cast<plist_t>(node), key.c_str(), value);
    ++changes;
}

std::optional<PropertyList> PropertyList::dictionaryWithContentsOfFile(const std::string& path) {
    const RegularFile file(path);
    // plist_from_memory takes a 32-bit length, so larger files are refused before they are read.
    if (!file || file.Size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    std::string data(size_t(file.Size()), '\0');
    if (!file.ReadAll(data.data())) return std::nullopt;
    return dictionaryFromData(data);
}

std::optional<PropertyList> PropertyList::dictionaryFromData(const std::string& data) {
    // An empty buffer, or one longer than the 32-bit length libplist takes, gives nothing.
    if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // libplist recurses into nested containers and expands shared ones: a list nested or shared
    // beyond what any real file holds is refused like a damaged one.
    if (!propertyListWithinLimits(data)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr) return std::nullopt;
    // Taking the root into a list first means a root that is no dictionary, such as an array, is
    // freed when list goes out of scope.
    PropertyList list(root);
    if (!list.isDictionary()) return std::nullopt;
    return list;
}

std::string PropertyList::xmlData() const {
    // The writer recurses too: nothing that deep is written.
    if (node == nullptr || !propertyListDepthWithinLimit(node)) return {};
    char* xml = nullptr;
    uint32_t length = 0;
    // libplist allocates the text, which is copied with its length and given back with
    // plist_to_xml_free; an empty result means a null list, a tree too deep or a failed write.
    plist_to_xml(static_cast<plist_t>(node), &xml, &length);
    if (xml == nullptr) return {};
    std::string result(xml, length);
    plist_to_xml_free(xml);
    return result;
}

PropertyList PropertyList::copy() const {
    // A null list, such as one moved from, copies as a new empty dictionary; otherwise the whole
    // tree is duplicated, so the two lists share no nodes.
    return node == nullptr ? PropertyList() : PropertyList(plist_copy(static_cast<plist_t>(node)));
}

bool PropertyList::isDictionary() const {
    return node != nullptr && plist_get_node_type(static_cast<plist_t>(node)) == PLIST_DICT;
}

// Whether the text can be written as an XML string as it stands: valid UTF-8, with no control
// bytes other than tab and line feed.
bool PropertyList::isXmlText(std::string_view text) {
    if (!isValidUtf8(text)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A carriage return is written as it is, and XML readers take it for a line feed.
        if (byte < 0x20 && byte != '\t' && byte != '\n') return false;
        // U+FFFE and U+FFFF are no XML characters either.
        const std::string_view three = text.substr(i, 3);
        // Near the end, substr gives fewer than three bytes, which match neither.
        if (three == "\xEF\xBF\xBE" || three == "\xEF\xBF\xBF") return false;
    }
    return true;
}

std::optional<std::string> PropertyList::stringForKey(const std::string& key) const {
    if (!isDictionary()) return std::nullopt;
    return stringValue(plist_dict_get_item(static_cast<plist_t>(node), key.c_str()));
}

// Does nothing on a null list, as does each setter here.
void PropertyList::setString(const std::string& key, const std::string& value) {
    if (!isDictionary()) return;
    put(key, plist_new_string(value.c_str()));
}

void PropertyList::setStringArray(const std::string& key, const std::vector<std::string>& values) {
    if (!isDictionary()) return;
    plist_t array = plist_new_array();
    // Each element is a new string node owned by the array, and put then owns the array.
    for (const std::string& value : values) plist_array_append_item(array, plist_new_string(value.c_str()));
    put(key, array);
}

// Lists only string values and arrays, in the dictionary's order; other types are left out.
// Non-string items in an array are skipped, so an array of numbers shows as an entry with isArray
// set and no values.
std::vector<PropertyList::Entry> PropertyList::entries() const {
    std::vector<Entry> result;
    if (!isDictionary()) return result;
    forEachItem(static_cast<plist_t>(node), [&](const std::string& key, plist_t value) {
        Entry entry;
        entry.key = key;
        if (auto text = stringValue(value)) {
            entry.values.push_back(*text);
            result.push_back(std::move(entry));
        } else if (value != nullptr && plist_get_node_type(value) == PLIST_ARRAY) {
            entry.isArray = true;
            const uint32_t count = plist_array_get_size(value);
            for (uint32_t i = 0; i < count; ++i)
                if (auto item = stringValue(plist_array_get_item(value, i))) entry.values.push_back(*item);
            result.push_back(std::move(entry));
        }
    });
    return result;
}

// Reals come back as they are. Integers go through int64 so that negatives written by setInteger
// read back right: -5 is stored as 2^64 − 5 and reads as -5.0.
std::optional<double> PropertyList::numberForKey(const std::string& key) const {
    if (!isDictionary()) return std::nullopt;
    plist_t value = plist_dict_get_item(static_cast<plist_t>(node), key.c_str());
    if (value == nullptr) return std::nullopt;
    if (plist_get_node_type(value) == PLIST_REAL) {
        double real = 0;
        plist_get_real_val(value, &real);
        return real;
    }
    if (plist_get_node_type(value) == PLIST_UINT) {
        uint64_t number = 0;
        plist_get_uint_val(value, &number);
        return static_cast<double>(static_cast<int64_t>(number)); // signed integers share the node type
    }
    return std::nullopt;
}

std::optional<bool> PropertyList::boolForKey(const std::string& key) const {
    if (!isDictionary()) return std::nullopt;
    plist_t value = plist_dict_get_item(static_cast<plist_t>(node), key.c_str());
    if (value == nullptr || plist_get_node_type(value) != PLIST_BOOLEAN) return std::nullopt;
    uint8_t flag = 0;
    plist_get_bool_val(value, &flag);
    return flag != 0;
}

// The int64 bit pattern goes into libplist's unsigned integer node; integerForKey and numberForKey
// cast it back, so -1 reads back as -1.
void PropertyList::setInteger(const std::string& key, int64_t value) {
    if (!isDictionary()) return;
    put(key, plist_new_uint(static_cast<uint64_t>(value)));
}

void PropertyList::setReal(const std::string& key, double value) {
    if (!isDictionary()) return;
    put(key, plist_new_real(value));
}

void PropertyList::setBool(const std::string& key, bool value) {
    if (!isDictionary()) return;
    put(key, plist_new_bool(value ? 1 : 0));
}

// Reals are not converted: only an integer node gives a value.
std::optional<int64_t> PropertyList::integerForKey(const std::string& key) const {
    plist_t value = itemForKey(node, key);
    if (value == nullptr || plist_get_node_type(value) != PLIST_UINT) return std::nullopt;
    uint64_t number = 0;
    plist_get_uint_val(value, &number);
    return static_cast<int64_t>(number);
}

// libplist keeps seconds and microseconds counted from a reference date; adding
// ReferenceDateSeconds moves them onto Date's clock.
std::optional<PropertyList::Date> PropertyList::dateForKey(const std::string& key) const {
    plist_t value = itemForKey(node, key);
    if (value == nullptr || plist_get_node_type(value) != PLIST_DATE) return std::nullopt;
    int32_t seconds = 0, micros = 0;
    plist_get_date_val(value, &seconds, &micros);
    using namespace std::chrono;
    return Date(duration_cast<Date::duration>(
        std::chrono::seconds(PropertyList::ReferenceDateSeconds + seconds) + microseconds(micros)));
}

void PropertyList::setDate(const std::string& key, Date value) {
    if (!isDictionary()) return;
    using namespace std::chrono;
    // Works in microseconds, then splits them with a remainder kept at zero or above: -1500000 µs
    // from the reference splits as -1 s and -500000, corrected to -2 s and 500000.
    const int64_t micros = duration_cast<microseconds>(value.time_since_epoch()).count();
    const int64_t sinceReference = micros - PropertyList::ReferenceDateSeconds * 1000000;
    int64_t seconds = sinceReference / 1000000, rest = sinceReference % 1000000;
    if (rest < 0) rest += 1000000, --seconds;
    put(key, plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(rest)));
}

std::optional<std::string> PropertyList::dataForKey(const std::string& key) const {
    plist_t value = itemForKey(node, key);
    if (value == nullptr || plist_get_node_type(value) != PLIST_DATA) return std::nullopt;
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(value, &bytes, &length);
    // A null buffer from libplist gives an empty string rather than nothing, since the key does
    // hold data.
    std::string result(bytes != nullptr ? bytes : "", bytes != nullptr ? size_t(length) : 0);
    std::free(bytes);
    return result;
}

void PropertyList::setData(const std::string& key, const std::string& bytes) {
    if (!isDictionary()) return;
    put(key, plist_new_data(bytes.data(), bytes.size()));
}

// Non-string items are skipped; a key with no array gives nothing, and an empty array gives an
// empty vector.
std::optional<std::vector<std::string>> PropertyList::stringArrayForKey(const std::string& key) const {
    plist_t array = arrayForKey(node, key);
    if (array == nullptr) return std::nullopt;
    std::vector<std::string> result;
    const uint32_t count = plist_array_get_size(array);
    for (uint32_t i = 0; i < count; ++i)
        if (auto item = stringValue(plist_array_get_item(array, i))) result.push_back(std::move(*item));
    return result;
}

// Each dictionary is copied, so the lists returned do not change this one; elements of other types
// are skipped.
std::optional<std::vector<PropertyList>> PropertyList::dictionaryArrayForKey(const std::string& key) const {
    plist_t array = arrayForKey(node, key);
    if (array == nullptr) return std::nullopt;
    std::vector<PropertyList> result;
    const uint32_t count = plist_array_get_size(array);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(array, i);
        if (plist_get_node_type(item) == PLIST_DICT) result.emplace_back(plist_copy(item));
    }
    return result;
}

// Each dictionary is copied and the values stay intact; values that are no dictionary, null ones
// included, are left out, so the indices after them shift.
void PropertyList::setDictionaryArray(const std::string& key, const std::vector<PropertyList>& values) {
    if (!isDictionary()) return;
    plist_t array = plist_new_array();
    for (const PropertyList& value : values)
        if (value.isDictionary())
            plist_array_append_item(array, plist_copy(static_cast<plist_t>(value.node)));
    put(key, array);
}

// The nodes move into the array without being copied, and each moved value is left holding
// nothing.
void PropertyList::setDictionaryArray(const std::string& key, std::vector<PropertyList>&& values) {
    if (!isDictionary()) return;
    plist_t array = plist_new_array();
    for (PropertyList& value : values)
        if (value.isDictionary()) plist_array_append_item(array, static_cast<plist_t>(value.release()));
    put(key, array);
}

// Brings the array under key to count elements: same keeps element i when it already matches, and
// make builds it otherwise. With 10 stored and 12 wanted, where 3 do not match, those 3 are
// replaced and 2 appended; with 100 stored and 10 wanted, patches starts at 90 and the array is
// rebuilt at once.
void PropertyList::updateDictionaryArray(const std::string& key, size_t count,
                                         const std::function<bool(size_t, const PropertyList&)>& same,
                                         const std::function<PropertyList(size_t)>& make) {
    if (!isDictionary()) return;
    // libplist finds an element's place by walking the list, so each replacement or removal
    // costs a pass over the array: beyond a few of them the array is built anew.
    constexpr size_t MaxPatches = 64;
    plist_t array = arrayForKey(node, key);
    const size_t stored = array != nullptr ? plist_array_get_size(array) : 0;
    std::vector<size_t> changed;
    const size_t common = std::min(stored, count);
    // Each element to drop from the end counts as one patch before any comparison.
    size_t patches = stored > count ? stored - count : 0;
    // Comparing stops once the patches pass MaxPatches, since the array will then be rebuilt
    // anyway.
    for (size_t i = 0; array != nullptr && i < common && patches <= MaxPatches; ++i) {
        plist_t item = plist_array_get_item(array, uint32_t(i));
        // An element that is no dictionary counts as changed.
        bool kept = plist_get_node_type(item) == PLIST_DICT;
        if (kept) {
            Lent lent{PropertyList(item)};
            kept = same(i, lent.view);
        }
        if (!kept) changed.push_back(i), ++patches;
    }
    const auto element = [&](size_t i) {
        PropertyList made = make(i);
        // A made value that is no dictionary becomes an empty dictionary, so the elements written
        // here are dictionaries.
        return made.isDictionary() ? static_cast<plist_t>(made.release()) : plist_new_dict();
    };
    // A missing key, or one holding no array, gets a fresh array as well; setting it replaces what
    // was there, and the rebuild counts as one change.
    if (array == nullptr || patches > MaxPatches) {
        plist_t fresh = plist_new_array();
        for (size_t i = 0; i < count; ++i) plist_array_append_item(fresh, element(i));
        plist_dict_set_item(static_cast<plist_t>(node), key.c_str(), fresh);
        ++changes;
        return;
    }
    // Replacements touch only indices below both lengths, so the removals from the end that follow
    // do not move them; removing from the last element backwards keeps each index valid.
    for (size_t i : changed) plist_array_set_item(array, element(i), uint32_t(i));
    for (size_t i = stored; i > count; --i) plist_array_remove_item(array, uint32_t(i - 1));
    for (size_t i = stored; i < count; ++i) plist_array_append_item(array, element(i));
    // When each element matched and the length stayed the same, no change is counted.
    if (!changed.empty() || stored != count) ++changes;
}

// Lets visit edit each dictionary in the array in place, skipping elements of other types; nothing
// happens when the key holds no array.
void PropertyList::updateDictionariesInArray(const std::string& key,
                                             const std::function<void(PropertyList&)>& visit) {
    plist_t array = arrayForKey(node, key);
    if (array == nullptr) return;
    const uint32_t count = plist_array_get_size(array);
    bool changed = false;
    // libplist walks the array to find an element by its index: the elements are taken in turn.
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        // The iterator may run out before count, and a null item ends the walk.
        if (item == nullptr) break;
        if (plist_get_node_type(item) != PLIST_DICT) continue;
        Lent lent{PropertyList(item)};
        visit(lent.view);
        // A view's revision shows whether visit changed it; any number of such changes counts as
        // one for this list.
        changed = changed || lent.view.revision() != 0;
    }
    std::free(it);
    if (changed) ++changes;
}

// Gives a copy: changes to it reach this list only through setDictionary.
std::optional<PropertyList> PropertyList::dictionaryForKey(const std::string& key) const {
    plist_t value = itemForKey(node, key);
    if (value == nullptr || plist_get_node_type(value) != PLIST_DICT) return std::nullopt;
    return PropertyList(plist_copy(value));
}

void PropertyList::setDictionary(const std::string& key, const PropertyList& value) {
    // If either side is not a dictionary, the list stays unchanged.
    if (!isDictionary() || !value.isDictionary()) return;
    put(key, plist_copy(static_cast<plist_t>(value.node)));
}

bool PropertyList::contains(const std::string& key) const {
    return itemForKey(node, key) != nullptr;
}

void PropertyList::removeObjectForKey(const std::string& key) {
    // A missing key is no change, so nothing is counted.
    if (!contains(key)) return;
    plist_dict_remove_item(static_cast<plist_t>(node), key.c_str());
    ++changes;
}

std::vector<std::string> PropertyList::keys() const {
    std::vector<std::string> result;
    if (!isDictionary()) return result;
    forEachItem(static_cast<plist_t>(node), [&](const std::string& key, plist_t) { result.push_back(key); });
    return result;
}

} // namespace mac
