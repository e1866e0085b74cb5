// The DMA mixer on a machine of its own, with a tune set up as the plug-in sets it up: the
// stand-in routine at 0x10000, the file at 0x40000, the init run, the Timer A vector taken.
#pragma once

#include "TsdFixture.h"

#include "machine/EmuMachine.h"
#include "plugins/common/HostRecordReports.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/tsd/DmaMixer.h"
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

    // Places routine and file, runs the init with D0 = subtune; false when it did not return.
    bool Start(const std::string& file, int32_t subtune = 1) {
        EmuMachine& m = *M;
        std::memset(m.MainRam, 0, EmuMachine::RamSize);
        std::memset(m.MfpRegisters, 0, sizeof m.MfpRegisters);
        std::memset(m.DmaRegisters, 0, sizeof m.DmaRegisters);
        m.DmaFrameStart = m.DmaFrameEnd = nullptr;
        m.DmaPosition = 0;
        std::memcpy(m.MainRam + 0x10000, tsd_test_routine_data, tsd_test_routine_size);
        std::memcpy(m.MainRam + tsd_fixture::DataAddress, file.data(), file.size());
        m.PrepareMemory(m.MainRam, EmuMachine::RamSize);
        m.ResetContext(0);
        PrepareReplayCall(m.MainContext, m.RamTop, 0x10000, 0x2700);
        m.MainContext.A[0] = tsd_fixture::DataAddress;
        m.MainContext.D[0] = uint32_t(subtune);
        const bool returned = m.RunMain(10000);
        Mixer.TimerAHandler = m.LoadEmuLong(m.MainRam + 0x134);
        Mixer.SetTickRate(Host.ReplayRate);
        Mixer.Reset();
        return returned;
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
