#include "winplayer/playlist/HostTuneLookup.h"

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
