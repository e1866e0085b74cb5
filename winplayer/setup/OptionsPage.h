// The " Options " page: warnings, tooltips, file-name handling, the default play time and the
// fade-out time of the playlist mode.
#pragma once

#include "winplayer/engine/PlayerSettings.h"

#include "winplayer/setup/SetupControls.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QSlider;
class QTimeEdit;

class OptionsPage : public SetupPage {
  public:
    OptionsPage(const PlayerSettings& settings, QWidget* parent);

    // Copies the check boxes and the fade-out time into the settings; a play time of 0 is
    // replaced by the settings' one.
    void Apply(PlayerSettings& settings);
    // The default play time shown (seconds).
    int32_t Playtime() const { return PlaytimeValue; }
    int32_t FadeOutMs() const;

  private:
    void FadeScrolled(int value);

    QCheckBox* WarnIllegal;
    QCheckBox* ToolTips;
    QCheckBox* SwapNames;
    QCheckBox* Resolve;
    QTimeEdit* PlaytimeEdit;
    QSlider* Fade;
    QLabel* FadeLabel;
    int32_t PlaytimeValue;
};
