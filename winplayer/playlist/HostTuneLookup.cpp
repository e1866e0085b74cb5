/*
 * Links the playlist to the plug-in host. Each function finds the row of the plug-in that takes a
 * path with FindPluginForFile and then calls that row's GetTuneInfo entry. HostTuneLookup turns
 * the result into a yes-or-no look-up for the playlist, and TuneRefusal turns it into a sentence
 * for the user. Both also reject a TFMX song whose sample file tfmx::FindSampleFile cannot find,
 * through MissingSampleFile.
 */
#include "winplayer/playlist/HostTuneLookup.h"

#include "plugins/common/PluginResultText.h"
#include "plugins/tfmx/TfmxNames.h"

#include <cstring>
#include <strings.h>

bool PlaysSongsWithSampleFiles(const PluginInfo& plugin) {
    // True as soon as one extension slot of the plug-in compares equal to "mdat", case ignored.
    for (const auto& slot : plugin.Extensions)
        if (strncasecmp(slot, "mdat", sizeof slot) == 0) return true;
    return false;
}

std::string MissingSampleFile(const PluginInfo& plugin, const std::string& path) {
    if (!PlaysSongsWithSampleFiles(plugin) || tfmx::FindSampleFile(path)) return "";
    const std::string why = "it is the song file of a TFMX song, and its sample file ";
    const std::vector<std::string> names = tfmx::SampleFileNames(path);
    // With one candidate name it is quoted directly; several are joined, so three names read "a",
    // "b" or "c".
    if (names.size() == 1) return why + "\"" + names[0] + "\" is not beside it";
    std::string tried;
    for (size_t i = 0; i < names.size(); ++i)
        tried += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("\"" + names[i] + "\"");
    // When SampleFileNames gives no names, the sentence ends without the parenthesis.
    return why + "is not beside it" + (tried.empty() ? "" : " (" + tried + ")");
}

TuneLookup HostTuneLookup(PlayerEngine& engine) {
    // The lambda keeps a reference to engine, so the engine must outlive the returned look-up.
    return [&engine](const std::string& path, PluginInfo& plugin, TuneInfo& tune) {
        PluginHost& host = engine.Plugins();
        const int row =
            host.FindPluginForFile(path, engine.CurrentFile, engine.Settings.SupportSwapFilenames);
        // A plug-in without a GetTuneInfo entry counts the same as no plug-in.
        if (row < 0 || !host.Entries(row).GetTuneInfo) return false;
        plugin = host.Info(row);
        // A song without its samples would only fail as it starts.
        return host.Entries(row).GetTuneInfo(&tune, path.c_str()) == PluginSuccess &&
               MissingSampleFile(plugin, path).empty();
    };
}

std::string TuneRefusal(PlayerEngine& engine, const std::string& path) {
    PluginHost& host = engine.Plugins();
    const int row = host.FindPluginForFile(path, engine.CurrentFile, engine.Settings.SupportSwapFilenames);
    if (row < 0 || !host.Entries(row).GetTuneInfo) return "no plug-in takes this file type";
    const PluginInfo& plugin = host.Info(row);
    // Zeroed first, so SubtuneCount reads 0 when a successful call fills in nothing.
    TuneInfo tune{};
    const int32_t result = host.Entries(row).GetTuneInfo(&tune, path.c_str());
    // strnlen keeps the name within its field even when no terminating null lies inside it.
    const std::string refuses =
        std::string(plugin.PluginName, strnlen(plugin.PluginName, sizeof plugin.PluginName)) +
        " refuses it (";
    switch (result) {
    case PluginSuccess:
        // Success without subtunes is still a refusal. With subtunes, only a missing TFMX sample
        // file refuses, so an empty result means the file gives entries.
        return tune.SubtuneCount > 0 ? MissingSampleFile(plugin, path) : refuses + "it holds no tune)";
    case PluginFileNotFound:
        return "it cannot be read";
    case PluginFileTooLarge:
        return refuses + PluginFileTooLargeText(plugin, TuneCall::GetTuneInfo, path) + ")";
    case PluginTagMissing:
        return refuses + "the format's tag is missing)";
    case PluginInitFailed:
        return refuses + "the tune's init routine failed)";
    // Any other result code is reported by its number.
    default:
        return refuses + "result " + std::to_string(result) + ")";
    }
}
