// The setup pages: what each shows of the settings, and what OK writes back.
#include "SetupFixture.h"

#include "winplayer/setup/OptionsPage.h"
#include "winplayer/skin/CheckGroupBox.h"
#include "winplayer/skin/SkinButton.h"

#include "platform/win/SharedField.h"

#include <QApplication>
#include <QFocusEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

namespace {

// Every value the three pages show comes from here, e.g. DefaultPlaytime=125 shows as 02:05 and
// DXReplayBufferlen=35280 as 200 ms.
const std::string Options = "[Options]\nForceWaveOut=false\nWarnIllegalType=false\nEnableToolTips=true\n"
                            "SupportSwapFilenames=false\nResolveSubtunes=true\n"
                            "[Parameter]\nDXReplayBufferlen=35280\nWaveOutBufferTime_ms=400\n"
                            "WaveOutNrOfSoundBuffers=8\nChannelSeparationValue=50\n"
                            "[PlaylistParameter]\nDefaultPlaytime=125\nFadeOutTime_ms=2000\n";

TEST(SetupDialog, ShowsItsTabsAndTheStartPage) {
    SetupFixture f(Options);
    // Opening at pages 0 and 2 checks that the page argument picks the starting tab while the tabs
    // themselves stay the same.
    for (int page : {0, 2}) {
        auto dialog = f.Open(page);
        EXPECT_EQ(dialog->windowTitle(), "Tiv Setup");
        auto* tabs = SetupFixture::Find<QTabWidget>(*dialog, 1015);
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(0), " Options ");
        EXPECT_EQ(tabs->tabText(1), " Audio output ");
        EXPECT_EQ(tabs->tabText(2), " File types ");
        EXPECT_EQ(dialog->CurrentPage(), page);
        EXPECT_EQ(SetupFixture::Find<QPushButton>(*dialog, 1)->text(), "OK");
        EXPECT_TRUE(SetupFixture::Find<QPushButton>(*dialog, 1)->isDefault());
        EXPECT_EQ(SetupFixture::Find<QPushButton>(*dialog, 2)->text(), "Cancel");
    }
}

TEST(SetupDialog, IsPlacedBelowTheMainWindowsCornerInsideTheWorkArea) {
    const QRect work(0, 0, 1000, 700);
    const QSize size(400, 450);
    // Placement keeps the main window's left edge and sits 20 pixels below its top, then pulls
    // back into the work area; here x 100 and y 50+20 already fit.
    EXPECT_EQ(SetupDialog::Placement(QRect(100, 50, 336, 139), size, work), QPoint(100, 70));
    // 800+400 passes the right edge at 1000, so x becomes 1000-400=600.
    EXPECT_EQ(SetupDialog::Placement(QRect(800, 50, 336, 139), size, work), QPoint(600, 70));
    // 600+20+450 passes the bottom at 700, so y becomes 700-450=250 while x stays 100.
    EXPECT_EQ(SetupDialog::Placement(QRect(100, 600, 336, 139), size, work), QPoint(100, 250));
}

TEST(OptionsPage, ShowsTheSettingsAndOkWritesThemBack) {
    SetupFixture f(Options);
    auto dialog = f.Open();
    // The check ids follow the [Options] order: 1016 WarnIllegalType, 1017 EnableToolTips, 1018
    // SupportSwapFilenames and 1019 ResolveSubtunes, which shows checked but cannot be changed.
    auto check = [&](int id) { return SetupFixture::Find<QCheckBox>(*dialog, id); };
    EXPECT_FALSE(check(1016)->isChecked());
    EXPECT_TRUE(check(1017)->isChecked());
    EXPECT_FALSE(check(1018)->isChecked());
    EXPECT_TRUE(check(1019)->isChecked());
    EXPECT_FALSE(check(1019)->isEnabled());
    auto* time = SetupFixture::Find<QTimeEdit>(*dialog, 1025);
    // 125 seconds shows as minutes and seconds.
    EXPECT_EQ(time->text(), "02:05");
    EXPECT_EQ(SetupFixture::Find<QSlider>(*dialog, 1026)->value(), 2000);
    EXPECT_EQ(SetupFixture::Find<QLabel>(*dialog, 1027)->text(), "2000 ms");

    // Flipping the first three turns each stored value round, which the checks after accept()
    // confirm; 1019 is left alone.
    for (int id : {1016, 1017, 1018}) check(id)->click();
    // 3 minutes 20 seconds comes back from Playtime() as 200 seconds.
    time->setTime(QTime(0, 3, 20));
    SetupFixture::Find<QSlider>(*dialog, 1026)->setValue(1234); // a drag ends between the steps
    EXPECT_EQ(SetupFixture::Find<QSlider>(*dialog, 1026)->value(), 1200);
    EXPECT_EQ(SetupFixture::Find<QLabel>(*dialog, 1027)->text(), "1200 ms");
    dialog->accept();
    const PlayerSettings& s = f.Engine().Settings;
    EXPECT_TRUE(s.WarnIllegalType);
    EXPECT_FALSE(s.EnableToolTips);
    // Turning tool tips off also sets the skin buttons' static switch, which the end of this test
    // resets so later tests start with tips on.
    EXPECT_TRUE(SkinButton::ToolTipsOff());
    EXPECT_TRUE(s.SupportSwapFilenames);
    EXPECT_TRUE(s.ResolveSubtunes);
    EXPECT_EQ(dialog->Playtime(), 200);
    EXPECT_EQ(s.DefaultPlaytime, 125); // the opener applies the play time
    // The fade is stored as a step: 1200 ms times 44.1 gives 52920, so the step is 1/52920.
    EXPECT_FLOAT_EQ(s.TuneEndFadeStep, 1.0f / (1200 * 44.1f));

    // A second dialog reads the settings back, so the 1200 and the cleared tool-tip box prove that
    // OK stored them.
    auto again = f.Open();
    EXPECT_EQ(SetupFixture::Find<QLabel>(*again, 1027)->text(), "1200 ms");
    EXPECT_FALSE(SetupFixture::Find<QCheckBox>(*again, 1017)->isChecked());
    again->accept();
    SkinButton::SetToolTipsOff(false);
}

TEST(OptionsPage, FadeOutTimesAndPlaytimeZero) {
    struct Case {
        int Stored, Slider;
        const char* Label;
        int AfterOk;
    };
    // Each case gives the stored fade, where the slider lands, what the label shows and the fade
    // after OK; 7000 is past the slider, which stops at 5000 while the label still shows 7000
    // until OK stores 5000.
    for (const Case c :
         {Case{0, 0, "0 ms", 0}, Case{2000, 2000, "2000 ms", 2000}, Case{7000, 5000, "7000 ms", 5000}}) {
        SetupFixture f("[PlaylistParameter]\nDefaultPlaytime=90\nFadeOutTime_ms=" + std::to_string(c.Stored) +
                       "\n");
        auto dialog = f.Open();
        EXPECT_EQ(SetupFixture::Find<QSlider>(*dialog, 1026)->value(), c.Slider) << c.Stored;
        EXPECT_EQ(SetupFixture::Find<QLabel>(*dialog, 1027)->text(), c.Label);
        // 00:00 is set in every case, so the play-time check below runs against each fade case.
        SetupFixture::Find<QTimeEdit>(*dialog, 1025)->setTime(QTime(0, 0, 0));
        dialog->accept();
        EXPECT_EQ(FadeMsFromStep(f.Engine().Settings.TuneEndFadeStep), c.AfterOk) << c.Stored;
        // A zero fade cannot be stored as 1/(0*44.1); it becomes a step of 1, which the helper
        // reads back as 0 ms.
        if (c.AfterOk == 0) {
            EXPECT_EQ(f.Engine().Settings.TuneEndFadeStep, 1.0f);
        }
        EXPECT_EQ(dialog->Playtime(), 90); // 00:00 keeps the play time
    }
}

TEST(OptionsPage, EnterAndEscapeInsideAPageDoNothing) {
    SetupFixture f(Options);
    auto dialog = f.Open();
    // The dialog is shown so the key clicks pass through its event handling as they would in use.
    dialog->show();
    auto* box = SetupFixture::Find<QCheckBox>(*dialog, 1016);
    box->setFocus();
    // In a QDialog, Escape rejects and Return presses the default button; result() would also be 0
    // after a reject, so the visibility check is what shows that both keys were swallowed inside
    // the page.
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
}

TEST(AudioOutputPage, ShowsTheOutputValuesAndActsAsARadioPair) {
    SetupFixture f(Options);
    auto dialog = f.Open(1);
    auto slider = [&](int id) { return SetupFixture::Find<QSlider>(*dialog, id); };
    auto label = [&](int id) { return SetupFixture::Find<QLabel>(*dialog, id)->text(); };
    // 200 comes from DXReplayBufferlen 35280 at 176.4 per millisecond; the other three are the
    // stored values as they are.
    EXPECT_EQ(slider(1078)->value(), 200);
    EXPECT_EQ(slider(1079)->value(), 400);
    EXPECT_EQ(slider(1083)->value(), 8);
    EXPECT_EQ(slider(1020)->value(), 50);
    EXPECT_EQ(label(1080), "200 ms");
    EXPECT_EQ(label(1084), "400 ms");
    EXPECT_EQ(label(1085), "8 buffers");
    EXPECT_EQ(label(1087), "50 %");
    auto* directSound = SetupFixture::Find<CheckGroupBox>(*dialog, 1081);
    auto* waveOut = SetupFixture::Find<CheckGroupBox>(*dialog, 1086);
    // ForceWaveOut=false leaves the first group chosen.
    EXPECT_EQ(directSound->GetCheck(), 1);
    EXPECT_EQ(waveOut->GetCheck(), 0);
    EXPECT_TRUE(slider(1078)->isEnabled());
    EXPECT_FALSE(slider(1079)->isEnabled()); // only the chosen output's sliders move

    // Clicking one group's box clears the other's, and only the chosen group's sliders are
    // enabled.
    waveOut->CheckBox()->click();
    EXPECT_EQ(directSound->GetCheck(), 0);
    EXPECT_EQ(waveOut->GetCheck(), 1);
    EXPECT_TRUE(slider(1083)->isEnabled());
    directSound->CheckBox()->click();
    directSound->CheckBox()->click(); // a click on the chosen one keeps it chosen
    EXPECT_EQ(directSound->GetCheck(), 1);
    EXPECT_EQ(waveOut->GetCheck(), 0);

    // The sliders snap to their steps, so 250 lands on 240 and 1250 shows as 1200; the buffer
    // count takes 13 as given.
    slider(1078)->setValue(250);
    EXPECT_EQ(slider(1078)->value(), 240);
    EXPECT_EQ(label(1080), "240 ms");
    slider(1079)->setValue(1250);
    EXPECT_EQ(label(1084), "1200 ms");
    slider(1083)->setValue(13);
    EXPECT_EQ(label(1085), "13 buffers");
    slider(1020)->setValue(80); // heard at once
    EXPECT_EQ(label(1087), "80 %");
    // The separation reaches the engine's shared field without OK; 80 % stores 0.1.
    EXPECT_FLOAT_EQ(LoadShared(f.Engine().Host.StereoMix), 0.1f);
}

TEST(FileTypesPage, ListsThePluginsExtensionsAndShowsTheSelectedOnesPlugin) {
    SetupFixture f(Options);
    auto dialog = f.Open(2);
    auto* list = SetupFixture::Find<QListWidget>(*dialog, 1022);
    // The one plug-in gives two extensions, listed as patterns.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "*.snd");
    EXPECT_EQ(list->item(1)->text(), "*.sndh");
    auto* info = SetupFixture::Find<QLabel>(*dialog, 1028);
    // Until a row is selected the panel shows this hint.
    EXPECT_EQ(info->text(), "\nSelect file\nextension to\nget extended info");

    // Tabbing into the list makes a row current without selecting it: nothing toggles.
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    // The event is sent directly, so focus arrives with the tab reason without the dialog being
    // shown.
    QApplication::sendEvent(list, &tabbedIn);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(info->text(), "\nSelect file\nextension to\nget extended info");

    list->setCurrentRow(1); // selecting shows the plug-in and leaves the box
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    const PluginInfo& plugin = f.Engine().Plugins().Info(0);
    // The panel shows the name, then the version as the high byte in hex, a dot and the low byte
    // as two hex digits, then the file date in angle brackets; a version of 0x10A would read 1.0A.
    EXPECT_EQ(info->text().toStdString(),
              std::string(plugin.PluginName) + "\nVersion: " +
                  QString::asprintf("%X.%02X", plugin.PluginVersion >> 8, plugin.PluginVersion & 0xFF)
                      .toStdString() +
                  "\n\n<" + plugin.FileDate + ">");

    auto* playlists = SetupFixture::Find<QCheckBox>(*dialog, 1024);
    EXPECT_EQ(playlists->text(), "Associate playlists (*.tvl) with Tiv");
    // 1005 checks the selected row and the playlists box together; 1023 clears them.
    SetupFixture::Find<QPushButton>(*dialog, 1005)->click();
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(playlists->isChecked());
    SetupFixture::Find<QPushButton>(*dialog, 1023)->click();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(playlists->isChecked());
}

// The list works from the keyboard like any check list: Tab reaches it and its row shows the
// focus, the arrow keys move the selection (which shows the plug-in's information) and leave the
// boxes alone, and Space or a click on a box toggles it; a click on the text only selects.
TEST(FileTypesPage, TheListIsReachedWithTabAndTogglesOnlyBySpaceOrItsBox) {
    SetupFixture f(Options);
    auto dialog = f.Open(2);
    dialog->show();
    // Keyboard focus moves only in the active window, so the dialog is shown and activated before
    // tabbing.
    QApplication::setActiveWindow(dialog.get());
    auto* list = SetupFixture::Find<QListWidget>(*dialog, 1022);
    auto* info = SetupFixture::Find<QLabel>(*dialog, 1028);
    const QString hint = info->text();
    auto* ok = SetupFixture::Find<QPushButton>(*dialog, 1);
    ok->setFocus();
    QApplication::processEvents();
    // This picture is taken while OK has focus; comparing it with one taken after tabbing in shows
    // that the list draws its focus.
    const QImage unfocused = list->viewport()->grab().toImage();
    // Tab at most ten times from OK; the ASSERT below then fails if the list is never reached, so
    // the loop cannot run forever.
    for (int i = 0; i < 10 && QApplication::focusWidget() != list; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->viewport()->grab().toImage() != unfocused) << "the list shows no focus";
    EXPECT_EQ(info->text(), hint);

    const auto checks = [&] {
        std::vector<bool> states;
        for (int i = 0; i < list->count(); ++i) states.push_back(list->item(i)->checkState() == Qt::Checked);
        return states;
    };
    // Down moves to the second row, whose plug-in name becomes the panel's first line; moving up
    // and back leaves every box as it was.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(info->text().section('\n', 0, 0).toStdString(), f.Engine().Plugins().Info(0).PluginName);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false}));
    EXPECT_TRUE(list->item(1)->isSelected());
    // Space toggles only the current row, and a second Space turns it back.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false}));

    // The mouse: on the text it selects, on the box it toggles.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(list->item(0));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    // 20 pixels right of the box is on the row's text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.right() + 20, box.center().y()));
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_EQ(checks(), (std::vector<bool>{false, false}));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(checks(), (std::vector<bool>{true, false}));
    // A second click on the box unchecks it again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(checks(), (std::vector<bool>{false, false}));
}

// With every plug-in's extensions the list scrolls: it shows only whole rows, each box inside its
// row (apart from its neighbours and the frame), and each text well apart from its box.
TEST(FileTypesPage, TheListShowsWholeRowsWithTheTextsApartFromTheirBoxes) {
    SetupFixture f(Options);
    // The plug-in once more under other names: an engine that loads them all.
    for (int i = 0; i < 6; ++i) f.setup.Plugin(OSTREL_PLUGIN, "more" + std::to_string(i) + ".tiv");
    // Start() runs again so the engine loads the six added copies; with the first copy, seven
    // plug-ins of two extensions each give the 14 rows.
    f.setup.Start();
    auto dialog = f.Open(2);
    dialog->show();
    QApplication::processEvents();
    auto* list = SetupFixture::Find<QListWidget>(*dialog, 1022);
    ASSERT_EQ(list->count(), 14);
    const QRect view = list->viewport()->rect();
    const QImage shown = list->viewport()->grab().toImage();
    // Ink is any pixel more than 60 grey levels darker than the list's base colour.
    const int base = qGray(list->palette().color(QPalette::Base).rgb());
    const int letter = QFontMetrics(list->font()).averageCharWidth();
    int visible = 0;
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(i);
        const QRect row = list->visualItemRect(list->item(i));
        // Rows scrolled out of view are skipped; a row only partly in view fails the contains
        // check below.
        if (!row.intersects(view)) continue;
        ++visible;
        EXPECT_TRUE(view.contains(row));
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = row;
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->item(i)->text();
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        // The box must sit strictly inside its row, apart from the rows above and below.
        EXPECT_GT(box.top(), row.top());
        EXPECT_LT(box.bottom(), row.bottom());
        // The first column right of the box where the text leaves ink.
        int text = -1;
        // Columns right of the box are scanned, each from top to bottom, and the scan stops at the
        // first dark pixel.
        for (int x = box.right() + 1; x < row.right() && text < 0; ++x)
            for (int y = row.top(); y <= row.bottom() && text < 0; ++y)
                if (qGray(shown.pixel(x, y)) < base - 60) text = x;
        ASSERT_GT(text, 0);
        // The gap between box and text must be at least one and a half average letters.
        EXPECT_GE(text - box.right() - 1, letter + letter / 2);
    }
    // At least three rows shown but fewer than all, so the list really scrolls.
    EXPECT_GE(visible, 3);
    EXPECT_LT(visible, list->count());
}

// The information panel keeps a long plug-in name off its frame: the name wraps inside the panel,
// and every line stays whole.
TEST(FileTypesPage, TheInformationStaysInsideItsFrame) {
#ifndef MORVIK_PLUGIN
    GTEST_SKIP() << "the Hippel plug-in is not built";
#else
    SetupFixture f(Options);
    f.setup.Plugin(MORVIK_PLUGIN, "morvik.tiv");
    f.setup.Start();
    auto dialog = f.Open(2);
    dialog->show();
    QApplication::processEvents();
    auto* list = SetupFixture::Find<QListWidget>(*dialog, 1022);
    auto* info = SetupFixture::Find<QLabel>(*dialog, 1028);
    // Only the added plug-in lists *.hip, so selecting that row puts its long name in the panel.
    const QList<QListWidgetItem*> hip = list->findItems("*.hip", Qt::MatchExactly);
    ASSERT_EQ(hip.size(), 1);
    list->setCurrentItem(hip.first());
    ASSERT_TRUE(info->text().startsWith("Hippel TFMX/COSO Replay\nVersion: ")) << info->text().toStdString();
    QApplication::processEvents();

    const QImage shown = info->grab().toImage();
    const int base = qGray(info->palette().color(QPalette::Window).rgb());
    // inside is the panel less its frame; clear is that area less a two-pixel band, where no ink
    // may fall.
    const int frame = info->frameWidth();
    // Text ink within two pixels inside the frame, on any side, touches it or is cut by it.
    const QRect inside = info->rect().adjusted(frame, frame, -frame, -frame);
    const QRect clear = inside.adjusted(2, 2, -2, -2);
    std::vector<QPoint> touching;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!clear.contains(x, y) && qGray(shown.pixel(x, y)) < base - 60) touching.emplace_back(x, y);
    // gtest builds this message only on failure, so front() is read only when touching holds a
    // point.
    EXPECT_TRUE(touching.empty()) << touching.size() << " pixels of text at the frame, the first at "
                                  << touching.front().x() << "," << touching.front().y() << " of "
                                  << info->width() << " x " << info->height();
    // The last line, the plug-in's date, is there whole: ink in the panel's lower third.
    bool dated = false;
    // The lower third is searched only inside clear, so ink in the band does not count here.
    for (int y = inside.top() + inside.height() * 2 / 3; y <= clear.bottom() && !dated; ++y)
        for (int x = clear.left(); x <= clear.right() && !dated; ++x)
            dated = qGray(shown.pixel(x, y)) < base - 60;
    EXPECT_TRUE(dated);
#endif
}

TEST(FileTypesPage, OkAssociatesTheCheckedTypesAndTheNextOpeningShowsThem) {
    SetupFixture f(Options);
    auto dialog = f.Open(2);
    auto* types = SetupFixture::Find<QListWidget>(*dialog, 1022);
    types->setCurrentRow(1);
    // Space checks the current row, as in the keyboard test above.
    QTest::keyClick(types, Qt::Key_Space);
    SetupFixture::Find<QCheckBox>(*dialog, 1024)->setChecked(true);
    dialog->accept();
    // OK writes one desktop entry for the audio types and one for playlists under the scratch data
    // folder.
    EXPECT_TRUE(fs::exists(f.setup.Folder / "data/applications/TIV_AudioFile.desktop"));
    EXPECT_TRUE(fs::exists(f.setup.Folder / "data/applications/TIV_PlaylistFile.desktop"));

    auto again = f.Open(2);
    auto* list = SetupFixture::Find<QListWidget>(*again, 1022);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(SetupFixture::Find<QCheckBox>(*again, 1024)->isChecked());
    // 1023 clears every type and the playlists box, and OK then removes both entries.
    SetupFixture::Find<QPushButton>(*again, 1023)->click();
    again->accept();
    EXPECT_FALSE(fs::exists(f.setup.Folder / "data/applications/TIV_AudioFile.desktop"));
    EXPECT_FALSE(fs::exists(f.setup.Folder / "data/applications/TIV_PlaylistFile.desktop"));
}

} // namespace
