/*
 * Builds the widgets of the develop windows: read-only fields, checkboxes and sliders, each named
 * by its numeric id. A filter group maps slider positions from 0 to 100 onto shared floats from 0
 * to 1. A tool dialog refreshes itself on a timer while it is shown.
 */
#include "plugins/common/DevelopControls.h"

#include "platform/win/SharedField.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <cstdio>

namespace {

// Three decimals, for example 0.25 becomes "0.250".
std::string Decimal3(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(value));
    return text;
}

// Positions run from 0 to 100 in steps of 1, with a tick every 10; one hundredth of a position
// gives the filter value.
QSlider* FilterSlider(int id, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::number(id));
    slider->setRange(0, 100);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setSingleStep(1);
    return slider;
}

} // namespace

// Writes a space, a dollar sign and upper-case hex padded with zeros to digits; for example 0x1F
// with 4 digits gives " $001F".
std::string DevelopHex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, " $%0*X", digits, value);
    return text;
}

QLineEdit* DevelopField(int id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::number(id));
    field->setReadOnly(true);
    return field;
}

QCheckBox* DevelopBox(int id, const char* text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    return box;
}

// Skips setText when the text is unchanged, so a timer refresh that changes nothing leaves the
// field alone.
void SetDevelopText(QLineEdit* field, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (field->text() != value) field->setText(value);
}

// The floats are written through StoreShared because the audio side reads them. The text comes
// from the stored value read back, so Cutoff 37 is stored as 0.37 and shown as "0.370".
void RefreshDevelopFilter(DevelopFilterData& data, uint16_t& enabled, float& cutoff, float& resonance) {
    StoreShared(enabled, uint16_t(data.FilterOn ? 1 : 0));
    StoreShared(cutoff, float(data.Cutoff) * 0.01f);
    StoreShared(resonance, float(data.Resonance) * 0.01f);
    data.CutoffText = Decimal3(LoadShared(cutoff));
    data.ResonanceText = Decimal3(LoadShared(resonance));
}

DevelopFilterControls::DevelopFilterControls(QWidget* parent, QGridLayout* grid, int row, uint16_t enabled,
                                             float cutoff, float resonance) {
    FilterOnBox = DevelopBox(FilterBox, "Filter On", parent);
    grid->addWidget(FilterOnBox, row, 0);
    grid->addWidget(new QLabel("Cutoff:", parent), row + 1, 0);
    Cutoff = FilterSlider(CutoffSlider, parent);
    grid->addWidget(Cutoff, row + 1, 1);
    CutoffValue = DevelopField(CutoffField, parent);
    grid->addWidget(CutoffValue, row + 1, 2);
    grid->addWidget(new QLabel("Resonance:", parent), row + 2, 0);
    Resonance = FilterSlider(ResonanceSlider, parent);
    grid->addWidget(Resonance, row + 2, 1);
    ResonanceValue = DevelopField(ResonanceField, parent);
    grid->addWidget(ResonanceValue, row + 2, 2);

    // Reverses the scaling; int() truncates, so a cutoff of 0.375 places the slider at 37.
    FilterOnBox->setChecked(enabled != 0);
    Cutoff->setValue(int(cutoff * 100.0f));
    Resonance->setValue(int(resonance * 100.0f));
}

// Collects the checkbox, the slider positions and the fields' current texts; Write puts them back,
// touching a field only when its text differs.
DevelopFilterData DevelopFilterControls::Read() const {
    DevelopFilterData data;
    data.FilterOn = FilterOnBox->isChecked();
    data.Cutoff = Cutoff->value();
    data.Resonance = Resonance->value();
    data.CutoffText = CutoffValue->text().toStdString();
    data.ResonanceText = ResonanceValue->text().toStdString();
    return data;
}

void DevelopFilterControls::Write(const DevelopFilterData& data) {
    FilterOnBox->setChecked(data.FilterOn);
    Cutoff->setValue(data.Cutoff);
    Resonance->setValue(data.Resonance);
    SetDevelopText(CutoffValue, data.CutoffText);
    SetDevelopText(ResonanceValue, data.ResonanceText);
}

DevelopWindow::DevelopWindow(int templateId, const QString& caption, int refreshMs)
    : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), RefreshMs(refreshMs) {
    setObjectName(QString::number(templateId));
    setWindowTitle(caption);
    setModal(false);
    setFont(QFont("MS Sans Serif", 8));
    Timer = new QTimer(this);
    Timer->setObjectName("1");
    // Once shown, each timeout runs Refresh every RefreshMs milliseconds.
    connect(Timer, &QTimer::timeout, this, [this] { Refresh(); });
}

void DevelopWindow::SizeToTemplate(int widthUnits, int heightUnits) {
    const QFontMetrics metrics(font());
    resize(widthUnits * metrics.averageCharWidth() / 4, heightUnits * metrics.height() / 8);
}

// Each showing moves the window to the top-left of the screen's available area and restarts the
// timer.
void DevelopWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().topLeft());
    Timer->start(RefreshMs);
}

// Closing only stops the timer and hides the window, so the same window can be shown again.
void DevelopWindow::closeEvent(QCloseEvent* event) {
    Timer->stop();
    hide();
    event->accept();
}
