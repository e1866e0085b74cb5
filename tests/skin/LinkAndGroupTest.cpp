// The check group box and the hyperlink label.
#include "TestEvents.h"

#include "winplayer/skin/CheckGroupBox.h"
#include "winplayer/skin/LinkLabel.h"

#include "platform/win/MessageBox.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A page holding a group box with one control inside it, one crossing its right edge and one below
// it, placed by SetUp.
struct GroupPage : ::testing::Test {
    QWidget page;
    CheckGroupBox* group = new CheckGroupBox("DirectSound", &page);
    QLabel* inside = new QLabel("Buffer", &page);
    QLineEdit* overlapping = new QLineEdit(&page);
    QLineEdit* outside = new QLineEdit(&page);
    void SetUp() override {
        page.resize(300, 200);
        group->setGeometry(10, 10, 200, 80);
        inside->setGeometry(20, 30, 60, 16);
        // The edit runs from 190 to 250 and crosses the group's right edge at 210, so it is partly
        // inside.
        overlapping->setGeometry(190, 60, 60, 20);
        // It starts at y 120, below the group's bottom at 90.
        outside->setGeometry(10, 120, 60, 20);
    }
};

TEST_F(GroupPage, CheckEnablesExactlyTheControlsInsideTheBox) {
    // Unchecking disables every sibling that overlaps the box, even partly, but not the group
    // itself and not the controls outside it.
    group->SetCheck(0);
    EXPECT_FALSE(inside->isEnabled());
    EXPECT_FALSE(overlapping->isEnabled());
    EXPECT_TRUE(outside->isEnabled());
    EXPECT_TRUE(group->isEnabled());
    group->SetCheck(1);
    EXPECT_EQ(group->GetCheck(), 1);
    EXPECT_TRUE(inside->isEnabled());
    EXPECT_TRUE(overlapping->isEnabled());
}

TEST_F(GroupPage, DisablingTheGroupDisablesItsControlsEvenWhenChecked) {
    group->SetCheck(1);
    // Disabling wins over the check; enabling again restores each control by the check state, so
    // an unchecked group keeps them off.
    group->setEnabled(false);
    EXPECT_FALSE(group->CheckBox()->isEnabled());
    EXPECT_FALSE(inside->isEnabled());
    group->setEnabled(true);
    EXPECT_TRUE(inside->isEnabled());
    group->SetCheck(0);
    group->setEnabled(false);
    group->setEnabled(true);
    EXPECT_FALSE(inside->isEnabled());
}

TEST_F(GroupPage, ClickOnTheCheckBoxReachesTheOwnerAsAClickOfTheGroup) {
    group->SetCheck(0);
    // The inner check box's click is forwarded as the group's own clicked signal, carrying the new
    // checked state.
    QSignalSpy clicks(group, &QGroupBox::clicked);
    group->CheckBox()->click();
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(clicks.at(0).at(0).toBool());
    EXPECT_TRUE(inside->isEnabled());
    EXPECT_EQ(group->CheckBox()->objectName(), "65534");
}

TEST_F(GroupPage, CaptionIsBlanksWiderThanTheCheckBoxText) {
    QFontMetrics metrics(group->font());
    EXPECT_EQ(group->title().trimmed(), "");
    // The title is only blanks, at least 21 pixels wider than the text, while the check box that
    // carries the text sits at x 12 and is 16 pixels wider than the text.
    EXPECT_GE(metrics.horizontalAdvance(group->title()), metrics.horizontalAdvance("DirectSound") + 21);
    EXPECT_EQ(group->CheckBox()->text(), "DirectSound");
    EXPECT_EQ(group->CheckBox()->geometry(), QRect(12, 0, metrics.horizontalAdvance("DirectSound") + 16, 16));
}

// Receives the links opened through the test scheme.
class LinkCatcher : public QObject {
    Q_OBJECT
  public:
    // Each URL the desktop services hand over, in order.
    QList<QUrl> Opened;
  public slots:
    // setUrlHandler calls the slot by its name, so Open has to be a slot, which needs Q_OBJECT and
    // the moc include at the end.
    void Open(const QUrl& url) { Opened.append(url); }
};

struct Links : ::testing::Test {
    QWidget about;
    std::vector<std::string> boxes;
    MessageBoxHandler previous;
    void SetUp() override {
        // Every message box in these tests goes to this recorder, which requires a warning icon
        // and answers OK; TearDown puts back the handler that was there before.
        previous = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
            EXPECT_EQ(type, MB_ICONWARNING);
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxHandler(previous); }
};

TEST_F(Links, EmptyTextShowsTheTargetAndSetUrlKeepsTheText) {
    // With empty text the label shows the URL; SetUrl later changes only the tool tip and the
    // target.
    LinkLabel label("", "tivtest://home", &about);
    EXPECT_EQ(label.text(), "tivtest://home");
    EXPECT_EQ(label.toolTip(), "tivtest://home");
    label.SetUrl("tivtest://elsewhere");
    EXPECT_EQ(label.text(), "tivtest://home");
    EXPECT_EQ(label.toolTip(), "tivtest://elsewhere");
    EXPECT_EQ(label.Url(), "tivtest://elsewhere");
    // The size is fitted to the underlined text, so underlining on hover does not resize the
    // label.
    QFontMetrics underlined([&] {
        QFont font = label.font();
        font.setUnderline(true);
        return font;
    }());
    EXPECT_EQ(label.size(), underlined.size(Qt::TextSingleLine, "tivtest://home"));

    // A right-aligned label keeps its right edge when it is fitted again.
    label.setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The right edge is 100+200-1=299; refitting shrinks the width but keeps that edge and the
    // top.
    label.setGeometry(100, 10, 200, 30);
    label.SetUrl("tivtest://third");
    EXPECT_EQ(label.geometry().right(), 299);
    EXPECT_EQ(label.geometry().top(), 10);
    EXPECT_EQ(label.size(), underlined.size(Qt::TextSingleLine, "tivtest://home"));

    // With no URL the text is used as the target.
    LinkLabel named("Home page", "", &about);
    EXPECT_EQ(named.Url(), "Home page");
}

TEST_F(Links, UnderlineAndColourFollowThePointer) {
    LinkLabel label("Home page", "tivtest://home", &about);
    EXPECT_EQ(label.TextColour(), QColor(0, 0, 238));
    EXPECT_FALSE(label.font().underline());
    // Hover turns the text red and underlined; leaving is waited for up to a second, then the
    // plain colour and no underline must be back.
    Hover(&label, {3, 3});
    EXPECT_TRUE(label.IsOver());
    EXPECT_EQ(label.TextColour(), QColor(255, 0, 0));
    EXPECT_TRUE(label.font().underline());
    Leave(&label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !label.IsOver(); }, 1000));
    EXPECT_EQ(label.TextColour(), QColor(0, 0, 238));
    EXPECT_FALSE(label.font().underline());

    // UnderlineAlways keeps the underline whatever the pointer does.
    label.SetUnderline(LinkLabel::UnderlineAlways);
    EXPECT_TRUE(label.font().underline());
    Hover(&label, {3, 3});
    Leave(&label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !label.IsOver(); }, 1000));
    EXPECT_TRUE(label.font().underline());
}

TEST_F(Links, ClickOpensTheTargetThroughTheDesktopAndMarksItVisited) {
    LinkCatcher catcher;
    // Routing the tivtest scheme to the catcher lets the click be seen without opening anything;
    // the handler is removed right after.
    QDesktopServices::setUrlHandler("tivtest", &catcher, "Open");
    LinkLabel label("Home page", "tivtest://home/page?a=1&b=2", &about);
    Press(&label, {3, 3});
    Release(&label, {3, 3});
    QDesktopServices::unsetUrlHandler("tivtest");
    ASSERT_EQ(catcher.Opened.size(), 1);
    // The query with its & arrives untouched.
    EXPECT_EQ(catcher.Opened[0], QUrl("tivtest://home/page?a=1&b=2"));
    EXPECT_TRUE(label.IsVisited());
    EXPECT_EQ(label.TextColour(), QColor(85, 26, 139));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Links, FailedOpenReportsAndClearsVisited) {
    LinkLabel label("Nowhere", "", &about);
    // SetUrl("") clears the target the constructor took from the text, so opening fails, reports
    // once and clears the visited mark.
    label.SetVisited(true);
    label.SetUrl("");
    Press(&label, {3, 3});
    Release(&label, {3, 3});
    EXPECT_FALSE(label.IsVisited());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Unable to open hyperlink:\n\nThe specified file was not found.");
}

TEST(LinkErrors, EachCodeHasItsText) {
    EXPECT_EQ(HyperlinkErrorMessage(26), "Unable to open hyperlink:\n\nA sharing violation occurred. ");
    EXPECT_EQ(HyperlinkErrorMessage(31), "Unable to open hyperlink:\n\nThere is no application "
                                         "associated\nwith the given filename extension.");
    EXPECT_EQ(HyperlinkErrorMessage(0),
              "Unable to open hyperlink:\n\nThe operating system is out\nof memory or resources.");
    // A code with no text of its own gets the generic message with its number.
    EXPECT_EQ(HyperlinkErrorMessage(99), "Unable to open hyperlink:\n\nUnknown Error (99) occurred.");
}

} // namespace

#include "LinkAndGroupTest.moc"
