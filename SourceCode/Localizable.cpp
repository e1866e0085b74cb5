#include "Localizable.h"

#include <map>

namespace tarnolux {

std::string localizedString(const std::string& key) {
    static const std::map<std::string, std::string> texts = {
        {"copyImportFile", "Copying into the music folder:"},
        {"AddFileToMainList", "Adding to the library:"},
        {"ReloadSongInformationsFrom", "Reading song information from"},
        {"notAvailable", "n/a"},
        {"RunningTime", "running time"},
        {"Minutes", "minutes"},
        {"Hours", "hours"},
        {"Days", "days"},
        {"tracks", "tracks"},
        {"PlaylistTooltip",
         "Double-click a track to play it; drop files, folders or addresses here to add them"},
        {"Today", "Today"},
        {"Tomorrow", "Tomorrow"},
        {"Yesterday", "Yesterday"},
    };
    const auto found = texts.find(key);
    return found != texts.end() ? found->second : key;
}

std::string bundleVersion() {
    return "1.0";
}

std::string versionStatusText() {
    return "- Tarnolux " + bundleVersion() + " -";
}

} // namespace tarnolux
