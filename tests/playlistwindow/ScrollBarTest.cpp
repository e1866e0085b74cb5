// The skinned scroll bars against an owner that records what they ask of it: the thumb's place
// for the owner's position (also when the owner cannot scroll), clicks that step lines and pages,
// the held arrow's repeat, and thumb drags.
#include "winplayer/playlistwindow/SkinScrollBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class FakeOwner : public ScrollOwner {
  public:
    int ScrollLimit(Qt::Orientation) const override { return Limit; }
    int ScrollPos(Qt::Orientation) const override { return Pos; }
    void ScrollStep(Qt::Orientation, Step step) override {
        Steps.push_back(step);
        const int change = step == LineUp ? -1 : step == LineDown ? 1 : step == PageUp ? -10 : 10;
        Pos = std::clamp(Pos + change, 0, Limit);
    }
    void ScrollByPixels(int dx, int dy) override {
        Scrolls.push_back({dx, dy});
        Pos = std::clamp(Pos + (dx != 0 ? dx : dy / RowHeight()), 0, Limit);
    }
    int RowHeight() const override { return 14; }

    int Limit = 0, Pos = 0;
    std::vector<Step> Steps;
    std::vector<QPoint> Scrolls;
};

struct Bars {
    Bars() {
        parent.resize(400, 300);
        vertical.setGeometry(300, 0, 12, 221);
        horizontal.setGeometry(0, 250, 307, 12);
        parent.show();
    }
    QWidget parent;
    FakeOwner owner;
    SkinVScrollBar vertical{owner, &parent};
    SkinHScrollBar horizontal{owner, &parent};
};

void Press(QWidget& widget, QPoint at) {
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at);
}
void Release(QWidget& widget, QPoint at) {
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
}
void Move(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

void ProcessFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

TEST(SkinScrollBar, ThumbFollowsTheOwnerAndRestsAtItsFirstPlaceWhenTheOwnerCannotScroll) {
    struct Case {
        int limit, pos, vertical, horizontal;
    };
    // Vertical: 221 high, track 123 pixels, thumb from 36 to 159; horizontal: 307 wide, track
    // 232 pixels, thumb from 25 to 256. The thumb takes the integer part of its pixel offset.
    for (const Case& c :
         {Case{0, 0, 36, 25}, Case{0, 5, 36, 25}, Case{100, 0, 36, 25}, Case{100, 40, 36 + 49, 25 + 92},
          Case{100, 100, 221 - 62, 307 - 51}, Case{3, 3, 221 - 62, 307 - 51}}) {
        Bars bars;
        bars.owner.Limit = c.limit;
        bars.owner.Pos = c.pos;
        bars.vertical.ReRead(&bars.parent);
        bars.horizontal.ReRead(&bars.parent);
        EXPECT_EQ(bars.vertical.ThumbPosition(), c.vertical) << c.limit << " " << c.pos;
        EXPECT_EQ(bars.horizontal.ThumbPosition(), c.horizontal) << c.limit << " " << c.pos;
        EXPECT_EQ(bars.vertical.PixelsPerUnit() == 0, c.limit == 0);
    }
}

TEST(SkinScrollBar, AListTooShortToScrollShowsNoVerticalThumbWhileTheHorizontalOneIsAlwaysDrawn) {
    Bars bars;
    bars.vertical.ReRead(&bars.parent);
    bars.horizontal.ReRead(&bars.parent);
    const QImage noRange = bars.vertical.Render(), noRangeH = bars.horizontal.Render();
    bars.owner.Limit = 10;
    bars.vertical.ReRead(&bars.parent);
    bars.horizontal.ReRead(&bars.parent);
    const QImage range = bars.vertical.Render(), rangeH = bars.horizontal.Render();
    // The thumb sits at 36 in both cases: only the bar that can scroll draws it.
    EXPECT_NE(noRange.copy(0, 36, 12, 26), range.copy(0, 36, 12, 26));
    EXPECT_EQ(noRange.copy(0, 100, 12, 20), range.copy(0, 100, 12, 20));
    EXPECT_EQ(noRangeH, rangeH);
    EXPECT_NE(noRangeH.copy(25, 0, 26, 12), noRangeH.copy(100, 0, 26, 12));
}

TEST(SkinScrollBar, ClicksStepLinesOnArrowsAndPagesOnTheTrack) {
    using S = ScrollOwner::Step;
    Bars bars;
    bars.owner.Limit = 100;
    bars.owner.Pos = 50;
    bars.vertical.ReRead(&bars.parent);
    bars.horizontal.ReRead(&bars.parent);
    // A quick click on the down arrow: one line at the release.
    Press(bars.vertical, {5, 221 - 20});
    Release(bars.vertical, {5, 221 - 20});
    // Pressing on the track and releasing over the down arrow pages (the arrow was not pressed).
    Press(bars.vertical, {5, 150});
    Release(bars.vertical, {5, 221 - 20});
    // The track above the thumb pages up.
    Press(bars.vertical, {5, 40});
    Release(bars.vertical, {5, 40});
    EXPECT_EQ(bars.owner.Steps, (std::vector<S>{S::LineDown, S::PageDown, S::PageUp}));

    bars.owner.Steps.clear();
    // The same gesture on the horizontal bar steps one line right; its hit areas reach below it.
    Press(bars.horizontal, {200, 5});
    Release(bars.horizontal, {300, 5});
    Press(bars.horizontal, {5, 5});
    Release(bars.horizontal, {5, 17});
    EXPECT_EQ(bars.owner.Steps, (std::vector<S>{S::LineDown, S::LineUp}));
}

TEST(SkinScrollBar, AHeldArrowStepsAfter250msThenEvery50msAndOnceMoreAtTheRelease) {
    Bars bars;
    bars.owner.Limit = 1000;
    Press(bars.vertical, {5, 221 - 20});
    ProcessFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(bars.owner.Steps.empty());
    ProcessFor(std::chrono::milliseconds(300)); // 500 ms: about five repeats
    const size_t held = bars.owner.Steps.size();
    EXPECT_GE(held, 1u);
    EXPECT_LE(held, 6u);
    Release(bars.vertical, {5, 221 - 20});
    EXPECT_EQ(bars.owner.Steps.size(), held + 1);
    ProcessFor(std::chrono::milliseconds(150));
    EXPECT_EQ(bars.owner.Steps.size(), held + 1); // the repeat ended with the release
    for (ScrollOwner::Step step : bars.owner.Steps) EXPECT_EQ(step, ScrollOwner::LineDown);
}

TEST(SkinScrollBar, DraggingTheThumbScrollsInWholeRowsAndIgnoresTheListMeanwhile) {
    Bars bars;
    bars.owner.Limit = 100;
    bars.vertical.ReRead(&bars.parent);
    Press(bars.vertical, {5, 40});
    // The middle of the track: (97 - 36) / 1.23 = 49 rows down.
    Move(bars.vertical, {5, 97 + 13});
    ASSERT_EQ(bars.owner.Scrolls.size(), 1u);
    EXPECT_EQ(bars.owner.Scrolls[0], QPoint(0, 49 * 14));
    EXPECT_EQ(bars.owner.Pos, 49);
    EXPECT_TRUE(bars.vertical.Dragging());
    // The list's own re-reads leave the thumb under the pointer.
    bars.owner.Pos = 0;
    bars.vertical.ReRead(&bars.parent);
    EXPECT_EQ(bars.vertical.ThumbPosition(), 97);
    Release(bars.vertical, {5, 97 + 13});
    EXPECT_FALSE(bars.vertical.Dragging());
    EXPECT_TRUE(bars.owner.Steps.empty()); // a released drag pages nowhere
    EXPECT_EQ(bars.vertical.ThumbPosition(), 36);

    // An owner that cannot scroll is not asked to, however far the thumb is dragged.
    Bars still;
    Press(still.vertical, {5, 40});
    Move(still.vertical, {5, 150});
    Move(still.horizontal, {150, 5});
    Release(still.vertical, {5, 150});
    EXPECT_TRUE(still.owner.Scrolls.empty());
}
