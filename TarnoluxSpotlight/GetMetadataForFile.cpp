#include "GetMetadataForFile.h"

#include "PropertyList.h"
#include "SpotlightModInfoReader.h"
#include "Text.h"

#include <string>

namespace {

// Content type of the player's module files, the first entry of the content type tree.
constexpr const char* kModuleContentType = "de.tarnolux.module";

std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

} // namespace

bool GetMetadataForFile(void* /*thisInterface*/, void* attributes, const char* /*contentTypeUTI*/,
                        const char* pathToFile) {
    if (attributes == nullptr) return true;
    const std::string path = pathToFile != nullptr ? pathToFile : "";
    // Borrow the caller's dictionary without taking it over.
    mac::PropertyList dictionary(attributes);
    try {
        const tarnolux::spotlight::TRNModInfoReader reader;
        const std::string trackName = reader.loadModTrackNameFromFile(path);
        const std::string type = reader.loadModTypFromFile(path);
        const std::string fileName = mac::stringWithDefaultCStringEncoding(lastPathComponent(path));

        dictionary.setString("kMDItemDisplayName", fileName + " (" + trackName + ")");
        dictionary.setString("kMDItemTitle", trackName);
        dictionary.setString("kMDItemDescription", "Audio Module Track");
        dictionary.setString("kMDItemMediaTypes", "(Sound)");
        dictionary.setString("de_tarnolux_modtype", type);
        dictionary.setStringArray("kMDItemContentTypeTree",
                                  {kModuleContentType, "public.audio", "public.data", "public.item"});
    } catch (...) {
        // Nothing may leave the entry; whatever was set stays.
    }
    dictionary.release();
    return true;
}
