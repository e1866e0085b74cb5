/*
 * Adds a filter group to the plugin's configuration dialog and writes its controls to the player's
 * shared filter fields while the dialog is open. The sliders hold whole percents and the shared
 * fields hold fractions from 0 to 1. ApplyControls copies every control out at construction, on
 * each timer tick and on OK, so the player follows changes live. RunSndhConfigDialog snapshots the
 * shared values first and puts them back unless the dialog is accepted.
 */
#include "plugins/sndh/SndhConfigDialog.h"

#include "platform/win/SharedField.h"
#include "plugins/sndh/SndhSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace sndh {

namespace {

// Positions are whole percents; ApplyControls turns them back into fractions.
QSlider* PercentSlider(QWidget* parent, const char* id, float value) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(id));
    slider->setRange(0, 100);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setSingleStep(1);
    slider->setValue(FractionToPercent(value));
    return slider;
}

// Read-only, and wide enough for "00.0000" plus a margin.
QLineEdit* ValueText(QWidget* parent, const char* id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setReadOnly(true);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00.0000")) + 12);
    return edit;
}

// The field is read once, for the initial state; ApplyControls writes it afterwards.
QCheckBox* Switch(QWidget* parent, const char* id, const char* text, uint16_t* field) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    box->setChecked(LoadShared(*field) != 0);
    return box;
}

} // namespace

SndhConfigDialog::SndhConfigDialog(const PluginInfo& info, HWND mainWindow, LiveFilter filter,
                                   QWidget* parent)
    : PluginConfigDialog(info, mainWindow, parent), Filter(filter) {
    // The label named "5035" is looked up among the base dialog's children and is left alone if it
    // is missing.
    if (auto* name = findChild<QLabel*>(QStringLiteral("5035"))) {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setWeight(QFont::Bold);
        font.setPixelSize(12);
        name->setFont(font);
    }

    auto* group = new QGroupBox(QStringLiteral("Filter"), this);
    auto* grid = new QGridLayout(group);
    CutoffSlider = PercentSlider(group, "7002", LoadShared(*Filter.Cutoff));
    ResonanceSlider = PercentSlider(group, "7004", LoadShared(*Filter.Resonance));
    CutoffText = ValueText(group, "5040");
    ResonanceText = ValueText(group, "5041");
    grid->addWidget(new QLabel(QStringLiteral("Cutoff:"), group), 0, 0);
    grid->addWidget(CutoffSlider, 0, 1);
    grid->addWidget(CutoffText, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Resonance:"), group), 1, 0);
    grid->addWidget(ResonanceSlider, 1, 1);
    grid->addWidget(ResonanceText, 1, 2);

    FilterSwitch = Switch(group, "5027", "Filter On", Filter.FilterOn);
    InterpolationSwitch = Switch(group, "5028", "Interpoll On", Filter.InterpolationOn);
    auto* reset = new QPushButton(QStringLiteral("Reset to default"), group);
    reset->setObjectName(QStringLiteral("5042"));
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(12);
    reset->setFont(small);
    connect(reset, &QPushButton::clicked, this, &SndhConfigDialog::ResetToDefault);
    auto* row = new QHBoxLayout;
    row->addWidget(FilterSwitch);
    row->addWidget(InterpolationSwitch);
    row->addStretch(1);
    row->addWidget(reset);
    grid->addLayout(row, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    ExtraArea()->addWidget(group);

    // Storing at once brings the shared fields to the sliders' whole-percent values. The timer
    // then polls the controls instead of reacting to each change signal.
    ApplyControls();
    Refresh = new QTimer(this);
    Refresh->setInterval(RefreshMilliseconds);
    connect(Refresh, &QTimer::timeout, this, &SndhConfigDialog::ApplyControls);
    Refresh->start();
    resize(size().expandedTo(sizeHint()));
}

void SndhConfigDialog::ApplyControls() {
    // A slider at 35 gives 0.35, shown as "0.350".
    const float cutoff = float(CutoffSlider->value() * 0.01);
    const float resonance = float(ResonanceSlider->value() * 0.01);
    StoreShared(*Filter.Cutoff, cutoff);
    StoreShared(*Filter.Resonance, resonance);
    CutoffText->setText(QString::asprintf("%.3f", double(cutoff)));
    ResonanceText->setText(QString::asprintf("%.3f", double(resonance)));
    StoreShared(*Filter.FilterOn, uint16_t(FilterSwitch->isChecked() ? 1 : 0));
    StoreShared(*Filter.InterpolationOn, uint16_t(InterpolationSwitch->isChecked() ? 1 : 0));
}

// Only the controls change here; the shared fields follow at the next timer tick or on OK.
void SndhConfigDialog::ResetToDefault() {
    FilterSwitch->setChecked(true);
    InterpolationSwitch->setChecked(true);
    CutoffSlider->setValue(DefaultCutoff);
    ResonanceSlider->setValue(DefaultResonance);
}

void SndhConfigDialog::done(int result) {
    if (result == Accepted) ApplyControls(); // what the controls show when OK is pressed counts
    // Stopping the timer keeps a rejected dialog from writing again after the caller restores its
    // snapshot.
    Refresh->stop();
    PluginConfigDialog::done(result);
}

int32_t RunSndhConfigDialog(const PluginInfo& info, HWND mainWindow, LiveFilter filter) {
    // Without a QApplication (none at all, or only a QCoreApplication) no dialog is shown. The
    // result is always 0.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
    const uint16_t filterOn = LoadShared(*filter.FilterOn);
    const uint16_t interpolationOn = LoadShared(*filter.InterpolationOn);
    const float cutoff = LoadShared(*filter.Cutoff);
    const float resonance = LoadShared(*filter.Resonance);
    SndhConfigDialog dialog(info, mainWindow, filter);
    // The timer wrote changes live, so a cancelled dialog must restore all four values.
    if (dialog.exec() != QDialog::Accepted) {
        StoreShared(*filter.FilterOn, filterOn);
        StoreShared(*filter.InterpolationOn, interpolationOn);
        StoreShared(*filter.Cutoff, cutoff);
        StoreShared(*filter.Resonance, resonance);
    }
    return 0;
}

} // namespace sndh
