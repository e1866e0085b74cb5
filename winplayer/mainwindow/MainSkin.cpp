/*
 * Places the main window's skinned controls from three tables: buttons, sliders and text lines,
 * plus the time display. Each control is a child of owner whose object name is its id number,
 * which is how the owner finds it again. Buttons and text lines draw from the owner's background
 * picture. The font sheet and digit strip are loaded here and shared by every text control.
 */
#include "winplayer/mainwindow/MainSkin.h"

#include "winplayer/skin/SkinButton.h"
#include "winplayer/skin/SkinLabel.h"
#include "winplayer/skin/SkinSlider.h"
#include "winplayer/skin/SmallFontWidths.h"

namespace {

// One skinned button: its id, its position, four image numbers passed to SetBitmaps in this order,
// whether it stays pressed, and its tooltip.
struct ButtonPlace {
    int Id, X, Y, Image0, Image1, Image2, Image3;
    bool CheckMode;
    const char* Tooltip;
};

const ButtonPlace Buttons[] = {
    {1000, 7, 4, 150, 149, 0, 0, false, "About Tiv"},
    {3, 303, 5, 154, 153, 0, 0, false, "Minimize"},
    {1001, 318, 5, 152, 151, 0, 0, false, "Close"},
    {1074, 90, 113, 211, 210, 209, 216, false, "Prev"},
    {1075, 117, 113, 208, 207, 206, 213, false, "Next"},
    {1071, 144, 113, 202, 201, 200, 212, false, "Stop"},
    {1072, 171, 113, 197, 198, 199, 215, false, "Play"},
    {1073, 198, 113, 205, 204, 203, 214, false, "Pause"},
    {1076, 225, 113, 248, 250, 251, 249, false, "Record"},
    {1006, 11, 85, 226, 227, 228, 0, false, "Loopmode"},
    {7, 35, 85, 232, 230, 231, 0, false, "Playorder"},
    {8, 59, 85, 265, 267, 268, 266, false, "Headerinfo"},
    {1015, 129, 86, 186, 185, 184, 187, true, "Toggle Ch.A"},
    {1016, 149, 86, 186, 185, 184, 187, true, "Toggle Ch.B"},
    {1017, 169, 86, 186, 185, 184, 187, true, "Toggle Ch.C"},
    {1018, 189, 86, 186, 185, 184, 187, true, "Toggle Ch.D/DMA"},
    {5, 257, 85, 156, 218, 219, 0, false, "Load tune(s)"},
    {4, 281, 85, 223, 224, 225, 0, false, "Setup"},
    {1007, 305, 85, 233, 221, 222, 220, true, "Playlist"},
};

// One slider: its id, its position, its value range and its page step.
struct SliderPlace {
    int Id, X, Y, Minimum, Maximum, Page;
};

const SliderPlace Sliders[] = {{1008, 274, 117, 0, 200, 10}, {1014, 24, 117, 1, 7, 1}};

// One text line: its id and its geometry in the window.
struct LabelPlace {
    int Id, X, Y, Width, Height;
};

const LabelPlace TextLines[] = {
    {1010, 92, 32, 222, 10}, {1011, 92, 44, 222, 10}, {1012, 92, 66, 126, 10},
    {1019, 226, 66, 44, 10}, {1013, 284, 66, 30, 10},
};

} // namespace

void BuildMainSkinControls(QWidget& owner, const QImage& background, SkinBitmap& fontSheet,
                           SkinBitmap& digitStrip) {
    for (const ButtonPlace& place : Buttons) {
        auto* button = new SkinButton(&owner, place.CheckMode);
        button->setObjectName(QString::number(place.Id));
        button->move(place.X, place.Y);
        // Each image is paired with SkinMagenta, which SetBitmaps receives as the key colour for
        // that image.
        button->SetBitmaps(&background, place.Image0, SkinMagenta, place.Image1, SkinMagenta, place.Image2,
                           SkinMagenta, place.Image3, SkinMagenta);
        // The button takes its size from its images, so the table holds only positions.
        button->SizeToContent();
        button->DrawTransparent(false);
        button->SetDrawBorder(false, false);
        button->SetTooltipText(place.Tooltip);
    }
    for (const SliderPlace& place : Sliders) {
        auto* slider = new SkinSlider(&owner);
        slider->setObjectName(QString::number(place.Id));
        slider->move(place.X, place.Y);
        slider->SetChannelBitmaps(161, 160, false);
        slider->SetThumbBitmaps(162, 163, false);
        slider->SetMargins(0, 0, 0, 0);
        slider->SetDrawFocusRect(false);
        slider->SetRange(place.Minimum, place.Maximum);
        slider->SetPageSize(place.Page);
        // Each slider starts at its minimum; SetSliders in the main window sets the real values
        // later.
        slider->SetPos(place.Minimum);
    }
    fontSheet.Image = LoadSkinImage(180);
    // The mask is built once, right after the sheet is loaded and before any label uses it; all
    // five text lines share the sheet and its width table.
    SkinLabel::BuildFontMask(fontSheet, SkinMagenta);
    digitStrip.Image = LoadSkinImage(183);
    for (const LabelPlace& place : TextLines) {
        auto* label = new SkinLabel(&owner);
        label->setObjectName(QString::number(place.Id));
        label->setGeometry(place.X, place.Y, place.Width, place.Height);
        label->SetBitmapFont(&fontSheet, 20, 10, SmallFontWidths.data(), SkinMagenta, 1);
        label->SetBackground(SkinLabel::CopySkin, &background);
    }
    // The time display is the only label that draws from the digit strip instead of the font
    // sheet.
    auto* time = new SkinLabel(&owner);
    time->setObjectName("1009");
    time->setGeometry(26, 34, 51, 15);
    time->SetDigitFont(&digitStrip, SkinMagenta, 3, 2);
    time->SetBackground(SkinLabel::CopySkin, &background);
}
