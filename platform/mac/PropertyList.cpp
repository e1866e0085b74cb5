#include "PropertyList.h"

#include "platform/files/RegularFile.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>

namespace mac {

namespace {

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

} // namespace

PropertyList::PropertyList() : node(plist_new_dict()) {}

PropertyList::~PropertyList() {
    if (node != nullptr) plist_free(static_cast<plist_t>(node));
}

PropertyList& PropertyList::operator=(PropertyList&& other) noexcept {
    if (this != &other) {
        if (node != nullptr) plist_free(static_cast<plist_t>(node));
        node = std::exchange(other.node, nullptr);
    }
    return *this;
}

std::optional<PropertyList> PropertyList::dictionaryWithContentsOfFile(const std::string& path) {
    const RegularFile file(path);
    if (!file || file.Size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    std::string data(size_t(file.Size()), '\0');
    if (!file.ReadAll(data.data())) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr) return std::nullopt;
    PropertyList list(root);
    if (!list.isDictionary()) return std::nullopt;
    return list;
}

bool PropertyList::isDictionary() const {
    return node != nullptr && plist_get_node_type(static_cast<plist_t>(node)) == PLIST_DICT;
}

std::optional<std::string> PropertyList::stringForKey(const std::string& key) const {
    if (!isDictionary()) return std::nullopt;
    return stringValue(plist_dict_get_item(static_cast<plist_t>(node), key.c_str()));
}

void PropertyList::setString(const std::string& key, const std::string& value) {
    if (!isDictionary()) return;
    plist_dict_set_item(static_cast<plist_t>(node), key.c_str(), plist_new_string(value.c_str()));
}

void PropertyList::setStringArray(const std::string& key, const std::vector<std::string>& values) {
    if (!isDictionary()) return;
    plist_t array = plist_new_array();
    for (const std::string& value : values) plist_array_append_item(array, plist_new_string(value.c_str()));
    plist_dict_set_item(static_cast<plist_t>(node), key.c_str(), array);
}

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

void PropertyList::setInteger(const std::string& key, int64_t value) {
    if (!isDictionary()) return;
    plist_dict_set_item(static_cast<plist_t>(node), key.c_str(),
                        plist_new_uint(static_cast<uint64_t>(value)));
}

void PropertyList::setReal(const std::string& key, double value) {
    if (!isDictionary()) return;
    plist_dict_set_item(static_cast<plist_t>(node), key.c_str(), plist_new_real(value));
}

void PropertyList::setBool(const std::string& key, bool value) {
    if (!isDictionary()) return;
    plist_dict_set_item(static_cast<plist_t>(node), key.c_str(), plist_new_bool(value ? 1 : 0));
}

std::vector<std::string> PropertyList::keys() const {
    std::vector<std::string> result;
    if (!isDictionary()) return result;
    forEachItem(static_cast<plist_t>(node), [&](const std::string& key, plist_t) { result.push_back(key); });
    return result;
}

} // namespace mac
