// The develop window of the TSD plug-in (dialog 7000): the STE DMA sound registers live and the
// output filter's settings. The voices' mutes come from the host alone.
//
// Every refresh reads the controls, writes the filter settings into the mixer, reads the
// registers and writes every control back. The registers are read without a lock; a value may
// belong to a neighbouring instant, which a display accepts.
#pragma once

#include "plugins/common/DevelopControls.h"

#include <array>
#include <memory>
#include <string>

class DmaMixer;
class EmuMachine;
class QLineEdit;

// What the window shows and sets: the dialog's data.
struct DmaDevelopData : DevelopFilterData {
    std::array<std::string, 4> Texts; // frame start, frame end, control, mode
};

// One refresh of the data: the filter settings it holds go out, the registers come in.
void RefreshDmaDevelop(DmaDevelopData& data, const EmuMachine& machine, DmaMixer& mixer);

class DmaDevelopDialog : public DevelopWindow {
  public:
    static constexpr int TemplateId = 7000;
    static constexpr int RefreshMs = 15;
    static constexpr std::array<int, 4> FieldIds = {5000, 5001, 5003, 5004};

    DmaDevelopDialog(const EmuMachine& machine, DmaMixer& mixer);

    void Refresh() override;

  private:
    DmaDevelopData ReadControls() const;
    void WriteControls(const DmaDevelopData& data);

    const EmuMachine& Machine;
    DmaMixer& Mixer;
    std::array<QLineEdit*, 4> Fields{};
    std::unique_ptr<DevelopFilterControls> Filter;
};
