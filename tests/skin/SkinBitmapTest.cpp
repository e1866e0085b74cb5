// Masks from the transparent colour.
#include "winplayer/skin/SkinBitmap.h"

#include <gtest/gtest.h>

namespace {

// A 4 x 3 picture: 'm' is magenta, anything else a colour of its own.
QImage Picture(const char* rows) {
    // Format_RGB32 gives every source pixel alpha 255, so any alpha of 0 in the result must come
    // from the mask.
    QImage image(4, 3, QImage::Format_RGB32);
    // Character i goes to column i % 4 and row i / 4, so i = 6 lands at (2, 1). The other colours
    // keep green at 40, so none of them can equal magenta.
    for (int i = 0; i < 12; ++i)
        image.setPixel(i % 4, i / 4, rows[i] == 'm' ? 0xFFFF00FF : qRgb(20 * i, 40, 200 - 10 * i));
    return image;
}

TEST(SkinBitmap, MaskMarksExactlyTheMagentaPixels) {
    const char* rows = "mxxm"
                       "xmmx"
                       "mxxm";
    SkinBitmap bitmap = MaskedBitmap(Picture(rows), SkinMagenta);
    ASSERT_EQ(bitmap.Mask.size(), QSize(4, 3));
    for (int i = 0; i < 12; ++i) {
        QPoint at(i % 4, i / 4);
        bool transparent = rows[i] == 'm';
        // A mask index of 1 marks a see-through pixel. Opaque pixels must also keep their exact
        // colour in Masked.
        EXPECT_EQ(bitmap.Mask.pixelIndex(at) == 1, transparent) << i;
        EXPECT_EQ(qAlpha(bitmap.Masked.pixel(at)), transparent ? 0 : 255) << i;
        if (!transparent) {
            EXPECT_EQ(bitmap.Masked.pixel(at), bitmap.Image.pixel(at));
        }
    }
}

TEST(SkinBitmap, TransparentColourCanComeFromAPixel) {
    QImage image = Picture("xmmmmmmmmmmm");
    // PixelColourAt reads the colour at the given pixel with its alpha masked off. (0, 0) is the
    // only non-magenta pixel here, and (1, 0) is magenta.
    EXPECT_EQ(ResolveTransparentColour(image, PixelColourAt, 0, 0), image.pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(ResolveTransparentColour(image, PixelColourAt, 1, 0), SkinMagenta);
    // An explicit colour is returned unchanged, whatever the coordinates.
    EXPECT_EQ(ResolveTransparentColour(image, 0x123456, 0, 0), 0x123456u);
    // With the colour of (0, 0) as the key, only that pixel turns see-through; its magenta
    // neighbour stays opaque.
    SkinBitmap bitmap = MaskedBitmap(image, ResolveTransparentColour(image, PixelColourAt, 0, 0));
    EXPECT_EQ(qAlpha(bitmap.Masked.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(bitmap.Masked.pixel(1, 0)), 255);
}

} // namespace
