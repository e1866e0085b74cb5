// The SNDH plug-in's setting: a plug-in session on an emulated machine of its own, and the
// shared tunes it is tested and measured with.
#pragma once

#include "PluginSession.h"
#include "machine/EmuMachine.h"
#include "plugins/common/HostRecordReports.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

class MachinePluginSession : public PluginSession {
  public:
    explicit MachinePluginSession(uint16_t shellVersion = HostShellVersion) : PluginSession(shellVersion) {
        Host.Machine = M.get();
        M->AttachHost(&Reports);
        M->ResetMachine();
    }
    // The library goes before the machine it plays on.
    ~MachinePluginSession() { Unload(); }

    // Starts a tune as the player does, with the error flag cleared and the fade at full.
    int32_t Prepare(const std::string& path, int32_t subtune) {
        Host.EmulationError = 0;
        const int32_t result = Start(path, subtune);
        Host.FadeLevel = 1.0f;
        return result;
    }
    // Frames of sound through the plug-in, left and right.
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(2 * frames);
        Entries.FillSoundBuffer(out.data(), frames * 4);
        return out;
    }

    std::unique_ptr<EmuMachine> M = std::make_unique<EmuMachine>();
    HostRecordReports Reports{Host};
};

// The shared SNDH tunes, plain and packed, in name order.
inline std::vector<std::filesystem::path> SharedSndhTunes(const std::filesystem::path& testData) {
    std::vector<std::filesystem::path> tunes;
    for (const char* folder : {"sndh/plain", "sndh/ice"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(testData / folder, error))
            if (entry.path().extension() == ".sndh") tunes.push_back(entry.path());
    }
    std::sort(tunes.begin(), tunes.end());
    return tunes;
}
