// Module identification, track names and type names, as the player's reader and the importer
// take them from a file.
#include "FuzzInput.h"

#include "TarnoluxSpotlight/GetMetadataForFile.h"
#include "PropertyList.h"
#include "TRNModInfoReader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzInputFile* const file = new FuzzInputFile;
    static const tarnolux::TRNModInfoReader* const reader = new tarnolux::TRNModInfoReader;
    const std::string& path = file->Hold(data, size);
    reader->identifyModTypeAtPath(path);
    reader->loadModTrackNameFromFile(path);
    reader->loadModTypFromFile(path);
    mac::PropertyList attributes;
    GetMetadataForFile(nullptr, attributes.handle(), "", path.c_str());
    return 0;
}
