// Skin bitmaps: images from the program's resources, drawn with one colour left out.
//
// A transparent bitmap carries a monochrome mask (set bits mark the transparent pixels) and a
// copy of itself in which those pixels are see-through; drawing that copy over a target has the
// effect of AND-ing the mask and OR-ing the image.
#pragma once

#include <QImage>
#include <QRegion>

#include <cstdint>

// Colours are 0xRRGGBB. Magenta is the skin's transparent colour.
constexpr uint32_t SkinMagenta = 0xFF00FF;
// As a transparent colour: "the colour of the pixel at the given point of the bitmap".
constexpr uint32_t PixelColourAt = 0xFF000000;

struct SkinBitmap {
    QImage Image;  // the bitmap as loaded
    QImage Mask;   // monochrome, 1 where the transparent colour is; null for opaque bitmaps
    QImage Masked; // what is drawn: the image, see-through where the mask is set

    bool IsNull() const { return Image.isNull(); }
    int Width() const { return Image.width(); }
    int Height() const { return Image.height(); }
};

// The bitmap resource of that id in the current resource context (normally the program); a null
// image when there is none or it cannot be decoded.
QImage LoadSkinImage(uint32_t id);

// The transparent colour a caller means: PixelColourAt picks the pixel at (x, y), else the colour.
uint32_t ResolveTransparentColour(const QImage& image, uint32_t colour, int x, int y);

// Builds the mask and the drawable copy of a bitmap for a transparent colour.
void BuildMask(SkinBitmap& bitmap, uint32_t transparent);

// A bitmap drawn as it is, without a transparent colour.
SkinBitmap OpaqueBitmap(const QImage& image);
SkinBitmap MaskedBitmap(const QImage& image, uint32_t transparent);

// A skinned window's outline: a rectangle one pixel wider and higher with 13 x 12 elliptic
// corners, each pixel in or out.
QRegion RoundedWindowRegion(int width, int height);
