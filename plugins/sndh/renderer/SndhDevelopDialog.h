// The SNDH plug-in's develop window: a live view of the emulated YM2149 registers, the MFP
// timers with their interrupt routines and frequencies, the STE DMA sound registers, the DMA
// frame-end interrupt sources and the emulated processor's load.
//
// It only reads, every 15 ms and without a lock, machine registers and renderer fields that the
// audio thread changes (with LoadShared: platform/win/SharedField.h). A stale value shows for one
// refresh at most.
#pragma once

#include <QDialog>

#include <array>
#include <map>
#include <string>

class EmuMachine;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;

namespace sndh {

class SndhRenderer;

// Everything the window shows, worked out from the machine and the renderer.
struct DevelopView {
    std::map<int, std::string> Texts; // by control id
    std::array<int, 3> TonePeriods{}; // channel A-C, 0-4095
    std::array<int, 3> Levels{};      // fixed volume of channel A-C, 0-15
    bool TimerACountsFrameEnds = false;
    bool Input7 = false;
    int CpuPercent = 0; // 0-100
};

DevelopView MakeDevelopView(const EmuMachine& machine, const SndhRenderer& renderer);

class SndhDevelopDialog : public QDialog {
  public:
    static constexpr int TemplateId = 5000;
    static constexpr int RefreshMs = 15;

    SndhDevelopDialog(const EmuMachine& machine, const SndhRenderer& renderer, QWidget* parent = nullptr);

    // One refresh: reads the state and writes every control.
    void Refresh();

  protected:
    // Showing places the window at the top-left corner of the screen and starts the refresh.
    void showEvent(QShowEvent* event) override;
    // Closing only hides the window and stops the refresh; it stays until the plug-in is
    // unloaded.
    void closeEvent(QCloseEvent* event) override;

  private:
    QLineEdit* Field(int id, QWidget* parent);

    const EmuMachine& Machine;
    const SndhRenderer& Renderer;
    std::map<int, QLineEdit*> Fields;
    std::array<QProgressBar*, 3> PeriodBars{};
    std::array<QProgressBar*, 3> LevelBars{};
    QProgressBar* CpuBar = nullptr;
    QLabel* CpuText = nullptr;
    QCheckBox* TimerABox = nullptr;
    QCheckBox* Input7Box = nullptr;
    QTimer* Timer = nullptr;
};

} // namespace sndh
