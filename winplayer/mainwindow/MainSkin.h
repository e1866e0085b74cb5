// The main window's skinned controls: each button, slider and text display at its place with its
// images, ranges and fonts, named by its control id. The owner wires them up.
#pragma once

#include "winplayer/skin/SkinBitmap.h"

#include <QWidget>

// background is the owner's skin picture (it must outlive the controls); the font sheet and the
// digit strip are loaded into the two bitmaps, which the text displays share.
void BuildMainSkinControls(QWidget& owner, const QImage& background, SkinBitmap& fontSheet,
                           SkinBitmap& digitStrip);
