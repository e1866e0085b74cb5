/*
 * Provides the shared drawing helpers and the font bitmaps. Pictures drawn with anti-aliasing
 * start as a transparent Canvas and go through Flatten, which turns them into RGB bitmaps where
 * magenta marks transparency. DrawPattern renders '#' pattern strings pixel by pixel and underlies
 * both the small font, whose advances come from the SmallFontWidths table and whose shapes come
 * from SmallFontGlyphs, and the tiny indicator font. DrawFonts hands out two pictures: the glyph
 * sheet, which is checked against the width table, and the seven-segment digit strip.
 */
#include "SkinArt.h"
#include "SmallFontGlyphs.h"

#include "winplayer/skin/SmallFontWidths.h"

#include <QPainter>

#include <cstring>
#include <stdexcept>
#include <string>

namespace skin {

QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage Flatten(const QImage& drawn, const QColor& matte) {
    QImage source = drawn.convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            QRgb pixel = source.pixel(x, y);
            int alpha = qAlpha(pixel);
            // Pixels below this alpha become transparent magenta rather than a faint blend.
            if (alpha < 110) {
                result.setPixel(x, y, Magenta.rgb());
                continue;
            }
            // Plain alpha blending over the matte: for example, alpha 200 with red 255 over a
            // matte red of 10 gives (255*200 + 10*55) / 255 = 202.
            auto blend = [&](int over, int under) { return (over * alpha + under * (255 - alpha)) / 255; };
            result.setPixel(x, y,
                            qRgb(blend(qRed(pixel), matte.red()), blend(qGreen(pixel), matte.green()),
                                 blend(qBlue(pixel), matte.blue())));
        }
    }
    return result;
}

namespace {

// Linear search through the glyph list, so an unknown code yields null and is drawn as blank
// space.
const GlyphPattern* FindGlyph(int code) {
    for (const GlyphPattern& glyph : SmallFontGlyphs()) {
        if (glyph.Code == code) return &glyph;
    }
    return nullptr;
}

} // namespace

// A '.' advances the column without drawing and a space starts the next row. Pixels falling
// outside the image are skipped, so patterns may overhang an edge. The returned width is that of
// the longest row.
int DrawPattern(QImage& image, int x, int y, const char* rows, const QColor& colour) {
    int column = 0, row = 0, width = 0;
    for (const char* p = rows; *p != '\0'; ++p) {
        if (*p == ' ') {
            ++row;
            column = 0;
            continue;
        }
        if (*p == '#' && image.rect().contains(x + column, y + row))
            image.setPixel(x + column, y + row, colour.rgb());
        ++column;
        width = std::max(width, column);
    }
    return width;
}

int SmallTextWidth(const QString& text) {
    int width = 0;
    // Each character adds its table width plus one gap column. Two glyphs of widths 3 and 4 give
    // 3+1+4+1 = 9, and dropping the trailing gap leaves 8. Empty text gives 0.
    for (QChar c : text) width += SmallFontWidths[static_cast<uint8_t>(c.toLatin1())] + 1;
    return width > 0 ? width - 1 : 0;
}

int DrawSmallText(QImage& image, int x, int y, const QString& text, const QColor& colour) {
    int start = x;
    for (QChar c : text) {
        int code = static_cast<uint8_t>(c.toLatin1());
        if (const GlyphPattern* glyph = FindGlyph(code))
            DrawPattern(image, x, y + glyph->Top, glyph->Rows, colour);
        // The advance comes from the width table even when no pattern exists, keeping it in step
        // with SmallTextWidth.
        x += SmallFontWidths[code] + 1;
    }
    // Unlike SmallTextWidth, this includes the trailing gap column.
    return x - start;
}

void DrawTinyText(QImage& image, int x, int y, const char* text, const QColor& colour) {
    // Fixed advance of 4: three glyph columns plus one blank.
    for (const char* p = text; *p != '\0'; ++p, x += 4) DrawPattern(image, x, y, TinyGlyph(*p), colour);
}

namespace {

// The glyph sheet: 20 cells of 16 x 10 per row, cell (code - 32) mod 256, glyph at the cell's left.
QImage FontSheet() {
    constexpr int CellWidth = 16, CellHeight = 10, PerRow = 20;
    QImage sheet(320, 200, QImage::Format_RGB32);
    sheet.fill(Magenta);
    for (const GlyphPattern& glyph : SmallFontGlyphs()) {
        // The mask wraps codes below 32 to the end. Code 65 gives cell 33, at x = (33 % 20) * 16 =
        // 208, y = (33 / 20) * 10 = 10.
        int cell = (glyph.Code - 32) & 0xFF;
        int x = (cell % PerRow) * CellWidth, y = (cell / PerRow) * CellHeight;
        int width = DrawPattern(sheet, x, y + glyph.Top, glyph.Rows, Ink);
        // A pattern that disagrees with the width table would misplace text drawn with that table,
        // so the whole run stops with an exception.
        if (width != SmallFontWidths[glyph.Code])
            throw std::runtime_error("glyph " + std::to_string(glyph.Code) +
                                     " is not as wide as its table entry");
    }
    return sheet;
}

// Seven-segment digits 0 to 9 and a narrow colon, each in a 10 x 15 cell; unlit segments stay
// faintly visible, as on a real display.
QImage DigitStrip() {
    QImage strip = Canvas(110, 15);
    QPainter painter(&strip);
    // Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom left), f (top left), g.
    const QPolygon segments[7] = {
        QPolygon({QPoint(2, 0), QPoint(7, 0), QPoint(6, 1), QPoint(3, 1)}),
        QPolygon({QPoint(9, 1), QPoint(9, 6), QPoint(8, 6), QPoint(8, 2)}),
        QPolygon({QPoint(9, 8), QPoint(9, 13), QPoint(8, 12), QPoint(8, 8)}),
        QPolygon({QPoint(3, 13), QPoint(6, 13), QPoint(7, 14), QPoint(2, 14)}),
        QPolygon({QPoint(0, 8), QPoint(1, 8), QPoint(1, 12), QPoint(0, 13)}),
        QPolygon({QPoint(0, 1), QPoint(1, 2), QPoint(1, 6), QPoint(0, 6)}),
        QPolygon({QPoint(2, 7), QPoint(3, 6), QPoint(6, 6), QPoint(7, 7), QPoint(6, 8), QPoint(3, 8)}),
    };
    // Each string lists the segment letters lit for that digit; 7 is "abc": top, top right and
    // bottom right.
    const char* lit[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                           "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    for (int digit = 0; digit < 10; ++digit) {
        for (int s = 0; s < 7; ++s) {
            bool on = std::strchr(lit[digit], 'a' + s) != nullptr;
            QColor colour = on ? Lit : Unlit;
            painter.setPen(colour);
            painter.setBrush(colour);
            painter.drawPolygon(segments[s].translated(digit * 10, 0));
        }
    }
    // The colon's two dots sit in the 10 pixels after the ten digit cells.
    painter.fillRect(100, 4, 2, 2, Lit);
    painter.fillRect(100, 10, 2, 2, Lit);
    painter.end();
    // Flattened onto the panel colour so edges blend into the display they are shown on.
    return Flatten(strip, Panel);
}

} // namespace

// The glyph sheet goes out as bitmap 180 and the digit strip as 183.
void DrawFonts(const ImageSink& sink) {
    sink(180, FontSheet());
    sink(183, DigitStrip());
}

} // namespace skin
