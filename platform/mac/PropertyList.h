#pragma once

// Property lists (XML or binary) on libplist: the dictionary files the program keeps among its
// resources, and the attribute dictionaries the metadata importer fills.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mac {

class PropertyList {
  public:
    using Handle = void*; // a libplist node

    // A new, empty dictionary.
    PropertyList();
    // Takes ownership of a libplist node.
    explicit PropertyList(Handle node) : node(node) {}
    ~PropertyList();
    PropertyList(PropertyList&& other) noexcept : node(std::exchange(other.node, nullptr)) {}
    PropertyList& operator=(PropertyList&& other) noexcept;
    // Counts the changes made through this object: a setter that stores the value a key already
    // holds, or a removal of a missing key, changes nothing.
    uint64_t revision() const { return changes; }
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // The dictionary stored in a property-list file; nothing when the file is missing, is not a
    // property list or does not hold a dictionary.
    static std::optional<PropertyList> dictionaryWithContentsOfFile(const std::string& path);
    // The dictionary in a property list held in memory (XML or binary).
    static std::optional<PropertyList> dictionaryFromData(const std::string& data);
    // The dictionary as an XML property list.
    std::string xmlData() const;
    PropertyList copy() const;

    Handle handle() const { return node; }
    // Gives the node back to the caller without freeing it.
    Handle release() { return std::exchange(node, nullptr); }
    bool isDictionary() const;

    // Whether text survives an XML file as a string, for any XML reader: UTF-8 holding only
    // characters XML allows, and no carriage return.
    static bool isXmlText(std::string_view text);

    // The text stored under key; nothing when the key is missing or holds something else.
    std::optional<std::string> stringForKey(const std::string& key) const;
    void setString(const std::string& key, const std::string& value);
    void setStringArray(const std::string& key, const std::vector<std::string>& values);

    // Numbers (integer or real) and booleans; nothing when the key is missing or holds
    // something else.
    std::optional<double> numberForKey(const std::string& key) const;
    std::optional<bool> boolForKey(const std::string& key) const;
    void setInteger(const std::string& key, int64_t value);
    void setReal(const std::string& key, double value);
    void setBool(const std::string& key, bool value);
    // Integers only; nothing for a real or anything else.
    std::optional<int64_t> integerForKey(const std::string& key) const;

    // Dates; an XML file keeps them to the second. A date is kept as whole seconds from
    // 2001-01-01 00:00:00 UTC in 32 bits: from 1932-12-13 20:45:52 to 2069-01-19 03:14:07 UTC.
    using Date = std::chrono::system_clock::time_point;
    std::optional<Date> dateForKey(const std::string& key) const;
    void setDate(const std::string& key, Date value);
    // 2001-01-01 00:00:00 UTC, and the first and last second a date can hold, in seconds from
    // 1970-01-01 UTC.
    static constexpr int64_t ReferenceDateSeconds = 978307200;
    static constexpr int64_t EarliestDateSeconds = ReferenceDateSeconds - (int64_t(1) << 31);
    static constexpr int64_t LatestDateSeconds = ReferenceDateSeconds + (int64_t(1) << 31) - 1;

    // Raw bytes (archived colours and fonts).
    std::optional<std::string> dataForKey(const std::string& key) const;
    void setData(const std::string& key, const std::string& bytes);

    // Arrays of texts and of dictionaries (copies); elements of another kind are left out.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<std::vector<PropertyList>> dictionaryArrayForKey(const std::string& key) const;
    void setDictionaryArray(const std::string& key, const std::vector<PropertyList>& values);
    // The same, taking the dictionaries over instead of copying them.
    void setDictionaryArray(const std::string& key, std::vector<PropertyList>&& values);
    // Makes the array under key hold count dictionaries: element i stays when it is a dictionary
    // and same(i, element) says so (the element is lent for the call), and is otherwise made by
    // make(i). A few changed elements are replaced in place; a large array that is already as it
    // should be costs one pass of same() and is not built again.
    void updateDictionaryArray(const std::string& key, size_t count,
                               const std::function<bool(size_t, const PropertyList&)>& same,
                               const std::function<PropertyList(size_t)>& make);
    // Lends each dictionary of the array under key to visit, which may change it in place; what
    // it changes counts as a change of this list. Nothing is copied.
    void updateDictionariesInArray(const std::string& key, const std::function<void(PropertyList&)>& visit);
    // A nested dictionary (a copy).
    std::optional<PropertyList> dictionaryForKey(const std::string& key) const;
    void setDictionary(const std::string& key, const PropertyList& value);

    bool contains(const std::string& key) const;
    void removeObjectForKey(const std::string& key);
    // The keys in their order.
    std::vector<std::string> keys() const;

    // The entries in their order: key and value, where a value is either a text or a list of
    // texts (other kinds of value are left out).
    struct Entry {
        std::string key;
        bool isArray = false;
        std::vector<std::string> values; // one element for a text
    };
    std::vector<Entry> entries() const;

  private:
    // Stores item (a new node, taken over) under key unless the key holds the same value.
    void put(const std::string& key, Handle item);

    Handle node = nullptr;
    uint64_t changes = 0;
};

} // namespace mac
