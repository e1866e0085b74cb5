/*
 * Hands every question to the shared module helpers, passing ImporterRules where spelling or the
 * TFMX pair test matter; nothing is kept between calls.
 */
#include "SpotlightModInfoReader.h"

#include "ModuleFile.h"
#include "ModuleInfo.h"

namespace tarnolux::spotlight {

std::optional<ModuleTypeId> TRNModInfoReader::identifyModType(const ModuleHeader& header) {
    return identifyModuleHeader(header);
}

std::optional<ModuleTypeId> TRNModInfoReader::identifyModTypeAtPath(const std::string& path) const {
    File file(path);
    // An unopenable file gives a present, default ModuleTypeId rather than nothing.
    if (!file) return ModuleTypeId();
    return identifyModType(readHeader(file));
}

std::optional<std::string> TRNModInfoReader::identifyTFMXModuleAtPath(const std::string& path) {
    return tfmxPairTag(path, ImporterRules);
}

std::string TRNModInfoReader::loadModTrackNameFromFile(const std::string& path) const {
    return moduleTrackName(path);
}

std::string TRNModInfoReader::loadModTypFromFile(const std::string& path) const {
    return moduleTypeName(path, ImporterRules);
}

} // namespace tarnolux::spotlight
