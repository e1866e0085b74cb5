// The option views of the sound libraries in the preferences' output pane: one view per back
// end, shown for the back end selected in the pane's list. Each control edits its setting of
// the player and passes it on as the back end needs it.

#include "AppWindows.h"
#include "MainWindow.h"
#include "TRWPrefWindow.h"
#include "TarnoluxApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tarnolux {

namespace {

// One page of the back-end stack with a form layout. Each helper adds a control that starts from a
// settings field and writes it back through a reference captured in a lambda, so the field must
// outlive the page; here every field is a member of the player's settings.
class OptionView {
  public:
    // The page gets the stack as its parent and is added to it, so the stack owns it; the
    // OptionView value itself can end with addBackEndOptions, since no lambda captures it.
    OptionView(QStackedWidget* stack, const char* name) : page(new QWidget(stack)) {
        page->setObjectName(name);
        layout = new QFormLayout(page);
        stack->addWidget(page);
    }

    // A toggle stores the new state in field before calling changed, so the callback already reads
    // the new value; with an empty changed only the field is stored.
    QCheckBox* box(const char* name, const char* title, bool& field, std::function<void()> changed) {
        auto* box = new QCheckBox(title, page);
        box->setObjectName(name);
        box->setChecked(field);
        QObject::connect(box, &QCheckBox::toggled, page, [&field, changed](bool on) {
            field = on;
            if (changed) changed();
        });
        layout->addRow(box);
        return box;
    }

    // Number may be a non-int field type: the slider shows int(field) and writes Number(v) back.
    // The label next to it follows every change.
    template <class Number>
    QSlider* slider(const char* name, const char* title, int minimum, int maximum, Number& field,
                    std::function<void(int)> changed) {
        auto* slider = new QSlider(Qt::Horizontal, page);
        slider->setObjectName(name);
        slider->setRange(minimum, maximum);
        slider->setValue(int(field));
        auto* value = new QLabel(QString::number(int(field)), page);
        QObject::connect(slider, &QSlider::valueChanged, page, [&field, value, changed](int v) {
            field = Number(v);
            value->setText(QString::number(v));
            if (changed) changed(v);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(slider, 1);
        row->addWidget(value);
        layout->addRow(title, row);
        return slider;
    }

    QComboBox* popup(const char* name, const char* title, const QStringList& items, int& field,
                     std::function<void()> changed) {
        auto* popup = new QComboBox(page);
        popup->setObjectName(name);
        popup->addItems(items);
        // Clamping keeps a stored index inside the list: with five items a stored 7 selects index
        // 4 and a stored -1 selects 0.
        popup->setCurrentIndex(std::clamp(field, 0, int(items.size()) - 1));
        // activated fires only on a user's choice, not on the setCurrentIndex above, so building
        // the view calls no callback.
        QObject::connect(popup, &QComboBox::activated, page, [&field, changed](int index) {
            field = index;
            if (changed) changed();
        });
        layout->addRow(title, popup);
        return popup;
    }

    QWidget* page;
    QFormLayout* layout;
};

} // namespace

// Builds the four pages in the order MilkyPlay, BASSMOD, Mikmod, TFMX and puts the stack into the
// preferences window; the first page added is the one shown until the list selects another.
void addBackEndOptions(TarnoluxApp& app) {
    modplayer& player = app.player;
    MusicSettings& s = player.settings;
    auto* stack = new QStackedWidget;
    stack->setObjectName("musicLibView");

    OptionView milkyplay(stack, "MilkyPlayOptions");
    // These boxes pass false; the play-type popup passes true and then reads the three effect
    // fields back.
    const auto milkyOptions = [&player] { player.setMilkyplayPlayOptions(false); };
    milkyplay.box("milkyplayCheckhighquality", "High quality", s.milkyplayUseHighQuality, milkyOptions);
    milkyplay.box("milkyplayCheck44khz", "44.1 kHz output", s.milkyplayUse44khzOutput, milkyOptions);
    milkyplay.box("milkyplayCheckLooping", "Loop the song", s.milkyplayCheckLooping, milkyOptions);
    // Only the field is stored; nothing is passed on to the player at once.
    milkyplay.box("milkyplayScanSubSongs", "Scan for sub-songs", s.milkyplayScanSubSongs, {});
    QCheckBox* octaves =
        milkyplay.box("milkyplay3Octaveslimit", "Three-octave limit", s.milkyplay3Octaveslimit, milkyOptions);
    QCheckBox* effect8xx =
        milkyplay.box("milkyplay8xxEffect", "8xx panning", s.milkyplay8xxEffect, milkyOptions);
    QCheckBox* effectE8x =
        milkyplay.box("milkyplayE8xEffect", "E8x panning", s.milkyplayE8xEffect, milkyOptions);
    // The play type sets the three effect boxes as that tracker played.
    milkyplay.popup("milkyplayPlaytype", "Play type:",
                    {"Automatic", "ProTracker", "NoiseTracker", "FastTracker 2", "ScreamTracker 3"},
                    s.milkyplayPlaytype, [&player, octaves, effect8xx, effectE8x] {
                        player.setMilkyplayPlayOptions(true);
                        const MusicSettings& now = player.settings;
                        // The boxes are set to the values setMilkyplayPlayOptions(true) left in
                        // the settings.
                        for (auto [box, on] : {std::pair{octaves, now.milkyplay3Octaveslimit},
                                               std::pair{effect8xx, now.milkyplay8xxEffect},
                                               std::pair{effectE8x, now.milkyplayE8xEffect}}) {
                            // Blocking toggled keeps each setChecked from writing the field again
                            // and from calling setMilkyplayPlayOptions(false) once per box.
                            QSignalBlocker quiet(box);
                            box->setChecked(on);
                        }
                    });
    // The slider value (0 to 2) is already in the field, so the callback ignores it and only
    // passes the options on.
    milkyplay.slider("milkyplaySampleShift", "Sample shift:", 0, 2, s.milkyplaySampleShift,
                     [milkyOptions](int) { milkyOptions(); });

    OptionView bassmod(stack, "BASSMODOptions");
    // An option of the sound output itself sets the back ends up anew; what plays goes on from
    // where it was, so that the change is heard at once.
    const auto reinit = [&app] {
        app.transport.initplayer();
        app.window->showTransport();
    };
    // Options that need no new sound output only have their settings passed on to BASSMOD.
    const auto flags = [&player] { player.updateBassmodSettings(); };
    bassmod.box("bassmodCheck16bit", "16-bit output", s.bassmodUse16BitOutput, reinit);
    bassmod.box("bassmodCheckStereo", "Stereo", s.bassmodSetCheckStereo, reinit);
    bassmod.box("bassmodCheckhighquality", "High quality", s.bassmodUseHighQuality, flags);
    bassmod.box("bassmodCheckLooping", "Loop the song", s.bassmodSetCheckLooping, flags);
    bassmod.box("bassmodInterpolation", "Interpolation", s.bassmodInterpolation, flags);
    bassmod.box("bassmodSurround", "Surround", s.bassmodSurround, flags);
    bassmod.popup("bassmodPlaytype", "Play type:", {"Normal", "FastTracker 2", "ProTracker 1"},
                  s.bassmodPlaytype, flags);
    // The pan slider calls with 1, the amplification slider below with 2; both ranges are 0 to
    // 100.
    bassmod.slider("bassmodPanSep", "Pan separation:", 0, 100, s.bassmodPanSep,
                   [&player](int) { player.setBassmodAmlifyAndPanSep(1); });
    bassmod.slider("bassmodAmplify", "Amplification:", 0, 100, s.bassmodAmplify,
                   [&player](int) { player.setBassmodAmlifyAndPanSep(2); });

    OptionView mikmod(stack, "MikmodOptions");
    // libmikmod takes its mixer settings when it is set up, at every load.
    mikmod.box("mikmodCheck16bit", "16-bit output", s.mikmodUse16BitOutput, reinit);
    mikmod.box("mikmodCheckhighquality", "High quality", s.mikmodUseHighQuality, reinit);
    mikmod.box("mikmodCheck44khz", "44.1 kHz output", s.mikmodUse44khzOutput, reinit);
    mikmod.box("mikmodCheckStereo", "Stereo", s.mikmodSetCheckStereo, reinit);
    mikmod.box("mikmodCheckFloat", "Floating-point mixing", s.mikmodSetCheckFloat, reinit);
    mikmod.box("mikmodSurround", "Surround", s.mikmodSurround, reinit);
    // These four boxes only store their fields.
    mikmod.box("mikmodCheckFadeout", "Fade out at the end", s.mikmodSetFadeOut, {});
    mikmod.box("mikmodCheckextspeed", "Extended speed effect", s.mikmodSetCheckExtendedSpeed, {});
    mikmod.box("mikmodCheckpaneffect", "Panning effects", s.mikmodSetCheckPanningEffect, {});
    mikmod.box("mikmodCheckLooping", "Loop the song", s.mikmodSetCheckLooping, {});
    // Reverb runs from 0 to 15 and is passed at once; tempo below runs from 32 to 255 and goes
    // through setSpeed(1, value).
    mikmod.slider("mikmodReverbcontrol", "Reverb:", 0, 15, s.mikmodReverbSetting,
                  [&player](int value) { player.setreverb(value); });
    mikmod.slider("mikmodSpeedControl", "Tempo:", 32, 255, s.mikmodSpeedControl,
                  [&player](int value) { player.setSpeed(1, value); });

    OptionView tfmx(stack, "TFMXOptions");
    tfmx.box("tfmxCheckStereo", "Stereo", s.tfmxSetCheckStereo, reinit);
    tfmx.box("tfmxCheck16bit", "16-bit output", s.tfmxUse16BitOutput, reinit);
    tfmx.box("tfmxCheckLooping", "Loop the song", s.tfmxSetCheckLooping, reinit);

    // The preferences window must already be built; pref is used without a check.
    TRWPrefWindow* pref = app.windows->prefWindow;
    pref->addToPane(3, "Options of the selected library:", stack);
    auto* list = pref->findChild<QListWidget*>("tableLibs");
    // Without a list named tableLibs, the stack keeps showing its first page.
    if (!list) return;
    // The page is found by name: a row text of "TFMX" shows the page "TFMXOptions". A text with no
    // matching page leaves the current page shown.
    QObject::connect(list, &QListWidget::currentTextChanged, stack, [stack](const QString& name) {
        if (auto* page = stack->findChild<QWidget*>(name + "Options")) stack->setCurrentWidget(page);
    });
    // Selecting the first row when none is selected emits currentTextChanged, so the page matches
    // the list from the start.
    if (list->count() > 0 && list->currentRow() < 0) list->setCurrentRow(0);
}

} // namespace tarnolux
