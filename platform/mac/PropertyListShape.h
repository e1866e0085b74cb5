#pragma once

// How deep and how large a property list is, measured before libplist sees it. libplist parses and
// writes nested containers recursively and expands every reference of a binary list anew, so a
// small hostile file can exhaust the stack or grow without end; such a list is refused instead.

#include <cstddef>
#include <string>

namespace mac {

struct PropertyListLimits {
    // Containers inside containers; the settings files nest four or five deep.
    static constexpr size_t MaxDepth = 64;
};

// Whether the XML or binary list in data stays within MaxDepth, and whether the objects it would
// expand to (each reference of a binary list counted every time it is reached) stay in
// proportion to its size. Never reads outside data; the work is bounded by data's size.
bool propertyListWithinLimits(const std::string& data);

// Whether a list held by libplist (a plist_t) nests no deeper than MaxDepth.
bool propertyListDepthWithinLimit(void* node);

} // namespace mac
