// The " Audio output " page: the streaming path ("Direct Sound") or the ring-buffer path
// ("Waveout") with their buffers, and the channel separation, which is heard while it moves.
#pragma once

#include "plugins/common/PluginInterface.h"
#include "winplayer/engine/PlayerSettings.h"

#include "winplayer/setup/SetupControls.h"

#include <QWidget>

class CheckGroupBox;
class QLabel;
class QSlider;

struct AudioChoice {
    bool ForceWaveOut;
    int32_t WaveOutBufferTime_ms;
    int32_t WaveOutNrOfSoundBuffers;
    int32_t DXReplayBufferlen; // bytes
};

class AudioOutputPage : public SetupPage {
  public:
    AudioOutputPage(const PlayerSettings& settings, PluginHostInfo& host, QWidget* parent);

    AudioChoice Choice() const;

  private:
    void Choose(bool waveOut);
    void Scrolled(QSlider* slider, int value);

    PluginHostInfo& Host;
    CheckGroupBox* DirectSound;
    CheckGroupBox* WaveOut;
    QSlider* ReplayBuffer;
    QSlider* BufferTime;
    QSlider* BufferCount;
    QSlider* Separation;
    QLabel* ReplayBufferLabel;
    QLabel* BufferTimeLabel;
    QLabel* BufferCountLabel;
    QLabel* SeparationLabel;
};
