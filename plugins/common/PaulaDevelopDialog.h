// The develop window of the Amiga plug-ins (dialog 8000): the four Paula channels and the DMA
// registers live, a mute box per channel and the output filter's settings.
//
// Every refresh reads the controls, writes the mutes into the host record and the filter
// settings into the mixer, reads the machine and writes every control back. Machine fields are
// read without a lock; a value may belong to a neighbouring instant, which a display accepts.
#pragma once

#include "plugins/common/DevelopControls.h"

#include <array>
#include <memory>
#include <string>

class EmuMachine;
class PaulaMixer;
class QCheckBox;
class QLineEdit;
struct PluginHostInfo;

// What the window shows and sets: the dialog's data.
struct PaulaDevelopData : DevelopFilterData {
    std::array<std::string, 18> Texts; // channel j row r at 4j + r, then DMACON and ADKCON
    std::array<bool, 4> Mute{};
    bool SevenVoice = false;
};

// One refresh of the data: the mute and filter settings it holds go out, the state comes in.
void RefreshPaulaDevelop(PaulaDevelopData& data, const EmuMachine& machine, PluginHostInfo& host,
                         PaulaMixer& mixer);

class PaulaDevelopDialog : public DevelopWindow {
  public:
    static constexpr int TemplateId = 8000;
    static constexpr int RefreshMs = 50;
    static constexpr int FirstChannelField = 8000;
    static constexpr int DmaconField = 8016;
    static constexpr int AdkconField = 8017;
    static constexpr int FirstMuteBox = 8018;
    static constexpr int SevenVoiceBox = 9000;
    static constexpr int FilterBox = DevelopFilterControls::FilterBox;
    static constexpr int CutoffSlider = DevelopFilterControls::CutoffSlider;
    static constexpr int CutoffField = DevelopFilterControls::CutoffField;
    static constexpr int ResonanceSlider = DevelopFilterControls::ResonanceSlider;
    static constexpr int ResonanceField = DevelopFilterControls::ResonanceField;

    // The caption and the "7 Voice" box follow the mixer's family member.
    PaulaDevelopDialog(const EmuMachine& machine, PluginHostInfo& host, PaulaMixer& mixer);

    void Refresh() override;

  private:
    PaulaDevelopData ReadControls() const;
    void WriteControls(const PaulaDevelopData& data);

    const EmuMachine& Machine;
    PluginHostInfo& Host;
    PaulaMixer& Mixer;
    std::array<QLineEdit*, 18> Fields{};
    std::array<QCheckBox*, 4> MuteBoxes{};
    std::unique_ptr<DevelopFilterControls> Filter;
    QCheckBox* SevenVoice = nullptr; // TFMX and Hippel only
};
