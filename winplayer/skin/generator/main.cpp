// Draws the player's skin bitmaps and writes each as <id>.png into the given folder.
#include "SkinArt.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <exception>
#include <set>

// Returns 2 on wrong usage and 1 if the folder cannot be made, a drawing throws or any bitmap
// fails to write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    std::set<int> written;
    bool failed = false;
    skin::ImageSink sink = [&](int id, const QImage& image) {
        QString path = folder.filePath(QString::number(id) + ".png");
        // A repeated id counts as a failure and is not saved again; failures are recorded but
        // later bitmaps are still written.
        if (!written.insert(id).second || !image.convertToFormat(QImage::Format_RGB888).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write bitmap %d\n", id);
            failed = true;
        }
    };
    // An exception from a drawing, such as the glyph width check, ends the run before later groups
    // are drawn.
    try {
        skin::DrawFonts(sink);
        skin::DrawPanels(sink);
        skin::DrawButtons(sink);
        skin::DrawPlaylistArt(sink);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return failed ? 1 : 0;
}
