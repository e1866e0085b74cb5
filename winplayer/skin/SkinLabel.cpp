/*
 * Paints a skin text display into an off-screen image, using one of three sources picked by the
 * last setter: a strip of digit cells, a glyph sheet with a width per character code, or the
 * widget font for plain text. SetBackground and moveEvent keep PositionInOwner equal to the
 * widget's rectangle in its parent, so a CopySkin background copies the matching part of the
 * owner's skin. The font setters return early when handed the pointer already in use, so other
 * arguments passed with that pointer are ignored. Only SetText repaints, and only when the text
 * changes.
 */
#include "winplayer/skin/SkinLabel.h"

#include "platform/win/AnsiText.h"

#include <QPainter>

#include <algorithm>

namespace {

QColor FromRgb(uint32_t colour) {
    // The top byte is dropped, so only the 0xRRGGBB part of the value picks the colour.
    return QColor::fromRgb(colour & 0xFFFFFF);
}

} // namespace

SkinLabel::SkinLabel(QWidget* parent) : QWidget(parent) {}

void SkinLabel::SetBackground(uint32_t background, const QImage* skin) {
    Background = background;
    Skin = skin;
    BackgroundSet = true;
    PositionInOwner = geometry();
}

void SkinLabel::SetDigitFont(SkinBitmap* strip, uint32_t transparentColour, int colonAdvance, int spacing) {
    // BuildMask writes into the strip itself, which is why the strip is taken as non-const here.
    if (strip == Digits) return;
    BuildMask(*strip, transparentColour);
    Digits = strip;
    DisplayMode = DigitStrip;
    // A colon advance of 0 falls back to one of the eleven cell widths. For example, a 110-pixel
    // strip gives 10.
    ColonAdvance = colonAdvance == 0 ? strip->Width() / 11 : colonAdvance;
    Spacing = spacing;
    // The transparent colour also becomes TextColour, which only the plain-text branch of Render
    // uses.
    TextColour = FromRgb(transparentColour);
}

void SkinLabel::BuildFontMask(SkinBitmap& sheet, uint32_t transparentColour) {
    BuildMask(sheet, transparentColour);
}

void SkinLabel::SetBitmapFont(const SkinBitmap* sheet, int glyphsPerRow, int rowHeight, const uint8_t* widths,
                              uint32_t colour, int spacing) {
    if (sheet == Font) return;
    // Exactly 256 bytes are copied, so widths must point to a full table with one entry per code.
    std::copy_n(widths, GlyphWidthTable.size(), GlyphWidthTable.begin());
    Font = sheet;
    // Kept at least 1 so the divisions and remainders in DrawGlyph never divide by zero.
    GlyphsPerRow = std::max(glyphsPerRow, 1);
    RowHeight = rowHeight;
    Spacing = spacing;
    TextColour = FromRgb(colour);
    DisplayMode = BitmapFont;
}

void SkinLabel::SetText(const std::string& text, int alignment) {
    if (text == Shown) return;
    Align = alignment;
    Shown = text;
    repaint();
}

void SkinLabel::moveEvent(QMoveEvent*) {
    PositionInOwner = geometry();
}

void SkinLabel::DrawGlyph(QPainter& painter, uint8_t code, int x) const {
    int width = GlyphWidthTable[code];
    if (width == 0 || Font == nullptr) return;
    // Cells start at code 32, and codes below 32 wrap to cells 224 and up. For example, 'A' (65)
    // is cell 33, which with 16 glyphs per row sits in column 1 of row 2.
    int cell = (code - 32) & 0xFF;
    int cellWidth = Font->Width() / GlyphsPerRow;
    // The source is only as wide as the glyph's own width, taken from the cell's left edge, not
    // the whole cell.
    QRect source((cell % GlyphsPerRow) * cellWidth, (cell / GlyphsPerRow) * RowHeight, width, RowHeight);
    // A cell beyond the sheet has nothing to draw.
    if (!Font->Masked.rect().contains(source)) return;
    painter.drawImage(QPoint(x, 0), Font->Masked, source);
}

QImage SkinLabel::Render() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    // A copied skin is laid over a button-colour fill, so any part of the widget outside the skin
    // image keeps that colour.
    if (BackgroundSet && Background == CopySkin && Skin != nullptr) {
        image.fill(palette().color(QPalette::Button));
        painter.drawImage(QPoint(0, 0), *Skin, PositionInOwner);
    } else {
        image.fill(BackgroundSet ? FromRgb(Background) : palette().color(QPalette::Button));
    }

    if (DisplayMode == DigitStrip) {
        int cellWidth = Digits->Width() / 11;
        int x = 0;
        for (char c : Shown) {
            // Only digits and the colon have cells; anything else leaves a blank cell.
            int cell = c == ':' ? 10 : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (cell >= 0 && cellWidth > 0)
                painter.drawImage(QPoint(x, 0), Digits->Masked,
                                  QRect(cell * cellWidth, 0, cellWidth, Digits->Height()));
            // Every character advances the pen, even one that has no cell. The colon advances by
            // ColonAdvance and everything else by a full cell.
            x += (c == ':' ? ColonAdvance : cellWidth) + Spacing;
        }
    } else if (DisplayMode == BitmapFont && Align == AlignLeft) {
        int x = 0;
        for (char c : Shown) {
            auto code = static_cast<uint8_t>(c);
            DrawGlyph(painter, code, x);
            x += GlyphWidthTable[code] + Spacing;
            // The test runs after advancing, against 10 pixels short of the right edge, so the
            // glyph that crosses the limit is still drawn whole.
            if (x > width() - 10) {
                // Too long: three dots after the glyph that crossed the line, then stop.
                for (int dot = 0; dot < 3; ++dot) {
                    DrawGlyph(painter, '.', x);
                    x += GlyphWidthTable['.'] + Spacing;
                }
                break;
            }
        }
    } else if (DisplayMode == BitmapFont) {
        // Right-aligned text is laid from the last character backwards, subtracting each width
        // before drawing, so the last glyph ends at the right edge. This branch does not cut long
        // text short.
        int x = width();
        for (auto c = Shown.rbegin(); c != Shown.rend(); ++c) {
            auto code = static_cast<uint8_t>(*c);
            x -= GlyphWidthTable[code];
            DrawGlyph(painter, code, x);
            x -= Spacing;
        }
    } else {
        painter.setPen(TextColour);
        // The baseline sits at the font's ascent so the top of the text meets the top edge. The
        // 8-bit text is converted to UTF-8 first.
        painter.drawText(QPoint(0, painter.fontMetrics().ascent()),
                         QString::fromStdString(AnsiToUtf8(Shown)));
    }
    return image;
}

void SkinLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}
