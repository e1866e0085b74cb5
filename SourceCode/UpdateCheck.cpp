/*
 * Fetches a small version file into a throwaway temporary folder, reads the string under its
 * "Tarnolux" key and orders it against the running version. checkForUpdate trims the address,
 * refuses one that isFetchableAddress rejects, creates a ScratchFolder, fetches with tight limits,
 * parses the result as a property list and calls compareVersions. A failure after the address
 * check returns with outcome left at Unreadable and error set; an empty address gives NoAddress
 * with no error. fillVersionMessage fills a message template with the version found.
 */
#include "UpdateCheck.h"

#include "PropertyList.h"
#include "TRNDownloader.h"
#include "VersionCompare.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tarnolux {

namespace {

// A scratch folder for the fetched file, gone when this goes.
struct ScratchFolder {
    ScratchFolder() {
        std::error_code error;
        std::string pattern =
            (std::filesystem::temp_directory_path(error) / "tarnolux-version-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the pattern becomes the
        // folder's name; path stays empty when the temporary directory is unknown or creation
        // fails, and the caller tests for that.
        if (!error && ::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
    std::string path;
};

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // Example: "  1.2\n" gives first 2 and last 4, so substr(2, 3) yields "1.2".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

UpdateCheckResult checkForUpdate(const std::string& address, const std::string& current,
                                 FetchProgress* progress) {
    UpdateCheckResult result;
    const std::string where = trimmed(address);
    if (where.empty()) {
        result.outcome = UpdateCheckResult::NoAddress;
        return result;
    }
    if (!isFetchableAddress(where)) {
        result.error = "The address of the version file is not an http or https address.";
        return result;
    }
    ScratchFolder scratch;
    if (scratch.path.empty()) {
        result.error = "No temporary folder for the version file.";
        return result;
    }
    // A version file is a few hundred bytes; a slow or huge answer is not one.
    const DownloadLimits limits{10, 10, 30, int64_t(1) << 20};
    const FetchOutcome fetched = fetchIntoCache(where, scratch.path, limits, progress);
    if (!fetched.path) {
        result.error = fetched.error;
        return result;
    }
    const auto list = mac::PropertyList::dictionaryWithContentsOfFile(*fetched.path);
    const auto version = list ? list->stringForKey("Tarnolux") : std::nullopt;
    if (!version || trimmed(*version).empty()) {
        result.error = "The version file holds no version.";
        return result;
    }
    result.remoteVersion = trimmed(*version);
    // Only a strictly greater remote version counts as Newer; an equal or older one, such as
    // "0.4.2" against a running "0.4.10", is UpToDate.
    result.outcome = compareVersions(result.remoteVersion, current) > 0 ? UpdateCheckResult::Newer
                                                                        : UpdateCheckResult::UpToDate;
    return result;
}

std::string fillVersionMessage(const std::string& text, const std::string& version) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // compare(i, 2, ...) clamps at the end of text, so a lone '%' as the last character does
        // not match and is copied; ++i skips the 's' of a match.
        if (text.compare(i, 2, "%s") == 0) {
            out += version;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace tarnolux
