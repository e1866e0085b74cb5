#include "SkinWindowFixture.h"

#include "winplayer/mainwindow/MainSkin.h"

SkinWindowFixture::SkinWindowFixture() {
    resize(336, 139);
    Skin = LoadSkinImage(140);
    {
        QPainter painter(&Skin);
        painter.drawImage(0, 0, LoadSkinImage(190));
        painter.drawImage(26, 58, LoadSkinImage(259));
        painter.drawImage(26, 68, LoadSkinImage(264));
    }
    BuildMainSkinControls(*this, Skin, FontSheet, DigitStrip);
    Slider(1014)->SetPos(4);
}
