#include "PropertyListShape.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace mac {

namespace {

constexpr size_t MaxDepth = PropertyListLimits::MaxDepth;

bool startsWith(std::string_view text, size_t at, std::string_view start) {
    return text.compare(at, start.size(), start) == 0;
}

// Walks the tags as libplist's reader does: comments, declarations, processing instructions and
// character data hold no elements. Every element is an object; arrays and dictionaries nest.
bool xmlWithinLimits(std::string_view data) {
    const size_t maxObjects = data.size();
    size_t depth = 0, objects = 0;
    for (size_t at = data.find('<'); at != std::string_view::npos; at = data.find('<', at)) {
        std::string_view skipTo;
        if (startsWith(data, at, "<!--"))
            skipTo = "-->";
        else if (startsWith(data, at, "<![CDATA["))
            skipTo = "]]>";
        else if (startsWith(data, at, "<?"))
            skipTo = "?>";
        else if (startsWith(data, at, "<!"))
            skipTo = data.find('[', at) < data.find('>', at) ? "]>" : ">";
        if (!skipTo.empty()) {
            const size_t end = data.find(skipTo, at + 2);
            if (end == std::string_view::npos) return true; // the reader stops there too
            at = end + skipTo.size();
            continue;
        }
        const bool closing = startsWith(data, at, "</");
        const size_t nameStart = at + (closing ? 2 : 1);
        const size_t nameEnd = std::min(data.find_first_of(" \t\r\n/>", nameStart), data.size());
        const std::string_view name = data.substr(nameStart, nameEnd - nameStart);
        const size_t end = data.find('>', nameEnd);
        if (end == std::string_view::npos) return true;
        const bool container = name == "array" || name == "dict";
        if (closing) {
            if (container && depth > 0) --depth;
        } else {
            if (++objects > maxObjects) return false;
            if (container && data[end - 1] != '/' && ++depth > MaxDepth) return false;
        }
        at = end + 1;
    }
    return true;
}

// The binary form: a table of object offsets and a trailer naming the root. Containers hold
// references (object numbers); libplist builds a new node for every reference it follows, so
// the walk below counts objects as they would be expanded, stopping at the first limit.
class BinaryList {
  public:
    explicit BinaryList(std::string_view data) : data(data) {}

    bool withinLimits() {
        constexpr size_t TrailerSize = 32, HeaderSize = 8;
        if (data.size() < HeaderSize + TrailerSize) return false;
        const size_t trailer = data.size() - TrailerSize;
        offsetSize = uint8_t(data[trailer + 6]);
        refSize = uint8_t(data[trailer + 7]);
        objectCount = number(trailer + 8, 8);
        const uint64_t root = number(trailer + 16, 8);
        table = number(trailer + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
        if (table < HeaderSize || table >= trailer) return false;
        if (objectCount == 0 || objectCount > (trailer - table) / offsetSize || root >= objectCount)
            return false;

        // Each reference takes at least a byte, so a list without shared containers expands to
        // fewer objects than it has bytes. Shared texts are common, hence the room for bytes.
        const uint64_t maxObjects = data.size();
        const uint64_t maxBytes = 64 * uint64_t(data.size()) + (uint64_t(16) << 20);
        uint64_t objects = 0, bytes = 0;
        std::vector<std::pair<uint64_t, size_t>> pending{{root, 1}}; // object and its depth
        while (!pending.empty()) {
            const auto [index, depth] = pending.back();
            pending.pop_back();
            ++objects;
            const uint64_t at = number(table + index * offsetSize, offsetSize);
            if (at < HeaderSize || at >= table) return false;
            const uint8_t marker = uint8_t(data[at]);
            const unsigned kind = marker >> 4;
            // Data, texts and containers say their length; the other kinds are fixed in size.
            const bool counted = (kind >= 0x4 && kind <= 0x7) || (kind >= 0xA && kind <= 0xD);
            uint64_t count = 0, header = 1;
            if (counted && !sizeOf(at, count, header)) return false;
            const bool dictionary = kind == 0xD;
            const bool container = dictionary || kind == 0xA || kind == 0xB || kind == 0xC;
            if (!container) {
                // A text or data longer than the whole list cannot be in it.
                if (count > data.size()) return false;
                bytes += 16 + leafBytes(kind, marker & 0xF, count);
                if (bytes > maxBytes) return false;
                continue;
            }
            bytes += 16;
            if (depth > MaxDepth || bytes > maxBytes) return false;
            const uint64_t refs = dictionary ? 2 * count : count;
            const uint64_t first = at + header;
            if (refs > (table - first) / refSize) return false;
            // Everything waiting is reached later: counting it now keeps the queue bounded too.
            if (refs > maxObjects - objects - pending.size()) return false;
            for (uint64_t r = 0; r < refs; ++r) {
                const uint64_t child = number(first + r * refSize, refSize);
                if (child >= objectCount) return false;
                pending.emplace_back(child, depth + 1);
            }
        }
        return objects <= maxObjects;
    }

  private:
    // A big-endian number of size bytes at at; the caller keeps it inside the data.
    uint64_t number(uint64_t at, size_t size) const {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) value = value << 8 | uint8_t(data[size_t(at + i)]);
        return value;
    }

    // The element count in an object's marker, or in the integer object after it when the
    // marker holds 15, and the length of that header.
    bool sizeOf(uint64_t at, uint64_t& count, uint64_t& header) const {
        count = uint8_t(data[at]) & 0xF;
        header = 1;
        if (count != 0xF) return true;
        if (at + 2 > table) return false;
        const uint8_t integer = uint8_t(data[at + 1]);
        if (integer >> 4 != 1 || (integer & 0xF) > 3) return false;
        const size_t length = size_t(1) << (integer & 0xF);
        if (at + 2 + length > table) return false;
        count = number(at + 2, length);
        header = 2 + length;
        return true;
    }

    static uint64_t leafBytes(unsigned kind, unsigned low, uint64_t count) {
        switch (kind) {
        case 0x1: // integer
        case 0x2: // real
            return uint64_t(1) << low;
        case 0x3: // date
            return 8;
        case 0x4: // data
        case 0x5: // ASCII text
        case 0x7: // UTF-8 text
            return count;
        case 0x6: // UTF-16 text
            return 2 * count;
        case 0x8: // UID
            return low + 1;
        default:
            return 0;
        }
    }

    std::string_view data;
    size_t offsetSize = 0, refSize = 0;
    uint64_t objectCount = 0, table = 0;
};

} // namespace

bool propertyListWithinLimits(const std::string& data) {
    // libplist takes data for the binary form exactly when it starts with this.
    if (data.compare(0, 8, "bplist00") == 0) return BinaryList(data).withinLimits();
    return xmlWithinLimits(data);
}

bool propertyListDepthWithinLimit(void* node) {
    const auto isContainer = [](plist_t item) {
        const plist_type type = plist_get_node_type(item);
        return type == PLIST_ARRAY || type == PLIST_DICT;
    };
    std::vector<std::pair<plist_t, size_t>> pending;
    if (node != nullptr && isContainer(static_cast<plist_t>(node)))
        pending.emplace_back(static_cast<plist_t>(node), 1);
    while (!pending.empty()) {
        const auto [container, depth] = pending.back();
        pending.pop_back();
        if (depth > MaxDepth) return false;
        if (plist_get_node_type(container) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(container);
            for (uint32_t i = 0; i < count; ++i)
                if (plist_t item = plist_array_get_item(container, i); isContainer(item))
                    pending.emplace_back(item, depth + 1);
            continue;
        }
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(container, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(container, it, &key, &value);
            if (key == nullptr) break;
            std::free(key);
            if (value != nullptr && isContainer(value)) pending.emplace_back(value, depth + 1);
        }
        std::free(it);
    }
    return true;
}

} // namespace mac
