/*
 * Builds the options setup page from the settings: three general check boxes, an mm:ss editor for
 * the default play time, a fade-out slider and a disabled subtune check box. PlaytimeValue follows
 * the editor as it changes, and the fade slider snaps to 100 ms steps. Apply writes the boxes and
 * the fade step back into the settings.
 */
#include "winplayer/setup/OptionsPage.h"

#include "winplayer/setup/SetupControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QTimeEdit>

#include <algorithm>

namespace {

// 3599 seconds is 59:59, the most the mm:ss editor can show.
constexpr int MaxFadeMs = 5000, FadeStepMs = 100, MaxPlaytime = 3599;

QCheckBox* Check(const char* text, bool checked, QWidget* page) {
    auto* box = new QCheckBox(text, page);
    box->setChecked(checked);
    return box;
}

} // namespace

OptionsPage::OptionsPage(const PlayerSettings& settings, QWidget* parent) : SetupPage(parent) {
    const DialogUnits du(*this);
    Placed(new QGroupBox("General", this), du, 0, 7, 7, 183, 56);
    WarnIllegal = FittedCheckBox(
        Placed(Check("Warn before playing illegal filetype(s)", settings.WarnIllegalType, this), du, 1016, 15,
               18, 138, 9));
    ToolTips = FittedCheckBox(
        Placed(Check("Enable tooltips", settings.EnableToolTips, this), du, 1017, 15, 30, 95, 12));
    SwapNames = FittedCheckBox(
        Placed(Check("Support swapped filenames (experimental)", settings.SupportSwapFilenames, this), du,
               1018, 15, 45, 156, 10));
    Placed(new QGroupBox("Playlist", this), du, 0, 7, 71, 183, 88);
    Placed(new QLabel("Default playtime:", this), du, 0, 15, 88, 54, 12);
    PlaytimeEdit = Placed(new QTimeEdit(this), du, 1025, 74, 85, 45, 12);
    PlaytimeEdit->setDisplayFormat("mm:ss");
    PlaytimeEdit->setAlignment(Qt::AlignRight);
    PlaytimeEdit->setTimeRange(QTime(0, 0, 0), QTime(0, MaxPlaytime / 60, MaxPlaytime % 60));
    // Out-of-range settings are clamped first; for example, 4000 seconds becomes 3599, shown as
    // 59:59.
    PlaytimeValue = std::clamp(settings.DefaultPlaytime, 0, MaxPlaytime);
    PlaytimeEdit->setTime(QTime(0, PlaytimeValue / 60, PlaytimeValue % 60));
    // The hours are always 0 within the range set above, so minutes and seconds give the whole
    // time.
    connect(PlaytimeEdit, &QTimeEdit::timeChanged, this,
            [this](QTime shown) { PlaytimeValue = shown.minute() * 60 + shown.second(); });
    Placed(new QLabel("Playlist mode fadeout time:", this), du, 0, 16, 109, 51, 16)->setWordWrap(true);
    Fade = Placed(TickSlider(this, 0, MaxFadeMs, 200, FadeStepMs), du, 1026, 70, 107, 103, 11);
    FadeLabel = Placed(CentredLabel("---- ms", this), du, 1027, 78, 120, 85, 8);
    Resolve = FittedCheckBox(
        Placed(Check("Resolve subtunes when added to playlist", settings.ResolveSubtunes, this), du, 1019, 15,
               140, 141, 8));
    // The box is disabled, so Apply writes back the setting it was loaded with.
    Resolve->setEnabled(false);

    const int32_t fadeMs = FadeMsFromStep(settings.TuneEndFadeStep);
    Fade->setValue(fadeMs);
    FadeLabel->setText(QString::asprintf("%d ms", fadeMs));
    connect(Fade, &QSlider::valueChanged, this, &OptionsPage::FadeScrolled);
}

// Snapping re-emits valueChanged with the rounded value; for example, 250 becomes 200, and the
// label reads 200 ms from both calls.
void OptionsPage::FadeScrolled(int value) {
    const int rounded = value / FadeStepMs * FadeStepMs;
    if (rounded != value) Fade->setValue(rounded);
    FadeLabel->setText(QString::asprintf("%d ms", rounded));
}

int32_t OptionsPage::FadeOutMs() const {
    return Fade->value();
}

void OptionsPage::Apply(PlayerSettings& settings) {
    settings.EnableToolTips = ToolTips->isChecked();
    settings.ResolveSubtunes = Resolve->isChecked();
    settings.SupportSwapFilenames = SwapNames->isChecked();
    settings.WarnIllegalType = WarnIllegal->isChecked();
    // A default play time of 0 is never taken.
    if (PlaytimeValue == 0) PlaytimeValue = settings.DefaultPlaytime;
    // The slider's milliseconds are stored as a step, the unit they were loaded from through
    // FadeMsFromStep.
    settings.TuneEndFadeStep = FadeStepFromMs(FadeOutMs());
}
