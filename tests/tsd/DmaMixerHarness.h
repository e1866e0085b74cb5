// The DMA mixer on a machine of its own, with a tune of the stand-in routine started as the
// plug-in starts it.
#pragma once

#include "TsdFixture.h"

#include "machine/EmuMachine.h"
#include "plugins/common/HostRecordReports.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/tsd/DmaMixer.h"
#include "plugins/tsd/TsdTune.h"
#include "tests/plugins/PluginSession.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern const unsigned char tsd_test_routine_data[];
extern const unsigned tsd_test_routine_size;

class DmaMixerHarness {
  public:
    DmaMixerHarness() {
        Window = CreateWindowHandle();
        FillHostRecord(Host, Window);
        Host.Machine = M.get();
        Host.Playing = 1;
        Host.FadeLevel = 1.0f;
        M->AttachHost(&Reports);
        M->ResetMachine();
        Mixer.Attach(&Host, M.get());
        Mixer.TuneFinished = [this] { ++Finished; };
        Mixer.AddElapsedSeconds = [this](int32_t seconds) { Seconds += seconds; };
        Mixer.FilterEnabled = 0;
    }
    ~DmaMixerHarness() {
        M->AttachHost(nullptr);
        DestroyWindowHandle(Window);
    }

    // Places routine and file as the plug-in does and runs the init with D0 = subtune; false
    // when it did not return.
    bool Start(const std::string& file, int32_t subtune = 1) {
        tsd::ClearMachine(*M);
        std::memcpy(M->MainRam + tsd::DataAddress, file.data(), file.size());
        Mixer.SetTickRate(Host.ReplayRate);
        const std::span<const uint8_t> routine(tsd_test_routine_data, tsd_test_routine_size);
        return tsd::StartTune(*M, uint32_t(file.size()), routine, subtune, Mixer) != PluginInitFailed;
    }

    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(2 * frames);
        Mixer.Render(out.data(), frames * 4);
        return out;
    }
    uint16_t Word(uint32_t address) const { return LoadMailboxWord(M->MainRam, address); }
    uint16_t Calls() const { return Word(tsd_fixture::CallCountWord); }

    std::unique_ptr<EmuMachine> M = std::make_unique<EmuMachine>();
    PluginHostInfo Host{};
    HostRecordReports Reports{Host};
    HWND Window = nullptr;
    DmaMixer Mixer;
    int Finished = 0;
    int32_t Seconds = 0;
};
