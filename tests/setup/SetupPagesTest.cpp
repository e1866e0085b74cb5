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

const std::string Options = "[Options]\nForceWaveOut=false\nWarnIllegalType=false\nEnableToolTips=true\n"
                            "SupportSwapFilenames=false\nResolveSubtunes=true\n"
                            "[Parameter]\nDXReplayBufferlen=35280\nWaveOutBufferTime_ms=400\n"
                            "WaveOutNrOfSoundBuffers=8\nChannelSeparationValue=50\n"
                            "[PlaylistParameter]\nDefaultPlaytime=125\nFadeOutTime_ms=2000\n";

TEST(SetupDialog, ShowsItsTabsAndTheStartPage) {
    SetupFixture f(Options);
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
    EXPECT_EQ(SetupDialog::Placement(QRect(100, 50, 336, 139), size, work), QPoint(100, 70));
    EXPECT_EQ(SetupDialog::Placement(QRect(800, 50, 336, 139), size, work), QPoint(600, 70));
    EXPECT_EQ(SetupDialog::Placement(QRect(100, 600, 336, 139), size, work), QPoint(100, 250));
}

TEST(OptionsPage, ShowsTheSettingsAndOkWritesThemBack) {
    SetupFixture f(Options);
    auto dialog = f.Open();
    auto check = [&](int id) { return SetupFixture::Find<QCheckBox>(*dialog, id); };
    EXPECT_FALSE(check(1016)->isChecked());
    EXPECT_TRUE(check(1017)->isChecked());
    EXPECT_FALSE(check(1018)->isChecked());
    EXPECT_TRUE(check(1019)->isChecked());
    EXPECT_FALSE(check(1019)->isEnabled());
    auto* time = SetupFixture::Find<QTimeEdit>(*dialog, 1025);
    EXPECT_EQ(time->text(), "02:05");
    EXPECT_EQ(SetupFixture::Find<QSlider>(*dialog, 1026)->value(), 2000);
    EXPECT_EQ(SetupFixture::Find<QLabel>(*dialog, 1027)->text(), "2000 ms");

    for (int id : {1016, 1017, 1018}) check(id)->click();
    time->setTime(QTime(0, 3, 20));
    SetupFixture::Find<QSlider>(*dialog, 1026)->setValue(1234); // a drag ends between the steps
    EXPECT_EQ(SetupFixture::Find<QSlider>(*dialog, 1026)->value(), 1200);
    EXPECT_EQ(SetupFixture::Find<QLabel>(*dialog, 1027)->text(), "1200 ms");
    dialog->accept();
    const PlayerSettings& s = f.Engine().Settings;
    EXPECT_TRUE(s.WarnIllegalType);
    EXPECT_FALSE(s.EnableToolTips);
    EXPECT_TRUE(SkinButton::ToolTipsOff());
    EXPECT_TRUE(s.SupportSwapFilenames);
    EXPECT_TRUE(s.ResolveSubtunes);
    EXPECT_EQ(dialog->Playtime(), 200);
    EXPECT_EQ(s.DefaultPlaytime, 125); // the opener applies the play time
    EXPECT_FLOAT_EQ(s.TuneEndFadeStep, 1.0f / (1200 * 44.1f));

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
    for (const Case c :
         {Case{0, 0, "0 ms", 0}, Case{2000, 2000, "2000 ms", 2000}, Case{7000, 5000, "7000 ms", 5000}}) {
        SetupFixture f("[PlaylistParameter]\nDefaultPlaytime=90\nFadeOutTime_ms=" + std::to_string(c.Stored) +
                       "\n");
        auto dialog = f.Open();
        EXPECT_EQ(SetupFixture::Find<QSlider>(*dialog, 1026)->value(), c.Slider) << c.Stored;
        EXPECT_EQ(SetupFixture::Find<QLabel>(*dialog, 1027)->text(), c.Label);
        SetupFixture::Find<QTimeEdit>(*dialog, 1025)->setTime(QTime(0, 0, 0));
        dialog->accept();
        EXPECT_EQ(FadeMsFromStep(f.Engine().Settings.TuneEndFadeStep), c.AfterOk) << c.Stored;
        if (c.AfterOk == 0) {
            EXPECT_EQ(f.Engine().Settings.TuneEndFadeStep, 1.0f);
        }
        EXPECT_EQ(dialog->Playtime(), 90); // 00:00 keeps the play time
    }
}

TEST(OptionsPage, EnterAndEscapeInsideAPageDoNothing) {
    SetupFixture f(Options);
    auto dialog = f.Open();
    dialog->show();
    auto* box = SetupFixture::Find<QCheckBox>(*dialog, 1016);
    box->setFocus();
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
    EXPECT_EQ(directSound->GetCheck(), 1);
    EXPECT_EQ(waveOut->GetCheck(), 0);
    EXPECT_TRUE(slider(1078)->isEnabled());
    EXPECT_FALSE(slider(1079)->isEnabled()); // only the chosen output's sliders move

    waveOut->CheckBox()->click();
    EXPECT_EQ(directSound->GetCheck(), 0);
    EXPECT_EQ(waveOut->GetCheck(), 1);
    EXPECT_TRUE(slider(1083)->isEnabled());
    directSound->CheckBox()->click();
    directSound->CheckBox()->click(); // a click on the chosen one keeps it chosen
    EXPECT_EQ(directSound->GetCheck(), 1);
    EXPECT_EQ(waveOut->GetCheck(), 0);

    slider(1078)->setValue(250);
    EXPECT_EQ(slider(1078)->value(), 240);
    EXPECT_EQ(label(1080), "240 ms");
    slider(1079)->setValue(1250);
    EXPECT_EQ(label(1084), "1200 ms");
    slider(1083)->setValue(13);
    EXPECT_EQ(label(1085), "13 buffers");
    slider(1020)->setValue(80); // heard at once
    EXPECT_EQ(label(1087), "80 %");
    EXPECT_FLOAT_EQ(LoadShared(f.Engine().Host.StereoMix), 0.1f);
}

TEST(FileTypesPage, ListsThePluginsExtensionsAndTogglesOnSelection) {
    SetupFixture f(Options);
    auto dialog = f.Open(2);
    auto* list = SetupFixture::Find<QListWidget>(*dialog, 1022);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "*.snd");
    EXPECT_EQ(list->item(1)->text(), "*.sndh");
    auto* info = SetupFixture::Find<QLabel>(*dialog, 1028);
    EXPECT_EQ(info->text(), "\nSelect file\nextension to\nget extended info");

    // Tabbing into the list makes a row current without selecting it: nothing toggles.
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(list, &tabbedIn);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(info->text(), "\nSelect file\nextension to\nget extended info");

    list->setCurrentRow(1);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    const PluginInfo& plugin = f.Engine().Plugins().Info(0);
    EXPECT_EQ(info->text().toStdString(),
              std::string(plugin.PluginName) + "\nVersion: " +
                  QString::asprintf("%X.%02X", plugin.PluginVersion >> 8, plugin.PluginVersion & 0xFF)
                      .toStdString() +
                  "\n\n<" + plugin.FileDate + ">");
    list->setCurrentRow(0);
    list->setCurrentRow(1); // selected again: unchecked again
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);

    auto* playlists = SetupFixture::Find<QCheckBox>(*dialog, 1024);
    EXPECT_EQ(playlists->text(), "Associate playlists (*.tvl) with Tiv");
    SetupFixture::Find<QPushButton>(*dialog, 1005)->click();
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(playlists->isChecked());
    SetupFixture::Find<QPushButton>(*dialog, 1023)->click();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(playlists->isChecked());
}

// With every plug-in's extensions the list scrolls: it shows only whole rows, each box inside its
// row (apart from its neighbours and the frame), and each text well apart from its box.
TEST(FileTypesPage, TheListShowsWholeRowsWithTheTextsApartFromTheirBoxes) {
    SetupFixture f(Options);
    // The plug-in once more under other names: an engine that loads them all.
    for (int i = 0; i < 6; ++i) f.setup.Plugin(OSTREL_PLUGIN, "more" + std::to_string(i) + ".tiv");
    f.setup.Start();
    auto dialog = f.Open(2);
    dialog->show();
    QApplication::processEvents();
    auto* list = SetupFixture::Find<QListWidget>(*dialog, 1022);
    ASSERT_EQ(list->count(), 14);
    const QRect view = list->viewport()->rect();
    const QImage shown = list->viewport()->grab().toImage();
    const int base = qGray(list->palette().color(QPalette::Base).rgb());
    const int letter = QFontMetrics(list->font()).averageCharWidth();
    int visible = 0;
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(i);
        const QRect row = list->visualItemRect(list->item(i));
        if (!row.intersects(view)) continue;
        ++visible;
        EXPECT_TRUE(view.contains(row));
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = row;
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->item(i)->text();
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        EXPECT_GT(box.top(), row.top());
        EXPECT_LT(box.bottom(), row.bottom());
        // The first column right of the box where the text leaves ink.
        int text = -1;
        for (int x = box.right() + 1; x < row.right() && text < 0; ++x)
            for (int y = row.top(); y <= row.bottom() && text < 0; ++y)
                if (qGray(shown.pixel(x, y)) < base - 60) text = x;
        ASSERT_GT(text, 0);
        EXPECT_GE(text - box.right() - 1, letter + letter / 2);
    }
    EXPECT_GE(visible, 3);
    EXPECT_LT(visible, list->count());
}

TEST(FileTypesPage, OkAssociatesTheCheckedTypesAndTheNextOpeningShowsThem) {
    SetupFixture f(Options);
    auto dialog = f.Open(2);
    SetupFixture::Find<QListWidget>(*dialog, 1022)->setCurrentRow(1);
    SetupFixture::Find<QCheckBox>(*dialog, 1024)->setChecked(true);
    dialog->accept();
    EXPECT_TRUE(fs::exists(f.setup.Folder / "data/applications/TIV_AudioFile.desktop"));
    EXPECT_TRUE(fs::exists(f.setup.Folder / "data/applications/TIV_PlaylistFile.desktop"));

    auto again = f.Open(2);
    auto* list = SetupFixture::Find<QListWidget>(*again, 1022);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(SetupFixture::Find<QCheckBox>(*again, 1024)->isChecked());
    SetupFixture::Find<QPushButton>(*again, 1023)->click();
    again->accept();
    EXPECT_FALSE(fs::exists(f.setup.Folder / "data/applications/TIV_AudioFile.desktop"));
    EXPECT_FALSE(fs::exists(f.setup.Folder / "data/applications/TIV_PlaylistFile.desktop"));
}

} // namespace
