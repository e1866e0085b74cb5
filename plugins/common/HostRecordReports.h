// The machine's reports as the player keeps them: in its host record, with its main window told.
#pragma once

#include "machine/MachineReports.h"
#include "platform/win/SharedField.h"
#include "plugins/common/PluginApi.h"

class HostRecordReports final : public MachineReports {
  public:
    explicit HostRecordReports(PluginHostInfo& host) : Host(host) {}

    HWND OwnerWindow() const override { return Host.MainWindow; }
    bool ErrorPending() const override { return LoadShared(Host.EmulationError) != 0; }
    void StopPlaying() override { StoreShared(Host.Playing, 0); }
    void ReportError() override {
        StoreShared(Host.EmulationError, 1);
        PostMessage(Host.MainWindow, WM_ACTIVATE, WA_ACTIVE, 0);
    }

  private:
    PluginHostInfo& Host;
};
