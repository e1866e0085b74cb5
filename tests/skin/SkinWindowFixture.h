// A stand-in for the player's main window: the skin picture with the skinned controls placed on
// it as the player places them, for tests that look at the whole.
#pragma once

#include "winplayer/skin/SkinButton.h"
#include "winplayer/skin/SkinLabel.h"
#include "winplayer/skin/SkinSlider.h"

#include <QPainter>
#include <QWidget>

#include <memory>
#include <vector>

class SkinWindowFixture : public QWidget {
  public:
    SkinWindowFixture();

    SkinButton* Button(int id) const { return findChild<SkinButton*>(QString::number(id)); }
    SkinLabel* Label(int id) const { return findChild<SkinLabel*>(QString::number(id)); }
    SkinSlider* Slider(int id) const { return findChild<SkinSlider*>(QString::number(id)); }

    QImage Skin;           // window background with the active title strip
    SkinBitmap FontSheet;  // shared by the text lines
    SkinBitmap DigitStrip; // the time display's digits

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, Skin);
    }
};
