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
