// The text display: digit and glyph placement, the cut with three dots, right alignment, and
// repainting only on a real change.
#include "winplayer/skin/SkinLabel.h"
#include "winplayer/skin/SmallFontWidths.h"

#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

constexpr QRgb Ground = 0xFF000000;

QRgb CellColour(int cell) {
    return qRgb(10 + cell, 100, 200);
}

// A digit strip whose eleven 10 x 15 cells are each one solid colour.
SkinBitmap ColouredStrip() {
    SkinBitmap strip;
    strip.Image = QImage(110, 15, QImage::Format_RGB32);
    for (int cell = 0; cell < 11; ++cell)
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 10; ++x) strip.Image.setPixel(cell * 10 + x, y, CellColour(cell));
    return strip;
}

// A glyph sheet of 16 x 10 cells, 20 to a row, each cell filled with a colour of its own.
SkinBitmap ColouredSheet(int rows = 20) {
    SkinBitmap sheet;
    sheet.Image = QImage(320, rows * 10, QImage::Format_RGB32);
    for (int cell = 0; cell < 20 * rows; ++cell) {
        QPainter painter(&sheet.Image);
        painter.fillRect((cell % 20) * 16, (cell / 20) * 10, 16, 10, QColor::fromRgb(CellColour(cell)));
    }
    SkinLabel::BuildFontMask(sheet, SkinMagenta);
    return sheet;
}

QRgb CellOf(char c) {
    return CellColour((static_cast<uint8_t>(c) - 32) & 0xFF);
}

struct Labels : ::testing::Test {
    SkinBitmap strip = ColouredStrip();
    SkinBitmap sheet = ColouredSheet();
    SkinLabel label;
    void Font(int width) {
        label.resize(width, 10);
        label.SetBackground(0x000000, nullptr);
        label.SetBitmapFont(&sheet, 20, 10, SmallFontWidths.data(), SkinMagenta, 1);
    }
};

TEST_F(Labels, DigitsAndColonFollowTheirAdvances) {
    label.resize(51, 15);
    label.SetBackground(0x000000, nullptr);
    label.SetDigitFont(&strip, SkinMagenta, 3, 2);
    EXPECT_EQ(label.CurrentMode(), SkinLabel::DigitStrip);
    label.SetText("00:00", SkinLabel::AlignLeft);
    QImage picture = label.Render();
    // Glyphs at 0, 12, 24 (colon), 29 and 41.
    const struct {
        int X;
        QRgb Colour;
    } columns[] = {{0, CellColour(0)}, {9, CellColour(0)},   {10, Ground},         {12, CellColour(0)},
                   {22, Ground},       {24, CellColour(10)}, {28, CellColour(10)}, {29, CellColour(0)},
                   {39, Ground},       {41, CellColour(0)},  {50, CellColour(0)}};
    for (const auto& column : columns) EXPECT_EQ(picture.pixel(column.X, 7), column.Colour) << column.X;

    // Anything but a digit or colon leaves its cell blank.
    label.SetText("1-2", SkinLabel::AlignLeft);
    picture = label.Render();
    EXPECT_EQ(picture.pixel(0, 7), CellColour(1));
    EXPECT_EQ(picture.pixel(15, 7), Ground);
    EXPECT_EQ(picture.pixel(24, 7), CellColour(2));
}

TEST_F(Labels, GlyphsAdvanceByTheirWidthsAndTheSpacing) {
    Font(100);
    label.SetText(std::string("Ai\x01j"), SkinLabel::AlignLeft);
    QImage picture = label.Render();
    // A is 5 wide, i is 1, code 1 is 0 wide and only adds the spacing, j is 2.
    EXPECT_EQ(picture.pixel(0, 5), CellOf('A'));
    EXPECT_EQ(picture.pixel(4, 5), CellOf('A'));
    EXPECT_EQ(picture.pixel(5, 5), Ground);
    EXPECT_EQ(picture.pixel(6, 5), CellOf('i'));
    EXPECT_EQ(picture.pixel(7, 5), Ground);
    EXPECT_EQ(picture.pixel(8, 5), Ground);
    EXPECT_EQ(picture.pixel(9, 5), CellOf('j'));
    EXPECT_EQ(picture.pixel(10, 5), CellOf('j'));
    EXPECT_EQ(picture.pixel(11, 5), Ground);
}

TEST_F(Labels, LongTextEndsInThreeDotsAfterTheGlyphThatCrossesTheLine) {
    Font(222);
    label.SetText(std::string(60, 'W'), SkinLabel::AlignLeft);
    QImage picture = label.Render();
    // Each W takes 6 pixels: the 36th ends the line at 216 > 212, then dots at 216, 219, 222.
    EXPECT_EQ(picture.pixel(210, 5), CellOf('W'));
    EXPECT_EQ(picture.pixel(214, 5), CellOf('W'));
    EXPECT_EQ(picture.pixel(216, 5), CellOf('.'));
    EXPECT_EQ(picture.pixel(218, 5), Ground);
    EXPECT_EQ(picture.pixel(219, 5), CellOf('.'));
    EXPECT_EQ(picture.pixel(221, 5), Ground);
}

TEST_F(Labels, RightAlignedTextEndsAtTheRightEdge) {
    Font(30);
    label.SetText("50Hz", 0x80);
    QImage picture = label.Render();
    // z is 4 wide: columns 26 to 29; H (5) ends one spacing earlier, at 24.
    EXPECT_EQ(picture.pixel(29, 5), CellOf('z'));
    EXPECT_EQ(picture.pixel(26, 5), CellOf('z'));
    EXPECT_EQ(picture.pixel(25, 5), Ground);
    EXPECT_EQ(picture.pixel(24, 5), CellOf('H'));
}

TEST_F(Labels, CellsBeyondASmallSheetDrawNothing) {
    SkinBitmap small = ColouredSheet(2); // cells 0 to 39: codes 32 to 71
    label.resize(40, 10);
    label.SetBackground(0x000000, nullptr);
    label.SetBitmapFont(&small, 20, 10, SmallFontWidths.data(), SkinMagenta, 1);
    label.SetText("zA", SkinLabel::AlignLeft);
    QImage picture = label.Render();
    EXPECT_EQ(picture.pixel(0, 5), Ground);
    EXPECT_EQ(picture.pixel(5, 5), CellOf('A'));
}

TEST_F(Labels, SkinUnderTheDisplayShowsBetweenGlyphs) {
    QWidget owner;
    QImage skin(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) skin.setPixel(x, y, qRgb(x, y, 7));
    auto* display = new SkinLabel(&owner);
    display->setGeometry(92, 32, 60, 10);
    display->SetBitmapFont(&sheet, 20, 10, SmallFontWidths.data(), SkinMagenta, 1);
    display->SetBackground(SkinLabel::CopySkin, &skin);
    display->SetText("I", SkinLabel::AlignLeft);
    QImage picture = display->Render();
    EXPECT_EQ(picture.pixel(0, 5), CellOf('I'));
    EXPECT_EQ(picture.pixel(10, 5), skin.pixel(102, 37));
}

// Counts real paints of a shown display.
class CountingLabel : public SkinLabel {
  public:
    int Paints = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++Paints;
        SkinLabel::paintEvent(event);
    }
};

TEST(SkinLabel, SameTextDoesNotRepaintNorChangeTheAlignment) {
    CountingLabel label;
    label.resize(60, 10);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.SetText("abc", SkinLabel::AlignLeft);
    int paints = label.Paints;
    EXPECT_GT(paints, 0);
    label.SetText("abc", SkinLabel::AlignRight);
    EXPECT_EQ(label.Paints, paints);
    EXPECT_EQ(label.Alignment(), SkinLabel::AlignLeft);
    label.SetText("abd", SkinLabel::AlignRight);
    EXPECT_EQ(label.Paints, paints + 1);
    EXPECT_EQ(label.Alignment(), SkinLabel::AlignRight);
}

} // namespace
