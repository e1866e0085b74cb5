#pragma once

// Writing playlist records as FastTracker 2 XM files through the module framework.

#include "PlayerRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace tarnolux {

// folder + "/" + the record's file name with its extension replaced by "xm".
std::string xmOutputPath(const TrackRecord& record, const std::string& folder);

struct XmConversion {
    // Before each record is written.
    std::function<void(const TrackRecord&)> starting;
    // An output exists: whether it may be replaced.
    std::function<bool(const std::string& output)> mayReplace;
    // Why a record could not be written.
    std::function<void(const TrackRecord&, const std::string& reason)> failed;
};

// Writes each record into folder; the XM files written.
std::vector<std::string> convertToXM(const std::vector<TrackRecord>& records, const std::string& folder,
                                     const XmConversion& hooks);

} // namespace tarnolux
