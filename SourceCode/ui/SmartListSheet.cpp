/*
 * Builds the smart-list settings dialog: three spin boxes are seeded from the drawer's
 * SmartSettings and laid out in a form above Cancel and OK buttons. Cancel rejects the dialog and
 * OK accepts it. After that, the caller reads the edited values back through settings().
 */
#include "SmartListSheet.h"

#include "Localizable.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarnolux {

namespace {

// Days reach back about 270 years at most; the time arithmetic stays far from overflow.
constexpr int MaximumCount = 99999;

// The range is set before the value because a new QSpinBox allows only 0 to 99, so a stored 250
// set first would be clamped to 99. A stored value below 0 or above MaximumCount is still clamped,
// so the dialog can hand back a different number than it was given.
QSpinBox* countField(const char* name, int value, const QString& suffix, QWidget* parent) {
    auto* field = new QSpinBox(parent);
    field->setObjectName(name);
    field->setRange(0, MaximumCount);
    field->setSuffix(suffix);
    field->setValue(value);
    return field;
}

} // namespace

SmartListSheet::SmartListSheet(const PlaylistDrawer::SmartSettings& settings, QWidget* parent)
    : QDialog(parent) {
    setObjectName("configWindow");
    setWindowTitle(QString::fromStdString(localizedString("confplaylist")));
    setWindowModality(Qt::WindowModal);
    countTracks = countField("countTracks", settings.countTracks, " tracks", this);
    countDays = countField("countDays", settings.countDays, " days", this);
    countDaysAdded = countField("countDaysAdded", settings.countDaysAdded, " days", this);

    auto* form = new QFormLayout;
    form->addRow("Most Played holds", countTracks);
    form->addRow("Last Played reaches back", countDays);
    form->addRow("Last Added reaches back", countDaysAdded);

    auto* cancel = new QPushButton(QString::fromStdString(localizedString("cancel")), this);
    cancel->setObjectName("cancel_change");
    auto* apply = new QPushButton(QString::fromStdString(localizedString("Ok")), this);
    apply->setObjectName("apply_change");
    apply->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(apply);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

PlaylistDrawer::SmartSettings SmartListSheet::settings() const {
    // The brace order must match SmartSettings's member order, the same three fields the
    // constructor reads.
    return {countTracks->value(), countDays->value(), countDaysAdded->value()};
}

} // namespace tarnolux
