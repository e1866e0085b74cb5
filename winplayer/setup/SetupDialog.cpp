/*
 * Builds the modal setup dialog: a fixed-size window holding a three-page tab control, an OK
 * button and a Cancel button, laid out in dialog units. OK runs accept, which copies the options
 * page into the engine's settings, updates the program-wide tooltip switch, restarts the sound
 * output if needed and applies the file associations, in that order, before closing. Cancel only
 * rejects, so nothing from the pages is applied. Placement and PlaceBeside put the dialog just
 * below the main window's corner, kept inside the work area.
 */
#include "winplayer/setup/SetupDialog.h"

#include "winplayer/setup/AudioOutputPage.h"
#include "winplayer/setup/FileTypesPage.h"
#include "winplayer/setup/OptionsPage.h"
#include "winplayer/setup/SetupControls.h"
#include "winplayer/skin/SkinButton.h"

#include <QPushButton>
#include <QTabBar>

SetupTabs::SetupTabs(PlayerEngine& engine, const AssociationPlaces& places, int startPage, QWidget* parent)
    : QTabWidget(parent), Options(new OptionsPage(engine.Settings, this)),
      AudioOutput(new AudioOutputPage(engine.Settings, engine.Host, this)),
      FileTypes(new FileTypesPage(engine.Plugins(), places, this)) {
    addTab(Options, " Options ");
    addTab(AudioOutput, " Audio output ");
    addTab(FileTypes, " File types ");
    // The tab bar never takes keyboard focus.
    tabBar()->setFocusPolicy(Qt::NoFocus);
    // A start page outside 0 to 2, such as -1 or 3, opens the first page.
    setCurrentIndex(startPage >= 0 && startPage < PageCount ? startPage : 0);
}

SetupDialog::SetupDialog(PlayerEngine& engine, AssociationPlaces places, int startPage, QWidget* parent)
    : QDialog(parent), Engine(engine) {
    setWindowTitle("Tiv Setup");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const DialogUnits du(*this);
    // The fixed size is 217 x 221 dialog units converted to pixels by du, so it follows the
    // dialog's font.
    setFixedSize(du.Rect(0, 0, 217, 221).size());
    auto* ok = Placed(new QPushButton("OK", this), du, 1, 95, 200, 50, 14);
    // Enter presses OK.
    ok->setDefault(true);
    auto* cancel = Placed(new QPushButton("Cancel", this), du, 2, 160, 200, 50, 14);
    Tabs = Placed(new SetupTabs(engine, places, startPage, this), du, 1015, 7, 7, 202, 184);
    connect(ok, &QPushButton::clicked, this, &SetupDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &SetupDialog::reject);
}

QPoint SetupDialog::Placement(const QRect& mainWindow, const QSize& dialog, const QRect& workArea) {
    // Example: main window at (900, 100), dialog 400 x 300, work area 0, 0, 1200 x 800: right is
    // 1200 and 900 + 400 exceeds it, so x becomes 800; y is 120 and 120 + 300 fits, so the result
    // is (800, 120). The point is only ever pulled left or up.
    QPoint place(mainWindow.x(), mainWindow.y() + 20);
    const int right = workArea.x() + workArea.width(), bottom = workArea.y() + workArea.height();
    if (place.x() + dialog.width() > right) place.setX(right - dialog.width());
    if (place.y() + dialog.height() > bottom) place.setY(bottom - dialog.height());
    return place;
}

void SetupDialog::PlaceBeside(const QRect& mainWindow, const QRect& workArea) {
    // The frame geometry includes the title bar and borders, so the whole window is fitted.
    move(Placement(mainWindow, frameGeometry().size(), workArea));
}

int32_t SetupDialog::Playtime() const {
    return Tabs->Options->Playtime();
}

void SetupDialog::accept() {
    // The options go into the settings first, so the next line reads the EnableToolTips value just
    // chosen.
    Tabs->Options->Apply(Engine.Settings);
    SkinButton::SetToolTipsOff(!Engine.Settings.EnableToolTips);
    ApplyAudioOutput();
    Tabs->FileTypes->ApplyFileAssociations();
    // Closes only after every page has been applied.
    QDialog::accept();
}

// Restarts the output only for a change that concerns the path in use; edits of the other
// path's values are dropped.
void SetupDialog::ApplyAudioOutput() {
    const AudioChoice choice = Tabs->AudioOutput->Choice();
    const PlayerSettings& s = Engine.Settings;
    // Example: with wave output in use in both, a buffer time of 200 against 300 restarts; a
    // changed DXReplayBufferlen alone does not.
    const bool restart = choice.ForceWaveOut != s.ForceWaveOut ||
                         (s.ForceWaveOut ? choice.WaveOutBufferTime_ms != s.WaveOutBufferTime_ms ||
                                               choice.WaveOutNrOfSoundBuffers != s.WaveOutNrOfSoundBuffers
                                         : choice.DXReplayBufferlen != s.DXReplayBufferlen);
    // A failed restart sets the flag that OutputLost reports.
    if (restart && !Engine.RestartAudio(choice.ForceWaveOut, choice.WaveOutBufferTime_ms,
                                        choice.WaveOutNrOfSoundBuffers, choice.DXReplayBufferlen))
        Lost = true;
}
