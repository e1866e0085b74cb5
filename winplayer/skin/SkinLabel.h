// SkinLabel: a text display printed on the skin, in a bitmap font (a glyph sheet of fixed cells
// with a width per character), in a strip of digits, or in plain text. Setting an unchanged text
// does nothing, so the owner may set every display on each refresh.
#pragma once

#include "winplayer/skin/SkinBitmap.h"

#include <QWidget>

#include <array>
#include <string>

class SkinLabel : public QWidget {
  public:
    enum Mode { PlainText = 0, BitmapFont = 1, DigitStrip = 2 };
    static constexpr int AlignLeft = 0x40;
    static constexpr int AlignRight = 0x80; // any value but AlignLeft aligns right
    static constexpr uint32_t CopySkin = 1; // background value: the owner's skin under the display

    explicit SkinLabel(QWidget* parent = nullptr);

    // CopySkin copies the skin image (owned by the caller) under the display; any other value
    // is a solid colour (0xRRGGBB).
    void SetBackground(uint32_t background, const QImage* skin);
    // The strip holds "0" to "9" and ":" in eleven cells; its mask is built here. A colon
    // advance of 0 means the cell width.
    void SetDigitFont(SkinBitmap* strip, uint32_t transparentColour, int colonAdvance, int spacing);
    // The sheet's mask must be built (BuildFontMask) once by the owner that shares it.
    static void BuildFontMask(SkinBitmap& sheet, uint32_t transparentColour);
    void SetBitmapFont(const SkinBitmap* sheet, int glyphsPerRow, int rowHeight, const uint8_t* widths,
                       uint32_t colour, int spacing);
    // 8-bit text (Windows-1252); repaints at once when it differs from the shown one.
    void SetText(const std::string& text, int alignment);

    Mode CurrentMode() const { return DisplayMode; }
    const std::string& Text() const { return Shown; }
    int Alignment() const { return Align; }
    QImage Render() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void DrawGlyph(QPainter& painter, uint8_t code, int x) const;

    Mode DisplayMode = PlainText;
    int Align = AlignLeft;
    std::string Shown;
    QColor TextColour = Qt::black;
    uint32_t Background = 0;
    bool BackgroundSet = false;
    QRect PositionInOwner;
    const QImage* Skin = nullptr;
    const SkinBitmap* Digits = nullptr;
    const SkinBitmap* Font = nullptr;
    int GlyphsPerRow = 1;
    int RowHeight = 0;
    std::array<uint8_t, 256> GlyphWidthTable{};
    int Spacing = 0;
    int ColonAdvance = 0;
};
