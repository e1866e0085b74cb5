#include "winplayer/playlist/HostTuneLookup.h"

#include "plugins/common/PluginResultText.h"

#include <cstring>

TuneLookup HostTuneLookup(PlayerEngine& engine) {
    return [&engine](const std::string& path, PluginInfo& plugin, TuneInfo& tune) {
        PluginHost& host = engine.Plugins();
        const int row =
            host.FindPluginForFile(path, engine.CurrentFile, engine.Settings.SupportSwapFilenames);
        if (row < 0 || !host.Entries(row).GetTuneInfo) return false;
        plugin = host.Info(row);
        return host.Entries(row).GetTuneInfo(&tune, path.c_str()) == PluginSuccess;
    };
}

std::string TuneRefusal(PlayerEngine& engine, const std::string& path) {
    PluginHost& host = engine.Plugins();
    const int row = host.FindPluginForFile(path, engine.CurrentFile, engine.Settings.SupportSwapFilenames);
    if (row < 0 || !host.Entries(row).GetTuneInfo) return "no plug-in takes this file type";
    const PluginInfo& plugin = host.Info(row);
    TuneInfo tune{};
    const int32_t result = host.Entries(row).GetTuneInfo(&tune, path.c_str());
    const std::string refuses =
        std::string(plugin.PluginName, strnlen(plugin.PluginName, sizeof plugin.PluginName)) +
        " refuses it (";
    switch (result) {
    case PluginSuccess:
        return tune.SubtuneCount > 0 ? "" : refuses + "it holds no tune)";
    case PluginFileNotFound:
        return "it cannot be read";
    case PluginFileTooLarge:
        return refuses + PluginFileTooLargeText(plugin, TuneCall::GetTuneInfo, path) + ")";
    case PluginTagMissing:
        return refuses + "the format's tag is missing)";
    case PluginInitFailed:
        return refuses + "the tune's init routine failed)";
    default:
        return refuses + "result " + std::to_string(result) + ")";
    }
}
