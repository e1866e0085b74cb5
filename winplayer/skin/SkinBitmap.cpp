#include "winplayer/skin/SkinBitmap.h"

#include "platform/win/Resources.h"

#include <QBitmap>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

QImage LoadSkinImage(uint32_t id) {
    auto bytes = FindResource(AfxGetResourceHandle(), "BITMAP", id);
    if (bytes.empty()) return {};
    // The skin is PNG. Naming the format is not enough: a reader that may detect formats asks every
    // image plug-in about the contents before it takes its own PNG decoder, and so loads them all.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

uint32_t ResolveTransparentColour(const QImage& image, uint32_t colour, int x, int y) {
    if (colour != PixelColourAt) return colour & 0xFFFFFF;
    if (!image.rect().contains(x, y)) return SkinMagenta;
    return image.pixel(x, y) & 0xFFFFFF;
}

void BuildMask(SkinBitmap& bitmap, uint32_t transparent) {
    QImage image = bitmap.Image.convertToFormat(QImage::Format_RGB32);
    bitmap.Mask = image.createMaskFromColor(0xFF000000 | transparent, Qt::MaskInColor);
    bitmap.Masked = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.Masked.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == transparent) line[x] = 0;
        }
    }
}

SkinBitmap OpaqueBitmap(const QImage& image) {
    SkinBitmap bitmap;
    bitmap.Image = image;
    bitmap.Masked = image;
    return bitmap;
}

SkinBitmap MaskedBitmap(const QImage& image, uint32_t transparent) {
    SkinBitmap bitmap;
    bitmap.Image = image;
    BuildMask(bitmap, transparent);
    return bitmap;
}

QRegion RoundedWindowRegion(int width, int height) {
    // Drawn without smoothing: a pixel belongs to the window or not.
    QImage shape(width, height, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(0, 0, width + 1, height + 1), 13 / 2.0, 12 / 2.0);
    painter.end();
    return QRegion(QBitmap::fromImage(shape.createAlphaMask()));
}
