/*
 * Converts playlist records one at a time to XM files in a single folder, reporting through
 * optional hooks: starting before each record, mayReplace when the target already exists, and
 * failed with a reason. A record whose existing output may not be replaced is skipped without a
 * report; one that would overwrite its own source, or that the module framework refuses, is
 * reported through failed.
 */
#include "XmConversion.h"

#include "KVMilkyPlay.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace tarnolux {

std::string xmOutputPath(const TrackRecord& record, const std::string& folder) {
    return folder + "/" + fs::path(record.tbcol1).replace_extension(".xm").string();
}

std::vector<std::string> convertToXM(const std::vector<TrackRecord>& records, const std::string& folder,
                                     const XmConversion& hooks) {
    std::vector<std::string> written;
    mac::KVMilkyPlay milkyplay; // never the playing object
    for (const TrackRecord& record : records) {
        if (hooks.starting) hooks.starting(record);
        const std::string input = record.fullPath();
        const std::string output = xmOutputPath(record, folder);
        const auto fail = [&](const std::string& reason) {
            if (hooks.failed) hooks.failed(record, reason);
        };
        std::error_code error;
        if (fs::exists(output, error)) {
            // An XM module written into its own folder would be replaced by its copy.
            if (fs::equivalent(input, output, error)) {
                fail("the XM file would replace the module itself");
                continue;
            }
            // Without a mayReplace hook every existing file is kept and its record skipped.
            if (!hooks.mayReplace || !hooks.mayReplace(output)) continue;
        }
        if (milkyplay.writeTrackAsXM(input, output))
            written.push_back(output);
        else
            fail(milkyplay.getLastError());
    }
    return written;
}

} // namespace tarnolux
