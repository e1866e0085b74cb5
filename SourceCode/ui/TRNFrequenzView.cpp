/*
 * Draws a bar spectrum whose bars sink between updates. One timer, every 100 ms, copies level
 * strings from levelSource (set through setController3) into freqArray and restarts a bar's fall
 * when its level has changed. A second timer, every 50 ms, turns each level into a height lowered
 * by 10 per tick since the last change, then repaints. Nothing runs until awakeFromNib starts both
 * timers, and neither does any work while the window is hidden.
 */
#include "TRNFrequenzView.h"

#include "modplayer.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace tarnolux {

TRNFrequenzView::TRNFrequenzView(QWidget* parent) : QWidget(parent) {
    setObjectName("frequenzView");
    freqArray.fill("0");
    setMinimumSize(kWidth + 4, kScanTop + 2);
    timer.setInterval(100);
    timer2.setInterval(50);
    connect(&timer, &QTimer::timeout, this, &TRNFrequenzView::setFreqenz);
    connect(&timer2, &QTimer::timeout, this, &TRNFrequenzView::drawFreqenz);
}

void TRNFrequenzView::setController3(modplayer* controller) {
    mainprogramm3 = controller;
    levelSource = [controller] { return controller->getFreqArray(); };
}

void TRNFrequenzView::awakeFromNib() {
    timer.start();
    timer2.start();
}

bool TRNFrequenzView::shown() const {
    return window()->isVisible();
}

void TRNFrequenzView::setFreqenz() {
    if (!shown() || !levelSource) return;
    const Levels* tempArray = levelSource();
    if (!tempArray) return;
    // The steps field is typed by the user: 0 would divide by zero when drawing, and more than
    // 100 bars would run past the arrays.
    if (mainprogramm3) steps = std::clamp(mainprogramm3->freqSteps, 1, kEntries - 1);
    if (colorBack) myColorBack = colorBack();
    if (colorBars) myColorBars = colorBars();
    for (int i = 0; i <= steps; ++i) {
        const auto k = size_t(i);
        if (freqArray[k] != (*tempArray)[k]) fallArray[k] = 0;
        freqArray[k] = (*tempArray)[k];
    }
}

void TRNFrequenzView::drawFreqenz() {
    if (!shown()) return;
    for (int i = 0; i <= steps; ++i) {
        const auto k = size_t(i);
        // Example: a level of "60" left unchanged gives 60, then 50, then 40. barRect divides by
        // 3, giving bars of 20, about 16.7 and about 13.3 pixels. Once the value is negative, the
        // bar is not drawn until its level changes.
        drawArray[k] = std::atoi(freqArray[k].c_str()) - 10 * fallArray[k];
        ++fallArray[k];
    }
    repaint();
}

QRectF TRNFrequenzView::barRect(int i) const {
    return QRectF(step() * i + 2, 0, step() - 0.3, drawArray[size_t(i)] / 3.0);
}

void TRNFrequenzView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), myColorBack);
    // Drawn bottom up.
    const qreal bottom = height();
    for (int i = 0; i <= steps; ++i) {
        const QRectF bar = barRect(i);
        if (bar.height() > 0)
            painter.fillRect(QRectF(bar.x(), bottom - bar.height(), bar.width(), bar.height()), myColorBars);
    }
    // Every second pixel row up to kScanTop is painted over in the background colour, which splits
    // the bars into stripes.
    for (int y = 0; y <= kScanTop; y += 2)
        painter.fillRect(QRectF(0, bottom - y - 1, kWidth, 1), myColorBack);
}

} // namespace tarnolux
