// What every Paula plug-in does the same way: its mixer renders, meets the host at PluginInit,
// starts a prepared tune and backs the shared develop window. A format adds its loading.
#pragma once

#include "plugins/common/PaulaMixer.h"
#include "plugins/common/PluginDialogs.h"
#include "plugins/common/PluginFormat.h"
#include "platform/win/SharedField.h"

class EmuMachine;

// The develop window of the Amiga plug-ins (PaulaDevelopDialog.h), made by the dialog library.
TIV_DIALOG_EXPORT QWidget* TivCreatePaulaDevelopWindow(const EmuMachine& machine, PluginHostInfo& host,
                                                       PaulaMixer& mixer);

class PaulaFormatPlugin : public FormatPlugin {
  public:
    explicit PaulaFormatPlugin(const PaulaMixerMember& member) : Mixer(member) {}

    void Render(int16_t* buffer, uint32_t bytes) override { Mixer.Render(buffer, bytes); }

    QWidget* CreateDevelopWindow() override {
        EmuMachine* machine = Machine();
        if (machine == nullptr || HostInfo() == nullptr) return nullptr;
        const auto create = TIV_DIALOG_ENTRY(TivCreatePaulaDevelopWindow);
        return create != nullptr ? create(*machine, *HostInfo(), Mixer) : nullptr;
    }

    // At the end of PluginInit: the mixer meets the host.
    void LoadSettings() override {
        Mixer.Attach(HostInfo(), Machine());
        Mixer.TuneFinished = [] { PostTuneFinished(); };
        Mixer.AddElapsedSeconds = [](int32_t seconds) { AddElapsedSeconds(seconds); };
    }

  protected:
    // The tune's init has run: the mixer starts it at the host's replay rate.
    void StartPreparedTune(PluginHostInfo* host, EmuMachine* machine) {
        Mixer.Attach(host, machine);
        Mixer.SetTickRate(LoadShared(host->ReplayRate));
        StoreShared(host->ElapsedTime, 0);
        Mixer.Reset();
        StoreShared(host->TuneReady, 1);
    }

    PaulaMixer Mixer;
};
