// A plug-in library loaded as the player loads it: its window, the host record filled in as at
// start-up, and the plug-in's entry points. Used by the tests and the benchmarks alike.
#pragma once

#include "plugins/common/PluginInterface.h"

#include <cstdint>
#include <string>

// The host record as the player fills it in before it loads a plug-in.
inline void FillHostRecord(PluginHostInfo& host, HWND window, uint16_t shellVersion = HostShellVersion) {
    host.ShellVersion = shellVersion;
    host.MainWindow = window;
    host.TuneLength = 0xFFFFFF;
    host.ReplayRate = 50;
    host.PlayCallsPerTick = 1;
    host.MasterVolume = 1.0f;
    host.FadeInStep = 1.0f;
    host.FadeOutStep = 1.0f;
}

class PluginSession {
  public:
    explicit PluginSession(uint16_t shellVersion = HostShellVersion) {
        Window = CreateWindowHandle();
        FillHostRecord(Host, Window, shellVersion);
    }
    ~PluginSession() {
        Unload();
        DestroyWindowHandle(Window);
    }
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    // Loads the library and resolves its entry points; false when it does not load.
    bool Load(const std::string& path) {
        Module = LoadLibrary(path);
        Entries = ResolvePluginEntryPoints(Module);
        Info = {};
        Info.ModuleHandle = Module;
        return Module != nullptr;
    }
    void Init() { Entries.Init(&Host, &Info); }
    void Unload() {
        if (Module != nullptr) FreeLibrary(Module);
        Module = nullptr;
    }
    // Prepares a tune and starts playing it, as the player does.
    int32_t Start(const std::string& path, int32_t subtune) {
        Host.Playing = 0;
        const int32_t result = Entries.InitTune(&Tune, path.c_str(), subtune);
        Host.Playing = 1;
        return result;
    }

    HMODULE Module = nullptr;
    PluginEntryPoints Entries;
    HWND Window = nullptr;
    PluginHostInfo Host{};
    PluginInfo Info{};
    TuneInfo Tune{};
};
