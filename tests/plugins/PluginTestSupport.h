// Loading the scripted test plug-ins and writing their scripts.
#pragma once

#include "PluginSession.h"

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
class LoadedPlugin : public PluginSession {
  public:
    explicit LoadedPlugin(const char* path, uint16_t shellVersion = HostShellVersion)
        : PluginSession(shellVersion) {
        Load(path);
    }

    // Prepares a tune of the given length and starts playing it.
    int32_t Start(const std::string& path, int32_t subtune, int32_t tuneLength) {
        Host.TuneLength = tuneLength;
        return PluginSession::Start(path, subtune);
    }
    int TuneFinishedPosts() {
        int count = 0;
        for (const auto& message : TakePostedMessages(Window)) count += message.Message == WM_TUNE_FINISHED;
        return count;
    }
};

// The sample the scripted renderer plays at a frame of a subtune with the given ramp step.
inline int16_t RampSample(uint32_t frame, uint32_t step) {
    return int16_t(uint16_t(frame * step));
}
