#pragma once

// The metadata importer's entry point, called once for every module file the indexer reads.

#ifdef __cplusplus
extern "C" {
#endif

// Writes the file's attributes into `attributes`, a libplist dictionary (plist_t): display name,
// title, description, media types, module type and content type tree, in this order. The
// content type is not looked at. Always answers true.
__attribute__((visibility("default"))) bool
GetMetadataForFile(void* thisInterface, void* attributes, const char* contentTypeUTI, const char* pathToFile);

#ifdef __cplusplus
}
#endif
