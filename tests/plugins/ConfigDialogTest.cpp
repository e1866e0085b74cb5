// The configuration dialog's texts, controls and placement (offscreen).
#include "plugins/common/PluginConfigDialog.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a zero-filled PluginInfo with fixed texts and copies the given extensions into
// consecutive slots from slot 0; an empty string leaves its slot blank, which PluginFileTypeText
// then skips, and the comment text carries one non-ASCII byte.
PluginInfo MakeInfo(uint16_t version, std::initializer_list<const char*> extensions) {
    PluginInfo info{};
    info.PluginVersion = version;
    std::strcpy(info.FileDate, "24.12.2023 18:05");
    std::strcpy(info.PluginName, "TFMX Replay");
    std::strcpy(info.CoderText, "Coder");
    std::strcpy(info.CommentText, "Comment \xE4");
    int slot = 0;
    for (const char* extension : extensions) std::strcpy(info.Extensions[slot++], extension);
    return info;
}

// Worked case: 0x0A05 gives the high byte 0x0A as "A" with no leading zero and the low byte 0x05
// as exactly two digits "05", followed by three spaces and the file date in angle brackets.
TEST(PluginVersionText, ShowsHighByteDotAndTwoHexDigits) {
    const struct {
        uint16_t Version;
        const char* Expected;
    } cases[] = {
        {0x0100, "1.00   <24.12.2023 18:05>"},  {0x0A05, "A.05   <24.12.2023 18:05>"},
        {0x1234, "12.34   <24.12.2023 18:05>"}, {0xFF0B, "FF.0B   <24.12.2023 18:05>"},
        {0x0001, "0.01   <24.12.2023 18:05>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PluginVersionText(MakeInfo(c.Version, {"x"})), c.Expected) << c.Version;
}

// With every byte of FileDate set to '9' there is no terminator, and the expected text stops after
// eighteen nines, so the date is read only up to the field's bound and not into what follows it.
TEST(PluginVersionText, StopsAtAFileDateWithoutTerminator) {
    PluginInfo info = MakeInfo(0x0100, {"x"});
    std::memset(info.FileDate, '9', sizeof info.FileDate);
    EXPECT_EQ(PluginVersionText(info), "1.00   <999999999999999999>");
}

// Each filled slot becomes "*.ext", joined by " , "; an empty slot in the middle adds neither an
// entry nor a separator, and the last case fills eight slots, one holding an eleven-character
// name.
TEST(PluginFileTypeText, ListsEveryNonEmptySlot) {
    EXPECT_EQ(PluginFileTypeText(MakeInfo(0x100, {"dw"})), "*.dw");
    EXPECT_EQ(PluginFileTypeText(MakeInfo(0x100, {"tfx", "tfmx", "mdat"})), "*.tfx , *.tfmx , *.mdat");
    EXPECT_EQ(PluginFileTypeText(MakeInfo(0x100, {"a", "", "c"})), "*.a , *.c");
    EXPECT_EQ(PluginFileTypeText(MakeInfo(0x100, {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "elevenchars"})),
              "*.e1 , *.e2 , *.e3 , *.e4 , *.e5 , *.e6 , *.e7 , *.elevenchars");
}

// The dialog starts at the owner's left and bottom and is clamped only on the right and bottom:
// left 900 plus width 400 passes 1024, so x becomes 1024 - 400 = 624; bottom 739 plus height 260
// passes 740, so y becomes 740 - 260 = 480.
TEST(PlaceBelowOwner, PutsTheDialogUnderTheOwnerAndKeepsItInTheWorkArea) {
    const QRect work(0, 0, 1024, 740);
    const QSize size(400, 260);
    const struct {
        RECT Owner;
        QPoint Expected;
    } cases[] = {
        {{100, 100, 436, 239}, {100, 239}},  // room enough: bottom-left corner of the owner
        {{900, 100, 1236, 239}, {624, 239}}, // off the right edge: pulled left
        {{100, 600, 436, 739}, {100, 480}},  // off the bottom: pulled up
        {{800, 650, 1136, 789}, {624, 480}}, // bottom-right corner: pulled left and up
        {{-50, 100, 286, 239}, {-50, 239}},  // the left edge is left alone
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceBelowOwner(c.Owner, work, size), c.Expected) << c.Owner.left;
}

// Swaps in a window-rect provider that answers only for the fake owner handle, and puts the
// previous provider back after each test so later tests see it unchanged.
class ConfigDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        Previous = SetWindowRectProvider([this](HWND window, RECT& rect) {
            if (window != Owner) return false;
            rect = OwnerRect;
            return true;
        });
    }
    void TearDown() override { SetWindowRectProvider(Previous); }

    // Not a real window: only the provider installed in SetUp knows this handle and its rectangle.
    HWND Owner = reinterpret_cast<HWND>(0x1000);
    // RECT is left, top, right, bottom, so the owner spans 40 to 376 across and 30 to 169 down,
    // which puts the dialog at (40, 169).
    RECT OwnerRect{40, 30, 376, 169};
    WindowRectProvider Previous;
};

// Returns a "<missing id>" text instead of a null label, so an absent control fails the comparison
// with a readable value rather than crashing.
QString TextOf(const QWidget& dialog, const char* id) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(id));
    return label != nullptr ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(id));
}

// Controls are looked up by numeric object names; OK is "1", cancel is "2", and the cancel caption
// is expected in German.
TEST_F(ConfigDialog, ShowsTheFiveTextsInItsControls) {
    PluginConfigDialog dialog(MakeInfo(0x0100, {"tfx", "tfmx", "mdat"}), Owner);
    EXPECT_EQ(dialog.objectName(), "5016");
    EXPECT_EQ(dialog.windowTitle(), "Plugin Config Dialog");
    EXPECT_EQ(TextOf(dialog, "5033"), "Name:");
    EXPECT_EQ(TextOf(dialog, "5035"), "TFMX Replay");
    EXPECT_EQ(TextOf(dialog, "5036"), "Coder");
    // The single byte \xE4 is not valid UTF-8 on its own, so showing ä means the dialog decodes
    // the plugin's bytes as a single-byte encoding.
    EXPECT_EQ(TextOf(dialog, "5037"), QString::fromUtf8("Comment ä"));
    EXPECT_EQ(TextOf(dialog, "5038"), "1.00   <24.12.2023 18:05>");
    EXPECT_EQ(TextOf(dialog, "5039"), "*.tfx , *.tfmx , *.mdat");
    auto* ok = dialog.findChild<QPushButton*>("1");
    auto* cancel = dialog.findChild<QPushButton*>("2");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), "Abbrechen");
    auto* group = dialog.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Info");
    QStringList labels;
    // The captions are checked as a set, so their order among the group's children does not
    // matter.
    for (auto* label : group->findChildren<QLabel*>()) labels << label->text();
    for (const char* caption : {"Coder:", "Comment:", "Version:", "Filetype(s):"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(caption))) << caption;
}

// Only the name label is bold; the coder label keeps the dialog's own weight.
TEST_F(ConfigDialog, ShowsTheNameInBold) {
    PluginConfigDialog dialog(MakeInfo(0x0100, {"dw"}), Owner);
    EXPECT_EQ(dialog.findChild<QLabel*>("5035")->font().weight(), QFont::Bold);
    EXPECT_EQ(dialog.findChild<QLabel*>("5036")->font().weight(), dialog.font().weight());
}

TEST_F(ConfigDialog, OpensBelowTheHostWindow) {
    PluginConfigDialog dialog(MakeInfo(0x0100, {"dw"}), Owner);
    dialog.show();
    // The frame's top-left, window border included, has to land on the owner's bottom-left corner.
    EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(40, 169));
}

// The owner begins 100 pixels left of the work area's right edge and 50 above its bottom, so the
// dialog must be pulled left and up until its frame's right and bottom edges meet the work area's.
TEST_F(ConfigDialog, StaysInsideTheWorkAreaWhenTheHostSitsInItsCorner) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    OwnerRect = {work.right() - 100, work.bottom() - 50, work.right() + 236, work.bottom() + 89};
    PluginConfigDialog dialog(MakeInfo(0x0100, {"dw"}), Owner);
    dialog.show();
    const QRect frame = dialog.frameGeometry();
    EXPECT_TRUE(work.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(frame.right(), work.right());
    EXPECT_EQ(frame.bottom(), work.bottom());
}

} // namespace
