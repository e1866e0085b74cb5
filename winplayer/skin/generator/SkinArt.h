// Drawing helpers and the colour scheme shared by the skin generator's pictures.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>

namespace skin {

inline const QColor Magenta(255, 0, 255);
inline const QColor Body(62, 70, 98);         // the player's body and the ground of its buttons
inline const QColor BodyLight(112, 124, 160); // bevel highlights
inline const QColor BodyDark(22, 26, 38);     // outlines and bevel shadows
inline const QColor Panel(10, 18, 28);        // the display panel
inline const QColor Ink(168, 226, 255);       // text on the display panel
inline const QColor Lit(120, 228, 255);       // lit digits and indicators, glyphs under the mouse
inline const QColor Unlit(19, 34, 46);        // unlit segments and indicators
inline const QColor Engraved(150, 160, 192);  // labels printed on the body

// Hands one finished picture to the generator's output, under its bitmap id.
using ImageSink = std::function<void(int id, const QImage& image)>;

// An empty picture with an alpha channel, to draw into with anti-aliasing.
QImage Canvas(int width, int height);

// Turns a drawn picture into a skin bitmap: pixels that are mostly see-through become magenta,
// the rest are laid over the matte colour, so anti-aliased edges do not fringe pink.
QImage Flatten(const QImage& drawn, const QColor& matte);

// Draws text in the small font with its top-left cell corner at (x, y); returns the advance.
int DrawSmallText(QImage& image, int x, int y, const QString& text, const QColor& colour);
int SmallTextWidth(const QString& text);

// Draws a pattern of '#' and '.' rows separated by blanks; returns the width of its rows.
int DrawPattern(QImage& image, int x, int y, const char* rows, const QColor& colour);

// Draws capitals of the 3 x 5 indicator font, one blank column between letters.
void DrawTinyText(QImage& image, int x, int y, const char* text, const QColor& colour);

// A sunken frame: dark on the top and left edges, light on the bottom and right.
void Sunken(QPainter& p, QRect r);
// A window's body colour with its outer edge: a dark outline with a light bevel inside it.
QImage WindowBody(int width, int height);

// A window's 336 x 18 title strip with its name between two grip bands.
QImage TitleStrip(bool active, const QString& name);

void DrawButtons(const ImageSink& sink);
void DrawPlaylistArt(const ImageSink& sink);
void DrawPanels(const ImageSink& sink);
void DrawFonts(const ImageSink& sink);

} // namespace skin
