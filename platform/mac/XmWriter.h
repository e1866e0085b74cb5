#pragma once

// Writes a module loaded by libxmp as a FastTracker 2 XM file (version 1.04). Effects XM has no
// counterpart for are dropped; channel panning, which XM lacks, is not carried over.

#include <string>

struct xmp_module;

namespace mac {

// The file is written beside the target and renamed into place: on failure nothing is left at
// `path` that was not there before, and `error` says why.
bool writeXmFile(const xmp_module& module, bool linearFrequencies, const std::string& path,
                 std::string& error);

// Whether the module file asks for linear frequency slides (XM and IT headers); Amiga periods
// otherwise.
bool usesLinearFrequencies(const std::string& modulePath);

} // namespace mac
