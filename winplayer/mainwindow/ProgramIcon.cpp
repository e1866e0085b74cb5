/*
 * Makes the program's icon from skin bitmap 128 with magenta made see-through, or an empty icon
 * when that bitmap is null.
 */
#include "winplayer/mainwindow/ProgramIcon.h"

#include "winplayer/skin/SkinBitmap.h"

#include <QPixmap>

QIcon ProgramIcon() {
    const SkinBitmap icon = MaskedBitmap(LoadSkinImage(128), SkinMagenta);
    return icon.IsNull() ? QIcon() : QIcon(QPixmap::fromImage(icon.Masked));
}
