// The slider's mapping between values and pixels, its mouse and key handling and its picture.
#include "TestEvents.h"

#include "winplayer/skin/SkinSlider.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The volume slider as the main window sets it up: 52 x 11 track, 5 x 11 thumb, 0 to 200.
struct VolumeSlider : ::testing::Test {
    // 161 and 160 are the plain and filled track, 162 and 163 the thumb and its lit form.
    SkinSlider slider;
    void SetUp() override {
        ASSERT_TRUE(slider.SetChannelBitmaps(161, 160, false));
        ASSERT_TRUE(slider.SetThumbBitmaps(162, 163, false));
        slider.SetRange(0, 200);
        // The page size of 10 is the step for arrow and page keys alike.
        slider.SetPageSize(10);
    }
    void Key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    }
};

TEST_F(VolumeSlider, MapsValuesToThumbCentresAndBack) {
    EXPECT_EQ(slider.size(), QSize(52, 11));
    // The 5-wide thumb's centre runs from 2 to 49, a travel of 47. ValueToPixel(100) is 2 +
    // trunc(23.5) = 25.
    EXPECT_EQ(slider.ValueToPixel(0), 2);
    EXPECT_EQ(slider.ValueToPixel(200), 49);
    EXPECT_EQ(slider.ValueToPixel(100), 25);
    EXPECT_EQ(slider.ValueToPixel(50), 13); // 2 + trunc(50 / 200 * 47)
    EXPECT_EQ(slider.PixelToValue(25), 97); // trunc(23 / 47 * 200)
    // trunc(24 / 47 * 200) = trunc(102.1) = 102.
    EXPECT_EQ(slider.PixelToValue(26), 102);
    // Margins of 3 left and 4 right narrow the centre's travel to 5 through 45.
    slider.SetMargins(3, 0, 4, 0);
    EXPECT_EQ(slider.ValueToPixel(0), 5);
    EXPECT_EQ(slider.ValueToPixel(200), 45);
}

TEST_F(VolumeSlider, EmptyRangeOrTrackNeverDividesByZero) {
    // With a single-value range, every pixel maps back to that value and the value sits at the
    // left end. Render must cope too.
    slider.SetRange(7, 7);
    slider.SetPos(7);
    EXPECT_EQ(slider.ValueToPixel(7), 2);
    EXPECT_EQ(slider.PixelToValue(30), 7);
    slider.Render();

    SkinSlider narrow;
    // A track exactly as wide as its thumb has no travel, so a press cannot move the value.
    narrow.resize(5, 11);
    ASSERT_TRUE(narrow.SetThumbBitmaps(162, 0, false));
    EXPECT_EQ(narrow.PixelToValue(3), 0);
    Press(&narrow, QPoint(4, 5));
    EXPECT_EQ(narrow.Value(), 0);
}

TEST_F(VolumeSlider, ClickBesideTheThumbJumpsClickOnItKeepsTheGrip) {
    // A press away from the thumb jumps the value to the pressed pixel and starts a drag.
    Press(&slider, QPoint(40, 5));
    EXPECT_EQ(slider.Value(), slider.PixelToValue(40));
    EXPECT_TRUE(slider.IsDragging());
    Release(&slider, QPoint(40, 5));
    EXPECT_FALSE(slider.IsDragging());

    slider.SetPos(100); // centre at 25
    // A press 2 pixels right of centre keeps the value and the 2-pixel grip. The move to 37 then
    // puts the centre at 35.
    Press(&slider, QPoint(27, 5));
    EXPECT_EQ(slider.Value(), 100);
    DragMove(&slider, QPoint(37, 5));
    EXPECT_EQ(slider.Value(), slider.PixelToValue(35));
    // Drags past either end clamp to the range.
    DragMove(&slider, QPoint(500, 5));
    EXPECT_EQ(slider.Value(), 200);
    DragMove(&slider, QPoint(-500, 5));
    EXPECT_EQ(slider.Value(), 0);
    Release(&slider, QPoint(-500, 5));
    // After release, plain moves change nothing.
    Hover(&slider, QPoint(40, 5));
    EXPECT_EQ(slider.Value(), 0);
}

TEST_F(VolumeSlider, KeysStepByThePageAndStopAtTheEnds) {
    // Up and PageUp add the page and Down and PageDown subtract it, clamped at the ends. End and
    // Home jump to the ends, and Left and Right do nothing.
    const struct {
        int Key, From, To;
    } cases[] = {
        {Qt::Key_Up, 100, 110},      {Qt::Key_PageUp, 100, 110}, {Qt::Key_Down, 100, 90},
        {Qt::Key_PageDown, 100, 90}, {Qt::Key_Up, 195, 200},     {Qt::Key_Down, 5, 0},
        {Qt::Key_End, 100, 200},     {Qt::Key_Home, 100, 0},     {Qt::Key_Left, 100, 100},
        {Qt::Key_Right, 100, 100},
    };
    for (const auto& c : cases) {
        slider.SetPos(c.From);
        Key(c.Key);
        EXPECT_EQ(slider.Value(), c.To) << c.Key;
    }
}

TEST_F(VolumeSlider, NewRangeLeavesTheValueUntilTheNextSetPos) {
    slider.SetPos(150);
    // SetRange does not clamp the current value; only the next SetPos does. A value below the
    // range clamps to its low end.
    slider.SetRange(0, 100);
    EXPECT_EQ(slider.Value(), 150);
    slider.SetPos(slider.Value());
    EXPECT_EQ(slider.Value(), 100);
    slider.SetPos(-3);
    EXPECT_EQ(slider.Value(), 0);
}

TEST_F(VolumeSlider, WheelLeavesTheValueToTheOwner) {
    slider.SetPos(50);
    // One notch of 120 upward. The event is left unaccepted, so it can pass on to the parent.
    QWheelEvent wheel(QPointF(20, 5), slider.mapToGlobal(QPointF(20, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&slider, &wheel);
    EXPECT_EQ(slider.Value(), 50);
    EXPECT_FALSE(wheel.isAccepted());
}

TEST_F(VolumeSlider, PaintsTheFilledTrackUpToTheThumbAndTheThumbOnIt) {
    QImage channel = LoadSkinImage(161), active = LoadSkinImage(160), thumb = LoadSkinImage(162);
    // The thumb is 5 wide, so centre 25 covers columns 23 to 27.
    slider.SetPos(100); // centre 25: thumb on columns 23 to 27
    QImage picture = slider.Render().convertToFormat(QImage::Format_RGB32);
    const int row = 5;
    // Left of the thumb the filled track 160 shows, right of it the plain 161, each at the same
    // column as in its bitmap.
    EXPECT_EQ(picture.pixel(10, row), active.pixel(10, row));
    EXPECT_EQ(picture.pixel(40, row), channel.pixel(40, row));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(picture.pixel(23 + x, row), thumb.pixel(x, row)) << x;
    EXPECT_NE(picture.pixel(10, row), picture.pixel(40, row));

    // While dragging the thumb lights up.
    QImage lit = LoadSkinImage(163);
    // A press on the centre starts a drag, and column 25 then shows the lit thumb's column 2.
    Press(&slider, QPoint(25, 5));
    picture = slider.Render().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture.pixel(25, row), lit.pixel(2, row));
}

TEST(SkinSlider, MissingBitmapsFailAndLeaveTheGroupEmpty) {
    SkinSlider slider;
    // An id that does not load makes the call return false, while zeros for both ids succeed.
    // Render must still work afterwards.
    EXPECT_FALSE(slider.SetChannelBitmaps(161, 1, false));
    EXPECT_FALSE(slider.SetThumbBitmaps(9999, 0, false));
    EXPECT_TRUE(slider.SetChannelBitmaps(0, 0, false));
    slider.Render();
}

} // namespace
