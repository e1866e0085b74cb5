/*
 * Converts dialog-unit layouts into pixels and provides the small control builders and the base
 * page that the setup pages share. DialogUnits takes its scale from the font of the widget it is
 * built from.
 */
#include "winplayer/setup/SetupControls.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

DialogUnits::DialogUnits(const QWidget& widget) {
    const QFontMetrics metrics(widget.font());
    // Half the width of two average letters, rounded, then widened by 8/7. For example, 364 pixels
    // for the 52 letters gives 14, then 7, then 8.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The layout was made for a narrow bitmap font: our fonts' texts run about a seventh wider
    // than their average letter says, so the unit across grows by that much.
    CharWidth = (letters / 26 + 1) / 2 * 8 / 7;
    CharHeight = metrics.height();
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    // With CharWidth 8 and CharHeight 16, a width of 186 units is 372 pixels and a height of 12
    // units is 24.
    return {x * CharWidth / 4, y * CharHeight / 8, width * CharWidth / 4, height * CharHeight / 8};
}

QCheckBox* FittedCheckBox(QCheckBox* box) {
    // The box is never made narrower than placed, only wider when its text needs the room.
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
    return box;
}

QSlider* TickSlider(QWidget* parent, int minimum, int maximum, int tickEvery, int step) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(tickEvery);
    slider->setSingleStep(step);
    // The page step equals the single step, so a click in the groove moves the slider by one step.
    slider->setPageStep(step);
    return slider;
}

QLabel* CentredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

SetupPage::SetupPage(QWidget* parent) : QWidget(parent) {
    int id = 1;
    for (const char* text : {"OK", "Abbrechen"}) {
        auto* button = new QPushButton(text, this);
        // The buttons are named "1" and "2", in the same way Placed names the controls by their
        // ids.
        button->setObjectName(QString::number(id++));
        button->setAutoDefault(false);
        button->hide();
    }
}

void SetupPage::keyPressEvent(QKeyEvent* event) {
    // Accepting these keys stops them from going on to the parent dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return event->accept();
    QWidget::keyPressEvent(event);
}
