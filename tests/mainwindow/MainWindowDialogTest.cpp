// The dialogs the main window opens for tune control and the plug-ins: loading tunes, the WAV
// file of a recording, the header editor and the setup dialog.
#include "WindowFixture.h"

#include "platform/win/AnsiText.h"
#include "platform/win/SharedField.h"
#include "winplayer/mainwindow/QtMessageBox.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QPaintEvent>
#include <QTimer>

namespace {

// The Load error box of a drop of 25 damaged tunes keeps within the screen (800 pixels tall, as
// a small laptop's) with its OK button: the text scrolls. A short text shows as it always did.
TEST(MainWindowDialogs, ALoadErrorBoxKeepsWithinTheScreenWithItsOkButton) {
    WindowPlayer p;
    DropFolder drop;
    const fs::path damaged = drop.Folder / "A collection of tunes that were damaged on the way";
    fs::create_directories(damaged);
    // The first 64 bytes of a real tune make a damaged tune; 25 of them with long names give an
    // error text of many lines.
    const std::string bytes = ReadText(Plain + "Mad_Max__Loading.sndh").substr(0, 64); // cut short
    for (int i = 0; i < 25; ++i)
        WriteText(damaged / ("Composer_Name__A_Rather_Long_Tune_Title_" + std::to_string(i) + ".sndh"),
                  bytes);
    p.control.ReplaceListWithFilesAndPlay({damaged.string(), (drop.Folder / "single.sndh").string()});
    ASSERT_EQ(p.boxes.Boxes.size(), 1u);
    const std::string tall = p.boxes.Boxes[0].Text;
    ASSERT_GE(std::count(tall.begin(), tall.end(), '\n'), 20) << tall;
    // When the environment names a screen height, the test first confirms it really runs at that
    // height.
    if (const char* height = std::getenv("TIV_TEST_SCREEN_HEIGHT")) {
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().height(), std::atoi(height));
    }

    // The same checks run on the tall text and on a one-line text; only the tall one must get a
    // scroll area.
    for (const std::string& text : {tall, std::string("The file \"notes.txt\" cannot be added.")}) {
        const bool scrolls = text == tall;
        SCOPED_TRACE(scrolls ? "tall" : "short");
        bool seen = false;
        // The handler runs once the box is shown modally, checks its layout and clicks OK so that
        // ShowQtMessageBox returns.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen = true;
            const QRect screen = box->screen()->availableGeometry();
            // The frame geometry, title bar included, must fit the screen's available area.
            EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().height();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isVisible());
            // OK's rectangle in box coordinates serves both the containment check and the scroll
            // area's bottom edge.
            const QRect okInBox(ok->mapTo(box, QPoint(0, 0)), ok->size());
            EXPECT_TRUE(box->rect().contains(okInBox));
            EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            auto* scroll = box->findChild<QScrollArea*>();
            EXPECT_EQ(scroll != nullptr, scrolls);
            if (scroll != nullptr) {
                // Every line is there to scroll to, beside the OK button, not under it.
                auto* label = qobject_cast<QLabel*>(scroll->widget());
                ASSERT_NE(label, nullptr);
                // The label holds the whole text converted from ANSI to UTF-8, not a shortened
                // one.
                EXPECT_EQ(label->text().toStdString(), AnsiToUtf8(text));
                // A maximum above zero shows the text is taller than the visible area.
                EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
                EXPECT_LE(scroll->mapTo(box, QPoint(0, scroll->height())).y(), okInBox.top());
            }
            ok->click();
        });
        EXPECT_EQ(
            ShowQtMessageBox(nullptr, text, "TIV - Load error", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND),
            IDOK);
        // Without this flag, a box that never opened would pass, because every expectation sits
        // inside the handler.
        EXPECT_TRUE(seen);
    }
}

TEST(MainWindowDialogs, LoadPlaysTheChosenTunes) {
    WindowPlayer p;
    FakePanel panel;
    p.window.SetPlaylistPanel(&panel);
    DropFolder folder;
    // The dialog is expected to open in this remembered folder, given with a trailing slash.
    p.engine.Settings.LastSearchdir = (folder.Folder / "tunes").string() + "/";
    bool seen = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Select audio file(s)");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), (folder.Folder / "tunes").string());
        EXPECT_TRUE(dialog->nameFilters().first().contains("*.sndh"));
        // While the dialog is shown the panel's NoDialog is false; it is true again once the
        // dialog closes.
        EXPECT_FALSE(panel.NoDialog);
        ChooseFile(*dialog, folder.Folder / "single.sndh");
    });
    p.Click(5);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(panel.NoDialog);
    ASSERT_EQ(p.list.Count(), 1);
    EXPECT_EQ(p.list.Entry(0).Path(), (folder.Folder / "single.sndh").string());
    EXPECT_TRUE(p.Playing());
    // The remembered folder becomes the chosen file's folder, with a trailing slash.
    EXPECT_EQ(p.engine.Settings.LastSearchdir, folder.Folder.Path.string() + "/");

    // Cancelled: nothing changes.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    // A rejected dialog gives no files, so the list and the playing tune stay.
    p.Click(5);
    EXPECT_EQ(p.list.Count(), 1);
    EXPECT_TRUE(p.Playing());
}

// "All supported types" lists every file a plug-in takes: TFMX tunes named mdat.title too, while
// the player takes such swapped names.
TEST(MainWindowDialogs, LoadListsTheTunesPluginsTakeByTheirNamesPrefix) {
#ifndef QUOREL_PLUGIN
    // Skipped when the TFMX plug-in path is not defined at build time.
    GTEST_SKIP() << "the TFMX plug-in is not built";
#else
    const fs::path folder = fs::path(TIV_TESTDATA) / "tfmx";
    std::vector<std::string> songs; // the folder also holds the songs' sample files
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("mdat.")) songs.push_back(entry.path().filename());
    std::sort(songs.begin(), songs.end());
    ASSERT_FALSE(songs.empty());
    // Every entry in the folder, the row count the view should reach under "All files".
    const size_t files = size_t(std::distance(fs::directory_iterator(folder), {}));
    for (const bool swap : {true, false}) {
        SCOPED_TRACE(swap ? "swapped names" : "extensions only");
        SndhSetup setup(QUOREL_PLUGIN, "quorel.tiv");
        PlayerEngine& engine = setup.Start();
        engine.Settings.SupportSwapFilenames = swap;
        engine.Settings.LastSearchdir = folder.string() + "/";
        // With swapped names off, the supported-types filter must list none of the folder's files.
        const std::vector<std::string> expected = swap ? songs : std::vector<std::string>{};
        std::vector<std::string> listed;
        bool seen = false;
        WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* view = dialog != nullptr ? dialog->findChild<QListView*>("listView") : nullptr;
            // The modal is closed on failure so ChooseTuneFiles returns instead of blocking.
            if (view == nullptr) {
                ADD_FAILURE() << "no file dialog with its list";
                modal->close();
                return;
            }
            seen = true;
            const auto rows = [&] { return size_t(view->model()->rowCount(view->rootIndex())); };
            // Shown with "All files" first: the folder has been read once every file is listed.
            EXPECT_TRUE(WaitUntil([&] {
                QApplication::processEvents();
                return rows() == files;
            }));
            // The first filter is the supported types; waiting again covers the model updating
            // after the filter changes.
            dialog->selectNameFilter(dialog->nameFilters().first());
            EXPECT_TRUE(WaitUntil([&] {
                QApplication::processEvents();
                return rows() == expected.size();
            }));
            // Names are gathered here and sorted before comparing, so the view's order does not
            // matter.
            for (size_t i = 0; i < rows(); ++i)
                listed.push_back(view->model()
                                     ->index(int(i), 0, view->rootIndex())
                                     .data(QFileSystemModel::FileNameRole)
                                     .toString()
                                     .toStdString());
            dialog->reject();
        });
        int filterIndex = 2;
        // The rejected dialog must give no files.
        EXPECT_TRUE(ChooseTuneFiles(nullptr, engine, filterIndex).empty());
        ASSERT_TRUE(seen);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
    }
#endif
}

// Counts the paint events of a widget that cover an area.
struct PaintWatch : QObject {
    // Installs itself as an event filter on the widget.
    PaintWatch(QWidget& widget, QRect area) : Area(area) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // Only paint events whose region covers the whole area count, so repaints elsewhere in the
        // window are ignored.
        if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().contains(Area))
            ++Count;
        // Returning false passes the event on, so the widget still paints.
        return false;
    }
    QRect Area;
    int Count = 0;
};

TEST(MainWindowDialogs, RecordWritesTheChosenWavFileWhileTheButtonBlinks) {
    WindowPlayer p;
    ScratchFolder out;
    p.Click(1072);
    p.Process();
    // The loop-mode indicator shows the mode a recording forces, and then the one restored.
    ASSERT_EQ(p.engine.Settings.PlaylistMode, 0);
    // Counting paints of this area shows the indicator was redrawn after the mode changed.
    PaintWatch indicator(p.window, QRect(26, 58, 51, 5));
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Choose wav output file !");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The name is given without an extension; the remembered record file shows ".wav" added.
        ChooseFile(*dialog, out / "Take");
    });
    p.Click(1076);
    // Recording is 1 once a file has been chosen.
    ASSERT_EQ(LoadShared(p.engine.State.Recording), 1);
    EXPECT_EQ(p.engine.Settings.PlaylistMode, 2);
    EXPECT_TRUE(p.Until([&] { return indicator.Count > 0; }));
    // The count is reset so the later wait sees only the repaint that comes after the recording
    // stops.
    indicator.Count = 0;
    EXPECT_EQ(p.engine.Settings.LastRecordfile, (out / "Take.wav").string());
    // While recording, buttons 1072 and 1073 are disabled and 1071 stays enabled.
    EXPECT_FALSE(p.window.Button(1072)->isEnabled());
    EXPECT_FALSE(p.window.Button(1073)->isEnabled());
    EXPECT_TRUE(p.window.Button(1071)->isEnabled());
    EXPECT_TRUE(p.window.IsBlinking());
    // Waits for a lit phase, so the blinking really toggles and is not just flagged.
    ASSERT_TRUE(p.Until([&] { return p.window.BlinkPhase(); }));
    p.Process(300);
    p.Click(1076); // again: the recording ends
    EXPECT_EQ(LoadShared(p.engine.State.Recording), 0);
    EXPECT_EQ(p.engine.Settings.PlaylistMode, 0);
    EXPECT_TRUE(p.Until([&] { return indicator.Count > 0; }));
    EXPECT_FALSE(p.window.IsBlinking());
    // A 44-byte WAV header plus 44100 bytes of samples.
    EXPECT_GT(fs::file_size(out / "Take.wav"), 44u + 44100u); // more than a quarter second
}

TEST(MainWindowDialogs, HeaderinfoEditsTheHeaderOfThePlayingTune) {
    // Set before the player is built, so it is in place when the spy plug-in loads.
    setenv("TIV_SPY_TARGET", OSTREL_PLUGIN, 1);
    WindowPlayer p(0, SPY_PLUGIN, "spy.tiv");
    FakePanel panel;
    p.window.SetPlaylistPanel(&panel);
    SpyStats& spy = SpyOf(p.engine);
    // With no tune loaded, button 8 is disabled.
    EXPECT_FALSE(p.window.Button(8)->isEnabled());
    p.Click(1072);
    p.Process();
    ASSERT_TRUE(p.window.Button(8)->isEnabled()); // the SNDH plug-in offers a header editor

    // HeaderEditAnswer is the result the spy's header editor returns; 0 must leave the panel
    // unrefreshed.
    spy.HeaderEditAnswer = 0; // nothing changed
    p.Click(8);
    EXPECT_TRUE(panel.Refreshed.empty());
    spy.HeaderEditAnswer = 1; // the header was rewritten: the file's entries are read again
    // Ctrl+H reaches the same editor as button 8, which is why two edits are recorded.
    QKeyEvent ctrlH(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
    QApplication::sendEvent(&p.window, &ctrlH);
    // HeaderEdits is read under the spy's own mutex.
    std::lock_guard lock(spy.Mutex);
    ASSERT_EQ(spy.HeaderEdits.size(), 2u);
    EXPECT_EQ(spy.HeaderEdits[1], std::make_pair(p.engine.CurrentFile, 1));
    // Refreshed holds the path whose entries were read again, which must be the playing file.
    EXPECT_EQ(panel.Refreshed, p.engine.CurrentFile);
    EXPECT_TRUE(panel.NoDialog);
}

TEST(MainWindowDialogs, CancelledSetupPutsTheStereoMixBack) {
    WindowPlayer p;
    FakePanel panel;
    p.window.SetPlaylistPanel(&panel);
    // The value held before setup opens, which a cancel must restore.
    StoreShared(p.engine.Host.StereoMix, 0.25f);
    for (bool ok : {false, true}) {
        bool open = false;
        // The setup dialog is replaced by a lambda that changes the mix as the dialog could, then
        // answers ok.
        p.window.OpenSetup = [&] {
            // Records whether the panel had been told that a dialog was showing when setup ran.
            open = !panel.NoDialog;
            StoreShared(p.engine.Host.StereoMix, 0.75f);
            return ok;
        };
        p.Click(4);
        EXPECT_TRUE(open);
        // Cancel comes first and puts 0.25 back, so the accepted run also starts from 0.25 and
        // keeps 0.75.
        EXPECT_FLOAT_EQ(LoadShared(p.engine.Host.StereoMix), ok ? 0.75f : 0.25f);
    }
}

} // namespace
