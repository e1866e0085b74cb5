// Loading the scripted test plug-ins and writing their scripts.
#pragma once

#include "plugins/common/PluginInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A folder of its own for one test, removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tiv-plugin-test-XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(Path); }
    std::string File(const std::string& name) const { return (Path / name).string(); }
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(File(name), std::ios::binary) << content;
        return File(name);
    }

  private:
    std::filesystem::path Path;
};

// One loaded plug-in with the host record the player would give it.
class LoadedPlugin {
  public:
    explicit LoadedPlugin(const char* path, uint16_t shellVersion = HostShellVersion) {
        Module = LoadLibrary(path);
        Entries = ResolvePluginEntryPoints(Module);
        Window = CreateWindowHandle();
        Host.ShellVersion = shellVersion;
        Host.MainWindow = Window;
        Host.TuneLength = 0xFFFFFF;
        Host.ReplayRate = 50;
        Host.PlayCallsPerTick = 1;
        Host.MasterVolume = 1.0f;
        Host.FadeInStep = 1.0f;
        Host.FadeOutStep = 1.0f;
        Info.ModuleHandle = Module;
    }
    ~LoadedPlugin() {
        Unload();
        DestroyWindowHandle(Window);
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    void Init() { Entries.Init(&Host, &Info); }
    void Unload() {
        if (Module != nullptr) FreeLibrary(Module);
        Module = nullptr;
    }
    // Prepares a tune and starts playing it, as the player does.
    int32_t Start(const std::string& path, int32_t subtune, int32_t tuneLength) {
        Host.Playing = 0;
        Host.TuneLength = tuneLength;
        const int32_t result = Entries.InitTune(&Tune, path.c_str(), subtune);
        Host.Playing = 1;
        return result;
    }
    int TuneFinishedPosts() {
        int count = 0;
        for (const auto& message : TakePostedMessages(Window)) count += message.Message == WM_TUNE_FINISHED;
        return count;
    }

    HMODULE Module = nullptr;
    PluginEntryPoints Entries;
    HWND Window = nullptr;
    PluginHostInfo Host{};
    PluginInfo Info{};
    TuneInfo Tune{};
};

// The sample the scripted renderer plays at a frame of a subtune with the given ramp step.
inline int16_t RampSample(uint32_t frame, uint32_t step) {
    return int16_t(uint16_t(frame * step));
}
