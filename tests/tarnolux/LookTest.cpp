// The spectrum bars, the image knob slider, the image-and-text cell and the textured header on
// the offscreen platform.

#include "FrequenzWindow.h"
#include "TRNFrequenzView.h"
#include "TRNImageAndTextCell.h"
#include "TRNMetalColumnHeader.h"
#include "TRNSlider.h"
#include "modplayer.h"

#include <QListWidget>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using tarnolux::TRNFrequenzView;

namespace {

// Drives the spectrum view and its window, the image knob slider, the image-and-text delegate and
// the textured table header on screen, then checks their geometry, values and grabbed pixels. The
// Spectrum fixture makes a silent player the view's controller and feeds levels through the view's
// levelSource callback, which returns the fixture's array, or null while source is false. A tenth
// of a second is modelled as one setFreqenz fetch followed by two drawFreqenz falls. Tests call
// steps() first, so the player's freqSteps reaches the view before any fetch. Every widget is
// sized and shown before its pixels are grabbed.
struct Spectrum : ::testing::Test {
    Spectrum() : player({tarnolux::MikModDriver::NoSound, false}) {
        view.setController3(&player);
        // Levels are strings, and every bar starts at "0", so only the bars a test sets will rise.
        levels.fill("0");
        view.levelSource = [this] { return source ? &levels : nullptr; };
        view.resize(300, 110);
        view.show();
    }
    // Writes the bar count into the player and lets the view fetch once, so stepAnz, step and
    // barRect reflect the new count before anything is checked.
    void steps(int n) {
        player.freqSteps = n;
        view.setFreqenz();
    }
    // One fetch and two falls, as the timers run them in 0.1 s.
    std::vector<int> tenthOfASecond(int bar) {
        view.setFreqenz();
        std::vector<int> heights;
        for (int i = 0; i < 2; ++i) {
            view.drawFreqenz();
            heights.push_back(view.barHeight(bar));
        }
        return heights;
    }
    tarnolux::modplayer player;
    TRNFrequenzView view;
    TRNFrequenzView::Levels levels;
    bool source = true;
};

TEST_F(Spectrum, BarsShareTheWidthInWholeSteps) {
    steps(20);
    EXPECT_EQ(view.stepAnz(), 20);
    // With 20 bars the whole step is 14 points and bars begin 2 points in, so bar 20 sits at 2 +
    // 20 × 14 = 282. Index 20 is laid out too, so indices run up to the count itself. Each bar, at
    // 13.7 points, is narrower than its step.
    EXPECT_EQ(view.step(), 14);
    EXPECT_DOUBLE_EQ(view.barRect(0).x(), 2);
    EXPECT_DOUBLE_EQ(view.barRect(20).x(), 282);
    EXPECT_NEAR(view.barRect(7).width(), 13.7, 1e-9);
}

TEST_F(Spectrum, TheBarCountIsKeptWithinTheArrays) {
    struct Case {
        int field, used, step;
    };
    // Counts of 1 or less give one bar with a 295-point step, and counts of 100 or more stop at
    // 100 bars with a 2-point step. The level is raised on every pass so each case fetches a value
    // that differs from the last, since an unchanged level would not lift a falling bar.
    int level = 300;
    for (const Case c : {Case{0, 1, 295}, Case{-4, 1, 295}, Case{1, 1, 295}, Case{100, 100, 2},
                         Case{101, 100, 2}, Case{100000, 100, 2}}) {
        SCOPED_TRACE(c.field);
        levels[100] = levels[101] = std::to_string(++level);
        steps(c.field);
        EXPECT_EQ(view.stepAnz(), c.used);
        EXPECT_EQ(view.step(), c.step);
        view.drawFreqenz();
        // Drawing must still produce an image at either bound of the count.
        EXPECT_FALSE(view.grab().isNull());
        if (c.used == 100) {
            EXPECT_EQ(view.barHeight(100), level);
            // With the most bars, bar 100 shows its fetched level exactly and ends within kWidth.
            EXPECT_LE(view.barRect(100).right(), TRNFrequenzView::kWidth);
        }
    }
}

TEST_F(Spectrum, ABarFallsTenUnitsEveryTwentiethWhileItsLevelStays) {
    steps(20);
    levels[3] = "300";
    // After fetching 300, the first draw shows 300 and the second 290. The same level at the next
    // fetch lets the bar fall on to 280 and 270.
    EXPECT_EQ(tenthOfASecond(3), (std::vector<int>{300, 290}));
    // Heights are drawn at three units per point, so 290 units are 96.67 points.
    EXPECT_DOUBLE_EQ(view.barRect(3).height(), 290 / 3.0);
    EXPECT_EQ(tenthOfASecond(3), (std::vector<int>{280, 270})) << "the same level does not lift it";
    levels[3] = "150";
    // A new level sets the bar even when it is lower than the current height: 270 becomes 150,
    // then 140.
    EXPECT_EQ(tenthOfASecond(3), (std::vector<int>{150, 140})) << "a new level does";
    // Back ends without levels: the bars keep falling, below zero too (nothing drawn).
    source = false;
    // From 140, eight tenths of two falls each take 160 units off, leaving −20.
    for (int i = 0; i < 8; ++i) tenthOfASecond(3);
    EXPECT_EQ(view.barHeight(3), -20);
    // A level that changes every tenth never falls by more than ten.
    source = true;
    for (int i = 0; i < 10; ++i) {
        const int level = i % 2 ? 200 : 120;
        levels[3] = std::to_string(level);
        // When the level drops from 200 to 120, the bar reads 120 and then 110, so no reading goes
        // below the new level less ten.
        for (int h : tenthOfASecond(3)) EXPECT_GE(h, level - 10);
    }
}

TEST_F(Spectrum, NothingIsFetchedOrDrawnWhileTheWindowIsHidden) {
    steps(20);
    levels[0] = "90";
    tenthOfASecond(0);
    view.hide();
    levels[0] = "300";
    // Level 90 gave 90 and then 80. While the view is hidden neither the fetch nor the falls run,
    // so the bar holds at 80 and the 300 is not read until the view is shown again.
    EXPECT_EQ(tenthOfASecond(0), (std::vector<int>{80, 80}));
    view.show();
    EXPECT_EQ(tenthOfASecond(0), (std::vector<int>{300, 290}));
}

TEST_F(Spectrum, BarsAreDrawnBottomUpWithScanLines) {
    steps(20);
    view.colorBack = [] { return QColor(Qt::black); };
    view.colorBars = [] { return QColor(Qt::red); };
    levels[1] = "300";
    levels[2] = "30";
    levels[21] = "300";
    view.setFreqenz();
    view.drawFreqenz();
    const QImage image = view.grab().toImage();
    const int bottom = image.height() - 1;
    const auto at = [&](int x, int up) { return image.pixelColor(x, bottom - up); };
    // Bar 1 starts at 2 + 1 × 14 = 16 and bar 2 at 30; sampling 5 points in lands inside each bar.
    const int bar1 = 14 + 2 + 5, bar2 = 28 + 2 + 5;
    EXPECT_EQ(at(bar1, 1), QColor(Qt::red));
    EXPECT_EQ(at(bar1, 0), QColor(Qt::black)) << "scan line";
    // Level 300 fills 100 points at three units per point, so row 99 is bar colour and row 101 is
    // back colour. Level 30 gives 10 points, checked at rows 9 and 11.
    EXPECT_EQ(at(bar1, 99), QColor(Qt::red));
    EXPECT_EQ(at(bar1, 101), QColor(Qt::black)) << "300 units are 100 points";
    EXPECT_EQ(at(bar2, 9), QColor(Qt::red));
    EXPECT_EQ(at(bar2, 11), QColor(Qt::black));
    // Level 21 was set, yet bar 21 stays at zero because only 20 bars are counted.
    EXPECT_EQ(view.barHeight(21), 0) << "bars past the count are not used";
}

TEST(SpectrumWindow, TheBarCountFieldAndTheWellsDriveTheView) {
    tarnolux::modplayer player({tarnolux::MikModDriver::NoSound, false});
    tarnolux::FrequenzWindow window(player);
    EXPECT_FALSE(player.spectrumVisible);
    // showFrequenz toggles: this first call shows the window and turns spectrumVisible on, and the
    // second call below hides it and clears the flag.
    window.showFrequenz();
    EXPECT_TRUE(player.spectrumVisible) << "the controller gathers levels only now";
    // The bar count spin box writes straight into the player's freqSteps.
    window.freqSteps->setValue(32);
    EXPECT_EQ(player.freqSteps, 32);
    window.colorBars->setColor(QColor(10, 20, 30, 40));
    // storedColor puts alpha first, as #AARRGGBB: 40, 10, 20 and 30 become 28, 0a, 14 and 1e.
    EXPECT_EQ(window.colorBars->storedColor(), "#280a141e");
    // The view gets a fixed level set of its own, so setFreqenz has something to fetch and takes
    // up the new count and colour.
    window.view()->levelSource = [] {
        static const TRNFrequenzView::Levels none{};
        return &none;
    };
    window.view()->setFreqenz();
    EXPECT_EQ(window.view()->stepAnz(), 32);
    EXPECT_EQ(window.view()->myColorBars, QColor(10, 20, 30, 40));
    // A string that does not parse as a colour leaves the well black.
    window.colorBack->restoreColor("no colour");
    EXPECT_EQ(window.colorBack->color(), QColor(Qt::black));
    window.showFrequenz();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(player.spectrumVisible);
}

struct Slider : ::testing::Test {
    // 217 × 24 with a range of 0–100 gives a knob travel of 200 points, which maps each value to a
    // whole pixel.
    Slider() : slider(Qt::Horizontal) {
        slider.setRange(0, 100);
        slider.resize(217, 24);
        slider.show();
    }
    tarnolux::TRNSlider slider;
};

TEST_F(Slider, AClickOnTheTrackMovesTheKnobThere) {
    const QRect knob = slider.knobRect();
    EXPECT_EQ(knob.size(), QSize(17, 17)) << "the knob image and a point each side";
    // The knob's centre travels over the width less the knob's length.
    const int span = slider.width() - knob.width();
    for (const auto& [value, x] :
         std::vector<std::pair<int, int>>{{0, 8}, {50, 8 + span / 2}, {100, 8 + span}}) {
        SCOPED_TRACE(value);
        // The value is first set away from the target, so each click has to move it.
        slider.setValue(value == 0 ? 100 : 0);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(x, slider.height() / 2));
        EXPECT_EQ(slider.value(), value);
    }
}

TEST_F(Slider, TheKnobIsGrabbedWithinItsImageAndDrawnBlueWhileDragged) {
    slider.setValue(30);
    const QRect knob = slider.knobRect();
    // The press lands 1 point inside the knob's left edge, within its image, so it grabs the knob
    // instead of jumping.
    QTest::mousePress(&slider, Qt::LeftButton, {}, knob.topLeft() + QPoint(1, 8));
    EXPECT_TRUE(slider.isSliderDown());
    EXPECT_EQ(slider.value(), 30) << "grabbing does not move it";
    EXPECT_TRUE(slider.cell()->tracking());
    const QImage pressed = slider.grab().toImage();
    const QColor centre = pressed.pixelColor(knob.center());
    // While tracking, the knob's centre is drawn clearly bluer than red; after release, blue and
    // red lie within 20 of each other.
    EXPECT_GT(centre.blue(), centre.red() + 60) << "the blue knob";
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, knob.topLeft() + QPoint(1, 8));
    EXPECT_FALSE(slider.cell()->tracking());
    const QColor resting = slider.grab().toImage().pixelColor(knob.center());
    EXPECT_LT(std::abs(resting.blue() - resting.red()), 20) << "the grey knob";
    // Just outside the knob the press is a click on the track.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(knob.right() + 3, knob.center().y()));
    EXPECT_GT(slider.value(), 30);
}

TEST_F(Slider, ReplacingTheCellKeepsTicksRangeValueAndAction) {
    QSlider plain(Qt::Horizontal);
    tarnolux::TRNSlider ticked(Qt::Horizontal);
    ticked.setRange(-5, 5);
    ticked.setTickPosition(QSlider::TicksBelow);
    ticked.setTickInterval(1);
    ticked.setValue(2);
    int moved = 0;
    QObject::connect(&ticked, &QSlider::valueChanged, [&] { ++moved; });
    tarnolux::TRNSliderCell* cell = ticked.cell();
    ASSERT_NE(cell, nullptr);
    // awakeFromNib on a slider that already has the image cell keeps the same cell object and
    // leaves ticks, range and value untouched.
    ticked.awakeFromNib();
    EXPECT_EQ(ticked.cell(), cell) << "a slider with the image cell keeps it";
    EXPECT_EQ(ticked.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(ticked.minimum(), -5);
    EXPECT_EQ(ticked.maximum(), 5);
    EXPECT_EQ(ticked.value(), 2);
    ticked.setValue(3);
    // The valueChanged connection made earlier still fires exactly once for the next change.
    EXPECT_EQ(moved, 1);
}

TEST(ImageAndTextCell, ImageFrameAndSize) {
    using tarnolux::TRNImageAndTextCell;
    // A cell 21 high leaves 5 spare points, and the 16-point image goes 3 right and 3 down. With
    // no spare height the image sits at the cell's top, and an empty image size gives an empty
    // frame.
    EXPECT_EQ(TRNImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 100, 21), QSize(16, 16)),
              QRect(13, 23, 16, 16));
    EXPECT_EQ(TRNImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 100, 16), QSize(16, 16)),
              QRect(13, 20, 16, 16));
    EXPECT_TRUE(TRNImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 100, 21), QSize()).isEmpty());

    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), "Main Library");
    QPixmap icon(16, 16);
    icon.fill(Qt::green);
    model.setData(model.index(0, 0), icon, Qt::DecorationRole);
    model.setData(model.index(1, 0), "Main Library");
    TRNImageAndTextCell cell;
    QStyleOptionViewItem option;
    option.decorationSize = QSize(16, 16);
    // The two rows differ only in the icon, so the width difference is the image's share alone and
    // the heights match.
    const QSize with = cell.sizeHint(option, model.index(0, 0));
    const QSize without = cell.sizeHint(option, model.index(1, 0));
    EXPECT_EQ(with.width() - without.width(), 16) << "image width + 3 against 3";
    EXPECT_EQ(with.height(), without.height());
}

TEST(ImageAndTextCell, ASelectedRowIsTiledWithTheHighlightAndItsTextIsWhite) {
    QListWidget list;
    list.setItemDelegate(new tarnolux::TRNImageAndTextCell(&list));
    list.setIconSize(QSize(16, 16));
    QPixmap icon(16, 16);
    icon.fill(Qt::green);
    list.addItem(new QListWidgetItem(QIcon(icon), "WWWWWWWW"));
    list.addItem("Other");
    list.resize(200, 100);
    list.show();
    const auto grabRow = [&] {
        const QRect rect = list.visualRect(list.model()->index(0, 0));
        return std::make_pair(list.viewport()->grab().toImage(), rect);
    };
    const auto [plain, rect] = grabRow();
    // Sampling 3 + 8 points in hits the middle of the 16-point image in an unselected row.
    EXPECT_EQ(plain.pixelColor(rect.x() + 3 + 8, rect.center().y()), QColor(Qt::green))
        << "image 3 points in";

    list.setCurrentRow(0);
    // Selected without focus, the highlight must be grey; the red limit of 230 keeps a white
    // background from passing.
    list.clearFocus();
    const auto [grey, unusedGrey] = grabRow();
    const QColor greyEnd = grey.pixelColor(rect.right() - 2, rect.center().y());
    EXPECT_LT(std::abs(greyEnd.red() - greyEnd.blue()), 25) << "grey without the focus";
    EXPECT_LT(greyEnd.red(), 230);

    list.activateWindow();
    list.setFocus();
    // Focus needs an active window, so the test waits for one before grabbing the blue highlight.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    ASSERT_TRUE(list.hasFocus());
    const auto [blue, unusedBlue] = grabRow();
    const QColor end = blue.pixelColor(rect.right() - 2, rect.center().y());
    EXPECT_GT(end.blue(), end.red() + 60) << "blue with the focus";
    // Somewhere in the text a pure white pixel.
    bool white = false;
    // The search runs over the grey, unfocused grab from 26 points in, past the image, so the text
    // must be white even without focus.
    for (int x = rect.x() + 26; x < rect.x() + 120 && !white; ++x)
        for (int y = rect.top(); y <= rect.bottom() && !white; ++y)
            white = grey.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white);
}

TEST(MetalColumnHeader, TheTableKeepsItsColumnsAcrossTheSwitch) {
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({"Name", "Time", "Size"});
    QTableView table;
    table.setModel(&model);
    // Section 0 is widened and section 2 hidden before the switch, so the test can see that both
    // survive the header swap.
    table.horizontalHeader()->resizeSection(0, 150);
    table.horizontalHeader()->setSectionHidden(2, true);
    table.resize(400, 200);
    table.show();
    // Passing true replaces the horizontal header with a TRNMetalColumnHeader; a second call with
    // true keeps that same object.
    tarnolux::setMetalColumnHeader(table, true);
    auto* header = qobject_cast<tarnolux::TRNMetalColumnHeader*>(table.horizontalHeader());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->sectionSize(0), 150);
    EXPECT_TRUE(header->isSectionHidden(2));
    tarnolux::setMetalColumnHeader(table, true);
    EXPECT_EQ(table.horizontalHeader(), header) << "already textured";

    const QImage image = header->grab().toImage();
    const int h = header->height();
    EXPECT_EQ(image.pixelColor(70, h - 1), QColor(110, 110, 110)) << "the image's last line at the bottom";
    bool dark = false;
    // The title counts as found at any pixel darker than lightness 60 within section 0's 150
    // columns, between the top row and the bottom line.
    for (int x = 0; x < 150 && !dark; ++x)
        for (int y = 1; y < h - 1 && !dark; ++y) dark = image.pixelColor(x, y).lightness() < 60;
    EXPECT_TRUE(dark) << "the title";

    // Switching back installs a header of another type, and section 0 keeps its width of 150.
    tarnolux::setMetalColumnHeader(table, false);
    EXPECT_EQ(qobject_cast<tarnolux::TRNMetalColumnHeader*>(table.horizontalHeader()), nullptr);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 150);
}

} // namespace
