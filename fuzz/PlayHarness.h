// What the targets that play a tune share: the machine, with a bound on the emulated time one
// input may take, and the host record as the player fills it in, with its reports.
#pragma once

#include "machine/EmuMachine.h"
#include "platform/win/MessageBox.h"
#include "plugins/common/HostRecordReports.h"
#include "plugins/common/PluginApi.h"
#include "plugins/common/PluginInterface.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// The machine with a time account: every run of the main machine gets its own budget or what is
// left of the account, whichever is less, so that a tune whose routines loop, or keep returning
// just in time, costs a bounded time per input. A run cut short fails as any overrun does, and
// the machine then runs nothing more until the error is cleared.
class BoundedMachine final : public EmuMachine {
  public:
    // Opens the account for one input.
    void Allow(uint32_t milliseconds) { Left = uint64_t(milliseconds) * CyclesPerMillisecond; }
    bool Spent() const { return Left < CyclesPerMillisecond; }

    bool RunMain(uint32_t milliseconds) override {
        const uint32_t allowed = uint32_t(std::min<uint64_t>(milliseconds, Left / CyclesPerMillisecond));
        const uint32_t before = CycleCounter;
        const bool returned = EmuMachine::RunMain(allowed);
        Left -= std::min<uint64_t>(Left, uint32_t(CycleCounter - before));
        return returned;
    }

  private:
    uint64_t Left = 0; // cycles
};

class PlayHarness {
  public:
    PlayHarness() : Reports(Host) {
        Host.ShellVersion = HostShellVersion;
        Host.Machine = Machine.get();
        Host.PlayCallsPerTick = 1;
        Host.ReplayRate = 50;
        Host.MasterVolume = 1.0f;
        Host.FadeInStep = 1.0f;
        Host.FadeOutStep = 1.0f / 2205; // a twentieth of a second, so the fade is heard
        // A routine's illegal trap shows a message box: nobody is there to answer it.
        Boxes = SetMessageBoxHandler([](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
        Machine->AttachHost(&Reports);
        Machine->ResetMachine();
    }
    ~PlayHarness() {
        Machine->AttachHost(nullptr);
        SetMessageBoxHandler(Boxes);
    }
    PlayHarness(const PlayHarness&) = delete;
    PlayHarness& operator=(const PlayHarness&) = delete;

    // A tune is about to be loaded: the player has stopped, cleared the last tune's error and
    // gives this one milliseconds of emulated time in all, and an end after endTicks.
    void Begin(uint32_t milliseconds, int32_t endTicks) {
        Machine->Allow(milliseconds);
        Host.Playing = 0;
        Host.EmulationError = 0;
        Host.TuneReady = 0;
        Host.TuneLength = endTicks;
        Host.FadeLevel = 0.0f;
        Host.ElapsedTime = 0;
    }
    // The tune is ready: the player starts it.
    void Play() { Host.Playing = 1; }
    // Nothing more worth rendering: a run failed (the machine then runs nothing more) or the
    // account is spent.
    bool Ended() const { return Host.EmulationError != 0 || Machine->Spent(); }

    const std::unique_ptr<BoundedMachine> Machine = std::make_unique<BoundedMachine>();
    PluginHostInfo Host{};
    HostRecordReports Reports;

  private:
    MessageBoxHandler Boxes;
};
