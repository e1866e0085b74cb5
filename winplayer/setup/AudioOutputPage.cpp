/*
 * Builds the audio output setup page. Two check groups act as a choice between the streaming
 * output and the ring-buffer output, with sliders for their buffers, and a further slider sets the
 * channel separation. The constructor fills the sliders from the settings and the host, then
 * connects them. Scrolled keeps the buffer sliders on whole steps and updates each slider's label.
 * Choice reads the controls back into an AudioChoice, turning the replay buffer from milliseconds
 * into bytes.
 */
#include "winplayer/setup/AudioOutputPage.h"

#include "winplayer/engine/PlayerState.h"
#include "winplayer/setup/SetupControls.h"
#include "winplayer/skin/CheckGroupBox.h"

#include "platform/win/SharedField.h"

#include <QGroupBox>
#include <QLabel>
#include <QSlider>

namespace {

// The steps the two millisecond sliders snap to; their ranges (40-2000 and 200-2000) start and end
// on multiples of them, so rounding down never leaves the range.
constexpr int ReplayStepMs = 40, BufferTimeStepMs = 100;

QLabel* RightLabel(const char* text, QWidget* page) {
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

AudioOutputPage::AudioOutputPage(const PlayerSettings& settings, PluginHostInfo& host, QWidget* parent)
    : SetupPage(parent), Host(host) {
    const DialogUnits du(*this);
    DirectSound = Placed(new CheckGroupBox("Use Direct Sound output ", this), du, 1081, 6, 5, 186, 35);
    Placed(RightLabel("Buffer length:", this), du, 0, 39, 19, 42, 10);
    ReplayBuffer = Placed(TickSlider(this, 40, 2000, 100, ReplayStepMs), du, 1078, 87, 16, 97, 12);
    ReplayBufferLabel = Placed(CentredLabel("--- ms", this), du, 1080, 96, 29, 80, 8);

    WaveOut = Placed(new CheckGroupBox("Use Waveout output ", this), du, 1086, 6, 47, 186, 58);
    Placed(RightLabel("Buffer length:", this), du, 0, 38, 61, 43, 8);
    BufferTime = Placed(TickSlider(this, 200, 2000, 100, BufferTimeStepMs), du, 1079, 87, 57, 97, 12);
    BufferTimeLabel = Placed(CentredLabel("--- ms", this), du, 1084, 96, 70, 80, 8);
    Placed(RightLabel("Number of buffers:", this), du, 0, 23, 83, 58, 8);
    BufferCount = Placed(TickSlider(this, 2, 50, 6, 1), du, 1083, 87, 79, 97, 12);
    BufferCountLabel = Placed(CentredLabel("--- buffers", this), du, 1085, 96, 92, 80, 8);
    for (QSlider* slider : {ReplayBuffer, BufferTime, BufferCount}) slider->setFocusPolicy(Qt::ClickFocus);

    Placed(new QGroupBox("Channel separation", this), du, 0, 6, 121, 186, 37);
    Placed(new QLabel("Mono -- >> Stereo", this), du, 0, 19, 138, 58, 8);
    Separation = Placed(TickSlider(this, 0, 100, 5, 5), du, 1020, 87, 133, 97, 12);
    SeparationLabel = Placed(CentredLabel("--- %", this), du, 1087, 96, 146, 80, 8);

    Separation->setValue(SeparationFromStereoMix(LoadShared(Host.StereoMix)));
    // The setting is in bytes and the slider in milliseconds: bytes / BytesPerSecond * 1000. The
    // value set here is not rounded to a step, because the handlers are connected only further
    // down.
    ReplayBuffer->setValue(
        int(double(settings.DXReplayBufferlen) * (1.0 / audio_format::BytesPerSecond) * 1000));
    BufferTime->setValue(settings.WaveOutBufferTime_ms);
    BufferCount->setValue(settings.WaveOutNrOfSoundBuffers);
    // The labels are written by hand because valueChanged is not yet connected, so the setValue
    // calls above reach no handler and the stereo mix is not stored again.
    ReplayBufferLabel->setText(QString::asprintf("%d ms", ReplayBuffer->value()));
    BufferTimeLabel->setText(QString::asprintf("%d ms", BufferTime->value()));
    BufferCountLabel->setText(QString::asprintf("%d buffers", BufferCount->value()));
    SeparationLabel->setText(QString::asprintf("%d %%", Separation->value()));
    Choose(settings.ForceWaveOut);

    connect(DirectSound, &CheckGroupBox::clicked, this, [this] { Choose(false); });
    connect(WaveOut, &CheckGroupBox::clicked, this, [this] { Choose(true); });
    for (QSlider* slider : {ReplayBuffer, BufferTime, BufferCount, Separation})
        connect(slider, &QSlider::valueChanged, this, [this, slider](int value) { Scrolled(slider, value); });
}

// The two groups act as a pair of radio buttons.
void AudioOutputPage::Choose(bool waveOut) {
    DirectSound->SetCheck(waveOut ? 0 : 1);
    WaveOut->SetCheck(waveOut ? 1 : 0);
}

void AudioOutputPage::Scrolled(QSlider* slider, int value) {
    if (slider == ReplayBuffer || slider == BufferTime) {
        const int step = slider == ReplayBuffer ? ReplayStepMs : BufferTimeStepMs;
        // Integer division rounds down; for example, 130 with the 40 ms step gives 120.
        const int rounded = value / step * step;
        // Setting the rounded value emits valueChanged again, and that second call, now on a step,
        // writes the label.
        if (rounded != value) return slider->setValue(rounded);
        (slider == ReplayBuffer ? ReplayBufferLabel : BufferTimeLabel)
            ->setText(QString::asprintf("%d ms", rounded));
    } else if (slider == BufferCount) {
        BufferCountLabel->setText(QString::asprintf("%d buffers", value));
    } else {
        SeparationLabel->setText(QString::asprintf("%d %%", value));
        // Heard at once; Cancel puts the old value back.
        StoreShared(Host.StereoMix, StereoMixFromSeparation(value));
    }
}

AudioChoice AudioOutputPage::Choice() const {
    // Milliseconds back to bytes: ms * BytesPerSecond / 1000, multiplying before dividing so that
    // whole milliseconds keep their precision.
    return {WaveOut->GetCheck() != 0, BufferTime->value(), BufferCount->value(),
            int32_t(ReplayBuffer->value() * int32_t(audio_format::BytesPerSecond) / 1000)};
}
