// The bitmap button: which image each state shows, the press shift, derived images, the
// tooltip switch and the menu.
#include "TestEvents.h"

#include "winplayer/skin/SkinButton.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A skin of stripes, so that a copied background can be told from a misplaced one.
QImage StripedSkin() {
    // Red rises with x and green with y, so within 120 x 60 every pixel differs. A background
    // copied from the wrong place therefore shows.
    QImage skin(120, 60, QImage::Format_RGB32);
    for (int y = 0; y < skin.height(); ++y)
        for (int x = 0; x < skin.width(); ++x) skin.setPixel(x, y, qRgb(x * 2, y * 4, 90));
    return skin;
}

// The button's picture, where the image is not see-through, equals the image drawn at `at`.
void ExpectShows(const SkinButton& button, int id, QPoint at) {
    // Compares only pixels that are not magenta in the image and fall inside the picture. At least
    // one must be compared, so an all-magenta or off-picture image cannot pass unnoticed.
    QImage image = LoadSkinImage(id), picture = button.Render();
    int compared = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y);
            if ((pixel & 0xFFFFFF) == SkinMagenta || !picture.rect().contains(at + QPoint(x, y))) continue;
            ASSERT_EQ(picture.pixel(at + QPoint(x, y)), pixel) << id << " at " << x << "," << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// Every button sits at (30, 20) on the owner, so button point (0, 5) lies over skin pixel (30,
// 25). The owner deletes the buttons with the fixture.
struct Buttons : ::testing::Test {
    QWidget owner;
    QImage skin = StripedSkin();
    SkinButton* Make(bool checkMode, int i0, int i1, int i2 = 0, int i3 = 0) {
        auto* button = new SkinButton(&owner, checkMode);
        button->move(30, 20);
        // Each image id is paired with magenta as its transparent colour, and unused slots pass 0.
        // A return of 0 is expected.
        EXPECT_EQ(
            button->SetBitmaps(&skin, i0, SkinMagenta, i1, SkinMagenta, i2, SkinMagenta, i3, SkinMagenta), 0);
        // The size comes from the images, and the transparent background with no border lets
        // Render be compared pixel for pixel.
        button->SizeToContent();
        button->DrawTransparent();
        button->SetDrawBorder(false);
        return button;
    }
};

TEST_F(Buttons, PlayButtonShowsAnImagePerState) {
    // ImageIndex selects among the ids in the order given: 0 hover, 1 rest, 2 pressed, 3 disabled.
    // With four images there is no press shift.
    SkinButton* play = Make(false, 197, 198, 199, 215);
    ASSERT_EQ(play->size(), QSize(24, 23));
    EXPECT_EQ(play->PressOffset(), QPoint(0, 0));
    EXPECT_EQ(play->ImageIndex(), 1);
    ExpectShows(*play, 198, {0, 0});
    Hover(play, {5, 5});
    EXPECT_EQ(play->ImageIndex(), 0);
    ExpectShows(*play, 197, {0, 0});
    Press(play, {5, 5});
    EXPECT_EQ(play->ImageIndex(), 2);
    ExpectShows(*play, 199, {0, 0});
    // Releasing while still over the button returns it to the hover image, and leaving returns it
    // to rest.
    Release(play, {5, 5});
    EXPECT_EQ(play->ImageIndex(), 0);
    Leave(play);
    EXPECT_EQ(play->ImageIndex(), 1);
    play->setEnabled(false);
    EXPECT_EQ(play->ImageIndex(), 3);
    ExpectShows(*play, 215, {0, 0});
}

TEST_F(Buttons, TwoImageButtonShiftsItsFirstImageWhilePressed) {
    // With only two images the pressed state reuses the first one, drawn shifted by (1, 1).
    SkinButton* about = Make(false, 150, 149);
    EXPECT_EQ(about->PressOffset(), QPoint(1, 1));
    Press(about, {3, 3});
    EXPECT_EQ(about->ImageIndex(), 2);
    ExpectShows(*about, 150, {1, 1});
    // The column uncovered by the shift shows the skin under the button.
    EXPECT_EQ(about->Render().pixel(0, 5), skin.pixel(30, 25));
}

TEST_F(Buttons, DisabledWithoutItsImageShowsOnlyTheSkin) {
    // With no fourth image, disabling leaves no image to draw (index -1), and the picture is
    // exactly the skin under the button.
    SkinButton* load = Make(false, 156, 218, 219);
    load->setEnabled(false);
    EXPECT_EQ(load->ImageIndex(), -1);
    EXPECT_EQ(load->Render(), skin.copy(load->geometry()));
}

TEST_F(Buttons, CheckModeShowsTheFourCheckStates) {
    // In check mode a click toggles the check to 1. Checked shows 2 under the mouse and 3 away
    // from it; unchecking returns to 1.
    SkinButton* channel = Make(true, 186, 185, 184, 187);
    EXPECT_EQ(channel->ImageIndex(), 1);
    Hover(channel, {4, 4});
    EXPECT_EQ(channel->ImageIndex(), 0);
    Press(channel, {4, 4});
    Release(channel, {4, 4});
    EXPECT_EQ(channel->GetCheck(), 1);
    EXPECT_EQ(channel->ImageIndex(), 2);
    Leave(channel);
    EXPECT_EQ(channel->ImageIndex(), 3);
    ExpectShows(*channel, 187, {0, 0});
    channel->SetCheck(0);
    EXPECT_EQ(channel->ImageIndex(), 1);
}

TEST_F(Buttons, DraggingOntoTheButtonDoesNotLightItUp) {
    SkinButton* stop = Make(false, 202, 201, 200, 212);
    // A move with the button held, as when dragging in from elsewhere, sets no hover. A plain move
    // does, and a move to x = 60, outside the button, clears it.
    DragMove(stop, {6, 6});
    EXPECT_FALSE(stop->IsHover());
    Hover(stop, {6, 6});
    EXPECT_TRUE(stop->IsHover());
    Hover(stop, {60, 6});
    EXPECT_FALSE(stop->IsHover());
}

TEST_F(Buttons, DerivedImagesAndPressStyles) {
    QImage source = LoadSkinImage(197);
    // GreyCopy and DarkerCopy in the second slot derive that image from the first.
    SkinButton* grey = Make(false, 197, SkinButton::GreyCopy);
    SkinButton* darker = Make(false, 197, SkinButton::DarkerCopy);
    QImage greyPicture = grey->Render(), darkerPicture = darker->Render();
    QPoint centre(12, 11);
    QRgb pixel = source.pixel(centre);
    // Luma weights, truncated: (100, 200, 50) gives 29.9 + 117.4 + 5.7 = 153.
    int level = static_cast<int>(0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel));
    EXPECT_EQ(greyPicture.pixel(centre), qRgb(level, level, level));
    // Takes 15 % off each channel, truncated: 200 becomes 170.
    auto dark = [](int v) { return static_cast<int>(v - 0.15 * v); };
    EXPECT_EQ(darkerPicture.pixel(centre), qRgb(dark(qRed(pixel)), dark(qGreen(pixel)), dark(qBlue(pixel))));

    // Style 1 returns 0 and moves the pressed image down by 2. Style 3 returns 6 and leaves that
    // offset as it was.
    EXPECT_EQ(grey->SetPressedStyle(1), 0);
    EXPECT_EQ(grey->PressOffset(), QPoint(0, 2));
    EXPECT_EQ(grey->SetPressedStyle(3), 6);
    EXPECT_EQ(grey->PressOffset(), QPoint(0, 2));
}

TEST_F(Buttons, TooltipFollowsTheProgramSwitchAndRearmsOnLeave) {
    SkinButton* play = Make(false, 197, 198, 199, 215);
    // The owner must be shown for QToolTip to display anything.
    owner.show();
    auto ask = [&] {
        // The previous tip is hidden and awaited first, so a stale tip cannot be read as the
        // answer.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        // A ToolTip help event sent directly stands in for the hover delay.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), play->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(play, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    play->SetTooltipText("Play");
    EXPECT_EQ(ask(), "Play");
    // Called on the class, so the switch is not tied to one button.
    SkinButton::SetToolTipsOff(true);
    EXPECT_EQ(ask(), "");
    SkinButton::SetToolTipsOff(false);
    EXPECT_EQ(ask(), "Play");
    // Passing false silences this button only. The Leave below turns its tip back on.
    play->SetTooltipText("Play", false);
    EXPECT_EQ(ask(), "");
    Leave(play);
    EXPECT_EQ(ask(), "Play");
    // Hidden so the tip cannot carry into later tests.
    QToolTip::hideText();
}

TEST_F(Buttons, MenuButtonDrawsPressedAndPostsTheChosenCommand) {
    SkinButton* add = Make(false, 156, 218, 219);
    owner.show();
    // Each action's data carries the command id that MenuCommand reports.
    auto* menu = new QMenu;
    menu->addAction("Files")->setData(32771);
    menu->addAction("Folder")->setData(32772);
    add->SetMenu(menu);
    QMenu* prepared = nullptr;
    add->SetMenuCallback([&](QMenu* opened) { prepared = opened; });
    QSignalSpy clicks(add, &QAbstractButton::clicked);
    QSignalSpy commands(add, &SkinButton::MenuCommand);

    bool drawnPressed = false;
    auto choose = [&](bool pick) {
        // The zero-delay timer fires inside the event loop that runs while click() shows the menu.
        // It records whether the button is drawn pressed, then picks the second action with Return
        // or cancels with Escape.
        QTimer::singleShot(0, [&, pick] {
            drawnPressed = add->IsMenuShown() && add->ImageIndex() == 2;
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            if (pick) {
                popup->setActiveAction(popup->actions().at(1));
                QTest::keyClick(popup, Qt::Key_Return);
            } else {
                QTest::keyClick(popup, Qt::Key_Escape);
            }
        });
        add->click();
    };
    choose(true);
    EXPECT_TRUE(drawnPressed);
    EXPECT_EQ(prepared, menu);
    // Once click() returns the menu is closed, and clicked has fired once.
    EXPECT_FALSE(add->IsMenuShown());
    EXPECT_EQ(clicks.count(), 1);
    // MenuCommand arrives later than the click, hence the wait. It carries the chosen action's
    // data.
    ASSERT_TRUE(commands.wait(1000));
    EXPECT_EQ(commands.at(0).at(0).toInt(), 32772);

    // A cancelled menu still counts as a click. processEvents lets any queued command show before
    // the count is checked.
    choose(false);
    EXPECT_EQ(clicks.count(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.count(), 1);
}

} // namespace
