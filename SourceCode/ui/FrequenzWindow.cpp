/*
 * ColorWell is a tool button that shows its colour as a swatch icon. A click opens a colour dialog
 * with alpha, and setColor emits colorChanged only when the colour differs. FrequenzWindow puts a
 * TRNFrequenzView above a spin box and two colour wells. The spin box writes controller.freqSteps
 * directly, and the view reads the wells' colours through callbacks. Show and hide events set
 * controller.spectrumVisible.
 */
#include "FrequenzWindow.h"

#include "TRNFrequenzView.h"
#include "modplayer.h"

#include <QBoxLayout>
#include <algorithm>
#include <QColorDialog>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

namespace tarnolux {

ColorWell::ColorWell(const QColor& color, QWidget* parent) : QToolButton(parent) {
    setIconSize(QSize(28, 14));
    setColor(color);
    connect(this, &QToolButton::clicked, this, &ColorWell::choose);
}

void ColorWell::setColor(const QColor& color) {
    // An invalid colour is ignored. A valid one always redraws the swatch, even when it equals the
    // current colour, but only a different one emits the signal.
    if (!color.isValid()) return;
    const bool changed = color != current;
    current = color;
    QPixmap swatch(iconSize());
    swatch.fill(Qt::white);
    QPainter painter(&swatch);
    painter.fillRect(swatch.rect(), color);
    painter.setPen(Qt::darkGray);
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
    if (changed) emit colorChanged(color);
}

QString ColorWell::storedColor() const {
    return current.name(QColor::HexArgb);
}

void ColorWell::restoreColor(const QString& stored) {
    // storedColor writes HexArgb, "#AARRGGBB", which fromString reads back. Text that does not
    // parse leaves the colour as it is.
    const QColor color = QColor::fromString(stored);
    if (color.isValid()) setColor(color);
}

void ColorWell::choose() {
    const QColor chosen = QColorDialog::getColor(current, this, toolTip(), QColorDialog::ShowAlphaChannel);
    if (chosen.isValid()) setColor(chosen);
}

FrequenzWindow::FrequenzWindow(modplayer& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller(controller) {
    setObjectName("frequenzWindow");
    setWindowTitle("Spectrum");
    auto* layout = new QVBoxLayout(this);
    bars = new TRNFrequenzView(this);
    layout->addWidget(bars, 1);
    auto* row = new QHBoxLayout;
    freqSteps = new QSpinBox(this);
    freqSteps->setObjectName("freqSteps");
    freqSteps->setRange(1, TRNFrequenzView::kEntries - 1);
    // A stored count outside 1 to kEntries - 1 is clamped; for example, 0 becomes 1. It is written
    // back to the controller, so the two agree from the start.
    freqSteps->setValue(std::clamp(controller.freqSteps, 1, TRNFrequenzView::kEntries - 1));
    controller.freqSteps = freqSteps->value();
    connect(freqSteps, &QSpinBox::valueChanged, this,
            [&controller](int steps) { controller.freqSteps = steps; });
    colorBack = new ColorWell(bars->myColorBack, this);
    colorBack->setObjectName("colorBack");
    colorBack->setToolTip("Background");
    colorBars = new ColorWell(bars->myColorBars, this);
    colorBars->setObjectName("colorBars");
    colorBars->setToolTip("Bars");
    row->addWidget(new QLabel("Bars:", this));
    row->addWidget(freqSteps);
    row->addStretch(1);
    row->addWidget(colorBack);
    row->addWidget(colorBars);
    layout->addLayout(row);
    bars->setController3(&controller);
    // The view gets the wells' current colours through these callbacks rather than holding copies,
    // so a pick in a well reaches it without another call.
    bars->colorBack = [this] { return colorBack->color(); };
    bars->colorBars = [this] { return colorBars->color(); };
    bars->awakeFromNib();
    adjustSize();
}

void FrequenzWindow::showFrequenz() {
    if (isVisible()) {
        // Closing hides the window, which runs hideEvent and clears spectrumVisible.
        close();
        return;
    }
    show();
    raise();
    activateWindow();
}

void FrequenzWindow::showEvent(QShowEvent* event) {
    controller.spectrumVisible = true;
    QWidget::showEvent(event);
}

void FrequenzWindow::hideEvent(QHideEvent* event) {
    controller.spectrumVisible = false;
    QWidget::hideEvent(event);
}

} // namespace tarnolux
