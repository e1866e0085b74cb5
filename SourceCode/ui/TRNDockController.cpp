/*
 * Supplies the program's icon images and applies them. imageNamed resolves a built-in set or reads
 * an icon file, updateAppBundleWithIcon writes an image into the user's icon theme, and
 * updateDockIconWithIcon makes it the running program's window icon. The chosen sets persist as a
 * list of filenames: saveDockRecord writes them, and loadDockRecordFromKey re-reads each image.
 * setDockIconWithNumbers composes a 128-pixel icon with badges painted by drawBadge.
 */
#include "TRNDockController.h"

#include "UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <iostream>

namespace tarnolux {

namespace {

constexpr int IconSize = 128;

QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// One badge: a rounded box from origin (points up from the bottom edge, as the layout is given)
// holding the number.
void drawBadge(QPainter& painter, int index, int number) {
    // The badge is sized from the bold 24-pixel application font, so its box grows with the
    // number: it is tw+12 wide and th+4 high.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(24);
    const QFontMetrics metrics(font);
    const QString text = QString::number(number);
    const int tw = metrics.horizontalAdvance(text), th = metrics.height();
    int tx = 7, ty = 5, bx = 2, by = 1;
    QColor fill(255, 0, 0);
    // Index 0 keeps the defaults, with the text 7 px in and 5 px up from the bottom. Index 1 moves
    // the text and box to the top edge, and index 2 to the top right. Example for index 2: tx =
    // 118 - tw and bx = 113 - tw, so the box always ends at x 125 and the text at x 118, whatever
    // the number's width.
    if (index == 1) {
        ty = IconSize - 5 - th;
        by = ty - 4;
        fill = QColor::fromRgbF(0, 0.6f, 0);
    } else if (index == 2) {
        tx = IconSize - 10 - tw;
        ty = IconSize - 5 - th;
        bx = tx - 5;
        by = ty - 4;
        fill = QColor::fromRgbF(0.8f, 0.6f, 0);
    }
    const int bw = tw + 12, bh = th + 4;
    // From bottom-up points to the image's rows.
    const QRect box(bx, IconSize - by - bh, bw, bh);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, fill);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPath(path);
    painter.setFont(font);
    // Text rows are flipped the same way as the box. For index 1, ty = 123 - th puts the text top
    // at 128 - ty - th = 5, level with the box top.
    painter.drawText(QRect(tx, IconSize - ty - th, tw, th), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

const std::vector<std::string>& TRNDockController::builtInNames() {
    static const std::vector<std::string> names = {"membran_notes.icns", "speakerball.icns",
                                                   "speakerball_complex.icns", "icon_old.icns",
                                                   "alt_icon.icns"};
    return names;
}

std::string TRNDockController::dockIconsFolder() {
    return (dataFolder() + "/Tarnolux/Dock Icons").toStdString();
}

bool TRNDockController::isIconFileName(const std::string& path) {
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    return suffix == "icns" || suffix == "png";
}

QImage TRNDockController::imageNamed(const std::string& filename) {
    if (QImage image = builtInDockImage(filename); !image.isNull()) return image;
    if (filename.empty()) return {};
    QImageReader reader(QString::fromStdString(filename));
    // An icon family holds several sizes; take the largest.
    QImage best;
    // imageCount can be 0 for formats that report no count, so at least one read is made. A failed
    // jump ends the scan, and when two images have equal areas the earlier one is kept.
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (!image.isNull() && image.width() * image.height() > best.width() * best.height()) best = image;
    }
    return best;
}

bool TRNDockController::updateAppBundleWithIcon(const QImage& image) {
    if (image.isNull()) return false;
    const QString folder = dataFolder() + "/icons/hicolor/128x128/apps";
    // Returns false without writing when no data location is known or the folder cannot be made.
    // The image is fitted into 128 by 128, keeping its aspect ratio.
    if (dataFolder().isEmpty() || !QDir().mkpath(folder)) return false;
    return image.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(folder + "/tarnolux.png", "PNG");
}

void TRNDockController::updateDockIconWithIcon(const QImage& image) {
    if (!image.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

bool TRNDockController::saveDockRecord(const std::vector<DockIconRecord>& records, const std::string& key,
                                       mac::UserDefaults& defaults) {
    std::vector<std::string> names;
    for (const auto& record : records) names.push_back(record.filename);
    defaults.setStringArray(key, names);
    if (defaults.synchronize()) return true;
    std::cerr << "Coud not save UserDefaults\n";
    return false;
}

std::vector<DockIconRecord> TRNDockController::loadDockRecordFromKey(const std::string& key,
                                                                     const mac::PropertyList& defaults) {
    std::vector<DockIconRecord> records;
    for (const std::string& name : defaults.stringArrayForKey(key).value_or(std::vector<std::string>{}))
        if (QImage image = imageNamed(name); !image.isNull()) records.push_back({std::move(image), name});
    return records;
}

QImage TRNDockController::setDockIconWithNumbers(const std::vector<int>& numbers, const QImage& plain) {
    QImage icon(IconSize, IconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, IconSize, IconSize), plain);
    for (size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] > 0) drawBadge(painter, i <= 2 ? int(i) : 0, numbers[i]);
    return icon;
}

} // namespace tarnolux
