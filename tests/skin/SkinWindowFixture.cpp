#include "SkinWindowFixture.h"

#include "winplayer/skin/SmallFontWidths.h"

namespace {

struct ButtonPlace {
    int Id, X, Y, Image0, Image1, Image2, Image3;
    bool CheckMode;
};

const ButtonPlace Buttons[] = {
    {1000, 7, 4, 150, 149, 0, 0, false},         {3, 303, 5, 154, 153, 0, 0, false},
    {1001, 318, 5, 152, 151, 0, 0, false},       {1074, 90, 113, 211, 210, 209, 216, false},
    {1075, 117, 113, 208, 207, 206, 213, false}, {1071, 144, 113, 202, 201, 200, 212, false},
    {1072, 171, 113, 197, 198, 199, 215, false}, {1073, 198, 113, 205, 204, 203, 214, false},
    {1076, 225, 113, 248, 250, 251, 249, false}, {1006, 11, 85, 226, 227, 228, 0, false},
    {7, 35, 85, 232, 230, 231, 0, false},        {8, 59, 85, 265, 267, 268, 266, false},
    {1015, 129, 86, 186, 185, 184, 187, true},   {1016, 149, 86, 186, 185, 184, 187, true},
    {1017, 169, 86, 186, 185, 184, 187, true},   {1018, 189, 86, 186, 185, 184, 187, true},
    {5, 257, 85, 156, 218, 219, 0, false},       {4, 281, 85, 223, 224, 225, 0, false},
    {1007, 305, 85, 233, 221, 222, 220, true},
};

struct LabelPlace {
    int Id, X, Y, Width, Height;
};

const LabelPlace TextLines[] = {
    {1010, 92, 32, 222, 10}, {1011, 92, 44, 222, 10}, {1012, 92, 66, 126, 10},
    {1019, 226, 66, 44, 10}, {1013, 284, 66, 30, 10},
};

} // namespace

SkinWindowFixture::SkinWindowFixture() {
    resize(336, 139);
    Skin = LoadSkinImage(140);
    {
        QPainter painter(&Skin);
        painter.drawImage(0, 0, LoadSkinImage(190));
        painter.drawImage(26, 58, LoadSkinImage(259));
        painter.drawImage(26, 68, LoadSkinImage(264));
    }
    for (const ButtonPlace& place : Buttons) {
        auto* button = new SkinButton(this, place.CheckMode);
        button->setObjectName(QString::number(place.Id));
        button->move(place.X, place.Y);
        button->SetBitmaps(&Skin, place.Image0, SkinMagenta, place.Image1, SkinMagenta, place.Image2,
                           SkinMagenta, place.Image3, SkinMagenta);
        button->SizeToContent();
        button->DrawTransparent();
        button->SetDrawBorder(false);
    }
    for (int id : {1008, 1014}) {
        auto* slider = new SkinSlider(this);
        slider->setObjectName(QString::number(id));
        slider->move(id == 1008 ? 274 : 24, 117);
        slider->SetChannelBitmaps(161, 160, false);
        slider->SetThumbBitmaps(162, 163, false);
        slider->SetDrawFocusRect(false);
    }
    Slider(1008)->SetRange(0, 200);
    Slider(1014)->SetRange(1, 7);
    Slider(1014)->SetPos(4);

    FontSheet.Image = LoadSkinImage(180);
    SkinLabel::BuildFontMask(FontSheet, SkinMagenta);
    DigitStrip.Image = LoadSkinImage(183);
    for (const LabelPlace& place : TextLines) {
        auto* label = new SkinLabel(this);
        label->setObjectName(QString::number(place.Id));
        label->setGeometry(place.X, place.Y, place.Width, place.Height);
        label->SetBitmapFont(&FontSheet, 20, 10, SmallFontWidths.data(), SkinMagenta, 1);
        label->SetBackground(SkinLabel::CopySkin, &Skin);
    }
    auto* time = new SkinLabel(this);
    time->setObjectName("1009");
    time->setGeometry(26, 34, 51, 15);
    time->SetDigitFont(&DigitStrip, SkinMagenta, 3, 2);
    time->SetBackground(SkinLabel::CopySkin, &Skin);
}
