// The SNDH plug-in's configuration dialog (5016, taller than the frame's): the frame's info
// texts plus the renderer's output filter, changed live while the dialog is open.
#pragma once

#include "plugins/common/PluginConfigDialog.h"
#include "plugins/sndh/SndhDialogs.h"

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QSlider;
class QTimer;

namespace sndh {

class SndhConfigDialog : public PluginConfigDialog {
  public:
    static constexpr int RefreshMilliseconds = 15;
    static constexpr int DefaultCutoff = 60; // percent
    static constexpr int DefaultResonance = 72;

    SndhConfigDialog(const PluginInfo& info, HWND mainWindow, LiveFilter filter, QWidget* parent = nullptr);

    // One refresh: the controls' values go to the renderer and the two value texts.
    void ApplyControls();
    // "Reset to default": both switches on, the sliders at their defaults; the next refresh
    // applies them.
    void ResetToDefault();

  protected:
    void done(int result) override;

  private:
    LiveFilter Filter;
    QSlider* CutoffSlider;
    QSlider* ResonanceSlider;
    QLineEdit* CutoffText;
    QLineEdit* ResonanceText;
    QCheckBox* FilterSwitch;
    QCheckBox* InterpolationSwitch;
    QTimer* Refresh;
};

// PluginConfig of the SNDH plug-in: shows the dialog modally without parent; a cancelled
// dialog gives the renderer back the four values it had before. Always 0.
int32_t RunSndhConfigDialog(const PluginInfo& info, HWND mainWindow, LiveFilter filter);

} // namespace sndh
