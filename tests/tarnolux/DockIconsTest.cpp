// The icon sets: the built-in images, dropped icon files copied and refused, the stored list,
// the badges drawn on the icon, and the icon-set table's keys and drops.

#include "DockIconSets.h"
#include "TRNDockController.h"
#include "TRNDockIconTable.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tarnolux;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

// A scratch XDG data folder, so the dock-icons folder lies in it.
struct DataFolder {
    // The TempFolder member is built before this body runs, so its path is valid here. setenv
    // overwrites any earlier value, and the variable stays set after the struct is gone, so each
    // test that touches the dock-icons folder builds its own DataFolder first.
    DataFolder() { ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1); }
    TempFolder folder;
};

// ARGB32 keeps each pixel exact, so tests can compare pixels with QColor values. The default 256
// px edge makes the 64x64 thumbnail checked later a true scale-down.
QImage square(QColor colour, int size = 256) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An icon family file of one colour, written through Qt's icns support.
std::string writeIcns(const std::string& path, QColor colour) {
    // The format name "icns" selects Qt's icns writer. If that plugin is absent, the write fails
    // and the EXPECT reports the writer's error, but the path is still returned, so the test goes
    // on and fails later at the drop.
    QImageWriter writer(QString::fromStdString(path), "icns");
    EXPECT_TRUE(writer.write(square(colour))) << writer.errorString().toStdString();
    return path;
}

// Returns the filenames in row order, so the whole list can be compared with builtInNames() in one
// assertion.
std::vector<std::string> filenames(const DockIconSets& sets) {
    std::vector<std::string> names;
    for (const auto& r : sets.recordDockIcons) names.push_back(r.filename);
    return names;
}

} // namespace

// The five names must come in this order. Each image must be 128x128 and not transparent black
// (pixel value 0) at its centre, and must differ from every earlier image: the inner loop checks
// each pair once, 10 checks for 5 names. A name outside the list gives a null image.
TEST(DockIcons, FiveBuiltInSetsAreDrawnAndDiffer) {
    const auto& names = TRNDockController::builtInNames();
    ASSERT_EQ(names,
              (std::vector<std::string>{"membran_notes.icns", "speakerball.icns", "speakerball_complex.icns",
                                        "icon_old.icns", "alt_icon.icns"}));
    for (size_t i = 0; i < names.size(); ++i) {
        const QImage image = builtInDockImage(names[i]);
        ASSERT_EQ(image.size(), QSize(128, 128)) << names[i];
        EXPECT_NE(image.pixel(64, 64), 0u) << names[i] << " is empty in the middle";
        for (size_t j = 0; j < i; ++j) EXPECT_NE(image, builtInDockImage(names[j])) << names[i];
    }
    EXPECT_TRUE(builtInDockImage("Tarnolux.icns").isNull());
}

TEST(DockIcons, DroppedIconFilesAreCopiedOnceAndBrokenOnesRefused) {
    DataFolder data;
    const fs::path icons = TRNDockController::dockIconsFolder();
    DockIconSets sets;
    // Adding the built-ins a second time must leave each of the five names only once.
    sets.addBuiltIns();
    sets.addBuiltIns();
    ASSERT_EQ(filenames(sets), TRNDockController::builtInNames());

    const std::string red = writeIcns(data.folder.file("red.icns"), Qt::red);
    // The drop holds one good file and one file that does not exist, and it is accepted. The good
    // file becomes index 5, copied into the dock-icons folder under its own name, with a 64x64
    // thumbnail made from the 256 px icon. The missing file adds no row, as the count of 6 shows.
    ASSERT_TRUE(sets.acceptDockIconDrag({red, data.folder.file("other.icns")}));
    ASSERT_EQ(sets.recordDockIcons.size(), 6u);
    EXPECT_EQ(sets.recordDockIcons[5].filename, (icons / "red.icns").string());
    EXPECT_TRUE(fs::exists(icons / "red.icns"));
    EXPECT_EQ(sets.recordDockIcons[5].tbcol_image.size(), QSize(64, 64));
    EXPECT_EQ(sets.recordDockIcons[5].tbcol_image.pixelColor(32, 32), QColor(Qt::red));
    // The same file again adds nothing.
    EXPECT_FALSE(sets.acceptDockIconDrag({red}));

    // These are refused: a file with an .icns name whose content is no image, a module file and a
    // missing path. None of them may leave a copy in the icons folder, and an empty list is
    // refused as well.
    const std::string broken = data.folder.file("broken.icns");
    std::ofstream(broken) << "icns but not really";
    const std::string module = data.folder.file("tune.mod");
    std::ofstream(module) << "M.K.";
    for (const std::string& refused : {broken, module, data.folder.file("missing.icns")}) {
        EXPECT_FALSE(sets.acceptDockIconDrag({refused})) << refused;
        EXPECT_FALSE(fs::exists(icons / fs::path(refused).filename())) << refused;
    }
    EXPECT_FALSE(sets.acceptDockIconDrag({}));

    // A 48 px PNG is accepted too, so the icns extension is not required; this adds the seventh
    // row, index 6.
    const std::string png = data.folder.file("blue.png");
    ASSERT_TRUE(square(Qt::blue, 48).save(QString::fromStdString(png)));
    EXPECT_TRUE(sets.acceptDockIconDrag({png}));
    ASSERT_EQ(sets.recordDockIcons.size(), 7u);

    // Built-in rows stay; an added one goes with its copy.
    EXPECT_FALSE(sets.removeSet(2));
    // Index 7 is one past the last row (indices 0 to 6) and is refused.
    EXPECT_FALSE(sets.removeSet(7));
    // Removing index 5 deletes the copy of red.icns. The dropped PNG in the scratch folder is
    // untouched, and the blue row moves up to become the last row.
    EXPECT_TRUE(sets.removeSet(5));
    EXPECT_FALSE(fs::exists(icons / "red.icns"));
    EXPECT_TRUE(fs::exists(png));
    EXPECT_EQ(sets.recordDockIcons.back().filename, (icons / "blue.png").string());
}

// Built-ins and two dropped sets are saved, and one copied file is deleted before loading. Loading
// must skip the row whose file is gone, keep the other rows in order, and rebuild the remaining
// thumbnail from its file (a green pixel). A key that was never written loads as an empty list.
TEST(DockIcons, StoredListComesBackWithoutSetsWhoseFileIsGone) {
    DataFolder data;
    DockIconSets sets;
    sets.addBuiltIns();
    ASSERT_TRUE(sets.acceptDockIconDrag({writeIcns(data.folder.file("green.icns"), Qt::green)}));
    ASSERT_TRUE(sets.acceptDockIconDrag({writeIcns(data.folder.file("gone.icns"), Qt::black)}));
    const std::string file = data.folder.file("defaults.plist");
    {
        // The scope ends this UserDefaults before the second one opens the same file.
        mac::UserDefaults defaults(file);
        ASSERT_TRUE(TRNDockController::saveDockRecord(sets.recordDockIcons, "recordDockIcons", defaults));
    }
    fs::remove(fs::path(TRNDockController::dockIconsFolder()) / "gone.icns");
    mac::UserDefaults defaults(file);
    const auto loaded = TRNDockController::loadDockRecordFromKey("recordDockIcons", defaults);
    std::vector<std::string> names = TRNDockController::builtInNames();
    names.push_back((fs::path(TRNDockController::dockIconsFolder()) / "green.icns").string());
    ASSERT_EQ(loaded.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(loaded[i].filename, names[i]);
    EXPECT_EQ(loaded.back().tbcol_image.pixelColor(10, 10), QColor(Qt::green));
    EXPECT_TRUE(TRNDockController::loadDockRecordFromKey("absent", defaults).empty());
}

TEST(DockIcons, NumbersAreDrawnAsColouredBadgesInTheirCorners) {
    const QImage plain = square(Qt::black, 128);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(24);
    // Badge positions are derived from th, the line height of the bold 24 px font. For example,
    // with th = 28 the bottom-left probe is at y = 127 - 1 - 16 = 110 and both top probes are at y
    // = 5 + 16 = 21.
    const int th = QFontMetrics(font).height();
    // Inside each badge, left of its text: bottom left, top left; top right beside its right edge.
    const QPoint bottomLeft(4, 127 - 1 - (th + 4) / 2), topLeft(4, 5 + (th + 4) / 2),
        topRight(123, 5 + (th + 4) / 2);

    // With two numbers, the first gets a red badge at the bottom left and the second a green (0,
    // 0.6, 0) badge at the top left. Without a third number the top right stays black, and the
    // centre is never painted.
    const QImage two = TRNDockController::setDockIconWithNumbers({3, 7}, plain);
    ASSERT_EQ(two.size(), QSize(128, 128));
    EXPECT_EQ(two.pixelColor(bottomLeft), QColor(255, 0, 0));
    EXPECT_EQ(two.pixelColor(topLeft), QColor::fromRgbF(0, 0.6f, 0).toRgb());
    EXPECT_EQ(two.pixelColor(topRight), QColor(Qt::black));
    EXPECT_EQ(two.pixelColor(64, 64), QColor(Qt::black));
    // The digits are drawn in white within the badges.
    int white = 0;
    // Scans a strip th + 5 rows high at the bottom, over x = 7 to 29, counting pixels with
    // lightness above 200. More than 10 of them shows that digits were drawn over the badge.
    for (int y = 128 - th - 5; y < 128; ++y)
        for (int x = 7; x < 30; ++x) white += two.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(white, 10);

    // Zero entries draw no badge, so only the third number, 12, shows, at the top right in (0.8,
    // 0.6, 0).
    const QImage third = TRNDockController::setDockIconWithNumbers({0, 0, 12}, plain);
    EXPECT_EQ(third.pixelColor(bottomLeft), QColor(Qt::black));
    EXPECT_EQ(third.pixelColor(topLeft), QColor(Qt::black));
    EXPECT_EQ(third.pixelColor(topRight), QColor::fromRgbF(0.8f, 0.6f, 0).toRgb());

    // A lone zero leaves the picture unchanged. The result's format may differ, so it is converted
    // to ARGB32 before the comparison.
    const QImage none = TRNDockController::setDockIconWithNumbers({0}, plain);
    EXPECT_EQ(none.convertToFormat(QImage::Format_ARGB32), plain);
}

TEST(DockIconTable, DeleteBeepsOnBuiltInRowsAndDropsTakeIconFilesOnly) {
    DataFolder data;
    DockIconSets sets;
    sets.addBuiltIns();
    ASSERT_TRUE(sets.acceptDockIconDrag({writeIcns(data.folder.file("red.icns"), Qt::red)}));
    TRNDockIconTable table;
    table.reloadData(sets.recordDockIcons);
    ASSERT_EQ(table.rowCount(), 6);
    QSignalSpy beeps(&table, &TRNDockIconTable::beep);
    QSignalSpy deletes(&table, &TRNDockIconTable::deleteDockRecordObject);
    std::vector<std::vector<std::string>> drops;
    QObject::connect(&table, &TRNDockIconTable::acceptDockIconDrag,
                     [&drops](const std::vector<std::string>& files) { drops.push_back(files); });

    // Row 2 is a built-in row, so Backspace only beeps. Delete on row 5, the dropped set, emits
    // deleteDockRecordObject with row index 5.
    table.selectRow(2);
    QTest::keyClick(&table, Qt::Key_Backspace);
    EXPECT_EQ(beeps.count(), 1);
    table.selectRow(5);
    QTest::keyClick(&table, Qt::Key_Delete);
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.front().front().toInt(), 5);

    // Sends a drag-enter to the viewport and sends the drop only if the enter was accepted and the
    // table reports that it is dragging. Returns whether the drop was offered.
    const auto drop = [&](const std::vector<std::string>& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &enter);
        const bool offered = enter.isAccepted() && table.dragging();
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        if (offered) QApplication::sendEvent(table.viewport(), &dropped);
        return offered;
    };
    // A list that starts with new.ICNS (upper-case extension) is offered, and the whole list,
    // x.mod included, is passed to acceptDockIconDrag as it stands. After the drop, dragging() is
    // false again. With the same files in the other order the enter is refused and nothing is
    // emitted.
    EXPECT_TRUE(drop({data.folder.file("new.ICNS"), data.folder.file("x.mod")}));
    EXPECT_FALSE(table.dragging());
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops.front(),
              (std::vector<std::string>{data.folder.file("new.ICNS"), data.folder.file("x.mod")}));
    EXPECT_FALSE(drop({data.folder.file("x.mod"), data.folder.file("new.icns")}));
    EXPECT_EQ(drops.size(), 1u);
}
