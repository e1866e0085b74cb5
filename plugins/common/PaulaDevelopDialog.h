// The develop window of the Amiga plug-ins (dialog 8000): the four Paula channels and the DMA
// registers live, a mute box per channel and the output filter's settings.
//
// Every refresh reads the controls, writes the mutes into the host record and the filter
// settings into the mixer, reads the machine and writes every control back. Machine fields are
// read without a lock; a value may belong to a neighbouring instant, which a display accepts.
#pragma once

#include <QDialog>

#include <array>
#include <map>
#include <string>

class EmuMachine;
class PaulaMixer;
class QCheckBox;
class QLineEdit;
class QSlider;
class QTimer;
struct PluginHostInfo;

// What the window shows and sets: the dialog's data.
struct PaulaDevelopData {
    std::array<std::string, 18> Texts; // channel j row r at 4j + r, then DMACON and ADKCON
    std::array<bool, 4> Mute{};
    bool FilterOn = false;
    int Cutoff = 0; // slider positions, 0-100
    int Resonance = 0;
    std::string CutoffText;
    std::string ResonanceText;
    bool SevenVoice = false;
};

// One refresh of the data: the mute and filter settings it holds go out, the state comes in.
void RefreshPaulaDevelop(PaulaDevelopData& data, const EmuMachine& machine, PluginHostInfo& host,
                         PaulaMixer& mixer);

class PaulaDevelopDialog : public QDialog {
  public:
    static constexpr int TemplateId = 8000;
    static constexpr int RefreshMs = 50;
    static constexpr int FirstChannelField = 8000;
    static constexpr int DmaconField = 8016;
    static constexpr int AdkconField = 8017;
    static constexpr int FirstMuteBox = 8018;
    static constexpr int SevenVoiceBox = 9000;
    static constexpr int FilterBox = 7001;
    static constexpr int CutoffSlider = 7002;
    static constexpr int CutoffField = 7003;
    static constexpr int ResonanceSlider = 7004;
    static constexpr int ResonanceField = 7005;

    // The caption and the "7 Voice" box follow the mixer's family member.
    PaulaDevelopDialog(const EmuMachine& machine, PluginHostInfo& host, PaulaMixer& mixer);

    // One timer tick: controls to data, refresh, data to controls.
    void Refresh();

  protected:
    // Showing places the window at the top-left corner of the work area and starts the timer.
    void showEvent(QShowEvent* event) override;
    // Closing hides the window and stops the timer; it stays until the plug-in is unloaded.
    void closeEvent(QCloseEvent* event) override;

  private:
    PaulaDevelopData ReadControls() const;
    void WriteControls(const PaulaDevelopData& data);

    const EmuMachine& Machine;
    PluginHostInfo& Host;
    PaulaMixer& Mixer;
    std::array<QLineEdit*, 18> Fields{};
    std::array<QCheckBox*, 4> MuteBoxes{};
    QCheckBox* FilterOnBox = nullptr;
    QSlider* Cutoff = nullptr;
    QSlider* Resonance = nullptr;
    QLineEdit* CutoffValue = nullptr;
    QLineEdit* ResonanceValue = nullptr;
    QCheckBox* SevenVoice = nullptr; // TFMX and Hippel only
    QTimer* Timer = nullptr;
};
