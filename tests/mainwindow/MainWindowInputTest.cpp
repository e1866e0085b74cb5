// The main window's keys, wheel, dragging, dropped files and the file a second start hands over.
#include "WindowFixture.h"

#include "platform/win/SharedField.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QWheelEvent>

namespace {

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

void Wheel(QWidget* target, int delta) {
    QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// Drags the files onto the window's middle and drops them there, as a file manager does. The drop
// is answered, taken as a copy or not, before anything it brings is done (a box among it); that
// comes once the event loop runs.
void DropOnto(QWidget* target, const std::vector<std::string>& paths, const MessageBoxRecorder& boxes,
              bool taken) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(drop.isAccepted(), taken);
    EXPECT_EQ(drop.dropAction(), taken ? Qt::CopyAction : Qt::IgnoreAction);
    EXPECT_TRUE(boxes.Boxes.empty());
    QApplication::processEvents();
}

TEST(MainWindowKeys, MoveVolumeAndSpeedWhicheverControlHasThem) {
    WindowPlayer p;
    SkinSlider* volume = p.window.Slider(1008);
    SkinSlider* speed = p.window.Slider(1014);
    ASSERT_EQ(volume->Value(), 100);
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Volume, Speed;
    } cases[] = {
        {Qt::Key_PageUp, Qt::NoModifier, 90, 1},    {Qt::Key_Down, Qt::NoModifier, 80, 1},
        {Qt::Key_Minus, Qt::KeypadModifier, 70, 1}, {Qt::Key_PageDown, Qt::NoModifier, 80, 1},
        {Qt::Key_Up, Qt::NoModifier, 90, 1},        {Qt::Key_Plus, Qt::KeypadModifier, 100, 1},
        {Qt::Key_Right, Qt::NoModifier, 100, 2},    {Qt::Key_Right, Qt::NoModifier, 100, 3},
        {Qt::Key_Left, Qt::NoModifier, 100, 2},     {Qt::Key_Minus, Qt::NoModifier, 100, 2},
        {Qt::Key_Space, Qt::NoModifier, 100, 2},    {Qt::Key_Return, Qt::NoModifier, 100, 2},
    };
    // Addressed to the window, to a slider and to a button alike.
    QWidget* targets[] = {&p.window, speed, p.window.Button(1072)};
    int n = 0;
    for (const auto& c : cases) {
        Key(targets[n++ % 3], c.Key, c.Modifiers);
        EXPECT_EQ(volume->Value(), c.Volume) << c.Key;
        EXPECT_EQ(speed->Value(), c.Speed) << c.Key;
    }
    EXPECT_FALSE(p.Playing()); // Space and Return press no button
    // The refresh hands both to the audio side.
    p.Process();
    EXPECT_EQ(LoadShared(p.engine.Host.PlayCallsPerTick), 2);
    EXPECT_FLOAT_EQ(LoadShared(p.engine.Host.MasterVolume), 1.0f);
    Key(&p.window, Qt::Key_PageUp);
    p.Process();
    EXPECT_FLOAT_EQ(LoadShared(p.engine.Host.MasterVolume), 0.9f);
    EXPECT_EQ(p.engine.Settings.MasterVolumeValue, 90);
    // Volume stays within its range.
    for (int i = 0; i < 30; ++i) Key(&p.window, Qt::Key_Up);
    EXPECT_EQ(volume->Value(), 200);
}

TEST(MainWindowKeys, TheWheelMovesTheVolumeOrTheFocusedSpeed) {
    WindowPlayer p;
    Wheel(&p.window, -120);
    EXPECT_EQ(p.window.Slider(1008)->Value(), 90);
    Wheel(p.window.Label(1010), 120);
    Wheel(p.window.Label(1010), 120);
    EXPECT_EQ(p.window.Slider(1008)->Value(), 110);
    p.window.Slider(1014)->setFocus();
    p.Process(10);
    if (p.window.Slider(1014)->hasFocus()) { // offscreen windows may not take the focus
        Wheel(&p.window, 120);
        EXPECT_EQ(p.window.Slider(1014)->Value(), 2);
        EXPECT_EQ(p.window.Slider(1008)->Value(), 110);
    }
}

TEST(MainWindowKeys, StopPutsTheSpeedBackToNormal) {
    WindowPlayer p;
    p.Click(1072);
    Key(&p.window, Qt::Key_Right);
    Key(&p.window, Qt::Key_Right);
    p.Process();
    EXPECT_EQ(LoadShared(p.engine.Host.PlayCallsPerTick), 4);
    p.Click(1071);
    EXPECT_EQ(p.window.Slider(1014)->Value(), 1);
    p.Process();
    EXPECT_EQ(LoadShared(p.engine.Host.PlayCallsPerTick), 1);
}

TEST(MainWindowDrag, TheTitleStripMovesTheWindowAndTheDockedPlaylist) {
    WindowPlayer p;
    FakePanel panel;
    p.window.SetPlaylistPanel(&panel);
    p.window.move(100, 100);
    p.Process(10);
    EXPECT_EQ(panel.Widget.pos(), QPoint(100, 239));

    const QPoint start = p.window.pos();
    QTest::mousePress(&p.window, Qt::LeftButton, Qt::NoModifier, QPoint(150, 8));
    QTest::mouseMove(&p.window, QPoint(180, 28));
    QTest::mouseRelease(&p.window, Qt::LeftButton, Qt::NoModifier, QPoint(180, 28));
    p.Process(10);
    EXPECT_EQ(p.window.pos(), start + QPoint(30, 20));
    EXPECT_EQ(panel.Widget.pos(), p.window.pos() + QPoint(0, 139));

    // Below the strip the window stays where it is.
    const QPoint here = p.window.pos();
    QTest::mousePress(&p.window, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
    QTest::mouseMove(&p.window, QPoint(190, 60));
    QTest::mouseRelease(&p.window, Qt::LeftButton, Qt::NoModifier, QPoint(190, 60));
    EXPECT_EQ(p.window.pos(), here);
}

TEST(MainWindowFiles, DroppedFolderAndTuneReplaceThePlaylistAndPlay) {
    WindowPlayer p;
    DropFolder drop;
    p.engine.Settings.ResolveSubtunes = false;
    p.Click(1072);
    p.Click(1073); // paused: the drop resumes and plays the new list
    p.window.DropFiles({QString::fromStdString((drop.Folder / "tunes").string()),
                        QString::fromStdString((drop.Folder / "single.sndh").string())});
    ASSERT_EQ(p.list.Count(), 3);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(fs::path(p.list.Entry(i).Path()).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.sndh", "b.sndh", "single.sndh"}));
    EXPECT_TRUE(p.Playing());
    EXPECT_EQ(LoadShared(p.engine.State.Paused), 0);
    EXPECT_EQ(LoadShared(p.engine.Host.Playing), 1);
    EXPECT_EQ(p.list.FindCurrentEntry(), 0);
    EXPECT_EQ(p.engine.CurrentFile, p.list.Entry(0).Path());
}

// After a drop or a load of which something could not be added: one Load error box tells each
// of told in this order and names no other of the files named; the playlist and the tune are as
// before, or plays is the one entry and plays.
void ExpectOneLoadErrorBox(WindowPlayer& p, const std::vector<std::string>& told,
                           const std::vector<std::string>& named, const std::string& plays,
                           const std::vector<std::string>& before, const std::string& playing) {
    ASSERT_EQ(p.boxes.Boxes.size(), 1u);
    const MessageBoxRecorder::Box& box = p.boxes.Boxes[0];
    EXPECT_EQ(box.Caption, "TIV - Load error");
    EXPECT_EQ(box.Type, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    size_t at = 0;
    for (const std::string& text : told) {
        const size_t found = box.Text.find(text, at);
        EXPECT_NE(found, std::string::npos) << text << "\nin:\n" << box.Text;
        if (found != std::string::npos) at = found + text.size();
    }
    for (const std::string& path : named)
        EXPECT_EQ(box.Text.find(path) != std::string::npos, path != plays) << path << "\nin:\n" << box.Text;
    std::vector<std::string> after;
    for (int i = 0; i < p.list.Count(); ++i) after.push_back(p.list.Entry(i).Path());
    if (plays.empty()) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(p.engine.CurrentFile, playing);
    } else {
        EXPECT_EQ(after, std::vector<std::string>{plays});
        EXPECT_EQ(p.engine.CurrentFile, plays);
    }
}

// A drop is checked as a hand-over is. When nothing of it can be added, the playlist and the
// tune playing stay, nothing asks for tunes, and one box names each file and why; when some of
// it can, it replaces the playlist and plays, and the box names only what was left out, the
// files inside a dropped folder too.
TEST(MainWindowFiles, ADropOfWhatCannotBeAddedKeepsThePlaylistAndSaysWhy) {
    const struct {
        const char* Name;
        std::vector<std::string> Dropped; // in the drop folder
        // What the box tells, in this order: each file left out and why.
        std::vector<std::pair<std::string, std::string>> Told;
        const char* Plays; // the file playing afterwards (empty: the one playing before)
    } cases[] = {
        {"nothing can be added",
         {"notes.txt", "missing.sndh", "empty"},
         {{"notes.txt", "no plug-in takes this file type"},
          {"missing.sndh", "it does not exist"},
          {"empty", "it holds no tune that a plug-in takes"}},
         ""},
        {"a tune among them",
         {"notes.txt", "single.sndh"},
         {{"notes.txt", "no plug-in takes this file type"}},
         "single.sndh"},
        {"a folder whose tunes are in its sub-folders",
         {"nested"},
         {{"nested",
           "it holds no tune that a plug-in takes; tunes in its sub-folders are not added (a folder "
           "is read one level deep)"}},
         ""},
        {"a folder with a tune among other files",
         {"mixed"},
         {{"mixed/large.sndh", "SNDH Replay refuses it"}},
         "mixed/single.sndh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WindowPlayer p;
        p.engine.Settings.ResolveSubtunes = false;
        DropFolder drop;
        WriteText(drop.Folder / "notes.txt", "some notes");
        fs::create_directories(drop.Folder / "empty");
        fs::create_directories(drop.Folder / "nested/deeper");
        fs::create_symlink(Plain + "gwEm__4gEtful.sndh", drop.Folder / "nested/deeper/b.sndh");
        fs::create_directories(drop.Folder / "mixed");
        fs::create_symlink(Plain + "Mad_Max__Loading.sndh", drop.Folder / "mixed/single.sndh");
        WriteText(drop.Folder / "mixed/notes.txt", "some notes"); // no plug-in takes it: passed over
        fs::create_symlink(Plain + "EiA__DMA_Talk_Talk_2_Main.sndh", drop.Folder / "mixed/large.sndh");
        int asked = 0;
        p.control.ChooseTunes = [&] {
            ++asked;
            return std::vector<std::string>{};
        };
        p.Click(1072);
        ASSERT_TRUE(p.Playing());
        std::vector<std::string> before;
        for (int i = 0; i < p.list.Count(); ++i) before.push_back(p.list.Entry(i).Path());
        const std::string playing = p.engine.CurrentFile;
        std::vector<std::string> dropped;
        for (const std::string& name : c.Dropped) dropped.push_back((drop.Folder / name).string());
        ASSERT_NO_FATAL_FAILURE(DropOnto(&p.window, dropped, p.boxes, *c.Plays != 0));

        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(p.Playing());
        std::vector<std::string> told, named;
        for (const auto& [name, why] : c.Told)
            told.push_back("\"" + (drop.Folder / name).string() +
                           "\" cannot be added to the playlist: " + why);
        for (const std::string& name : c.Dropped) named.push_back((drop.Folder / name).string());
        ExpectOneLoadErrorBox(p, told, named, *c.Plays ? (drop.Folder / c.Plays).string() : "", before,
                              playing);
        // A file in a folder that no plug-in takes is never named.
        if (!p.boxes.Boxes.empty()) {
            EXPECT_EQ(p.boxes.Boxes[0].Text.find((drop.Folder / "mixed/notes.txt").string()),
                      std::string::npos);
        }
    }
}

// Load tune(s) is checked as a drop is: files the dialog gives (with "All files" chosen) of which
// nothing can be added leave the playlist, the tune and its pause as they were, and the dialog is
// not opened again; one box names each file and why. When a tune is among them, it replaces the
// playlist and plays, and the box names only what was left out.
TEST(MainWindowFiles, LoadingWhatCannotBeAddedKeepsThePlaylistAndSaysWhy) {
    const struct {
        const char* Name;
        std::vector<std::string> Chosen; // in the drop folder, typed into the dialog's name field
        // What the box tells, in this order: each file left out and why.
        std::vector<std::pair<std::string, std::string>> Told;
        const char* Plays; // the file playing afterwards (empty: the one playing before, paused)
    } cases[] = {
        {"nothing can be added",
         {"notes.txt", "damaged.tvl", "large.sndh"},
         {{"notes.txt", "\" cannot be added to the playlist: no plug-in takes this file type."},
          {"damaged.tvl", "\" cannot be loaded: "},
          {"large.sndh", "\" cannot be added to the playlist: "}},
         ""},
        {"a tune among them",
         {"notes.txt", "single.sndh"},
         {{"notes.txt", "\" cannot be added to the playlist: no plug-in takes this file type."}},
         "single.sndh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WindowPlayer p;
        p.engine.Settings.ResolveSubtunes = false;
        DropFolder folder;
        WriteText(folder.Folder / "notes.txt", "some notes");
        WriteText(folder.Folder / "damaged.tvl", "\x0fTIV-PL-Ver.1.00 damaged");
        fs::create_symlink(Plain + "EiA__DMA_Talk_Talk_2_Main.sndh", folder.Folder / "large.sndh"); // refused
        p.Click(1072);
        p.Click(1073);
        ASSERT_TRUE(p.Playing());
        ASSERT_EQ(LoadShared(p.engine.State.Paused), 1);
        std::vector<std::string> before;
        for (int i = 0; i < p.list.Count(); ++i) before.push_back(p.list.Entry(i).Path());
        const std::string playing = p.engine.CurrentFile;

        const std::function<std::vector<std::string>()> dialog = p.control.ChooseTunes;
        ASSERT_TRUE(dialog);
        int asked = 0;
        p.control.ChooseTunes = [&] {
            if (++asked > 1) return std::vector<std::string>{}; // asked again: cancelled
            WhenModal([&](QWidget* modal) {
                auto* chooser = qobject_cast<QFileDialog*>(modal);
                if (chooser == nullptr) {
                    ADD_FAILURE() << "no file dialog";
                    modal->close();
                    return;
                }
                const QStringList all = chooser->nameFilters().filter("All files");
                EXPECT_EQ(all.size(), 1);
                if (!all.isEmpty()) chooser->selectNameFilter(all.first());
                chooser->setDirectory(QString::fromStdString(folder.Folder.Path.string()));
                for (QAbstractItemView* view : chooser->findChildren<QAbstractItemView*>())
                    view->clearSelection();
                QString names;
                for (const std::string& name : c.Chosen) names += "\"" + QString::fromStdString(name) + "\" ";
                if (auto* edit = chooser->findChild<QLineEdit*>("fileNameEdit")) edit->setText(names);
                QMetaObject::invokeMethod(chooser, "accept");
            });
            return dialog();
        };
        p.Click(5);

        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(p.Playing());
        EXPECT_EQ(LoadShared(p.engine.State.Paused), *c.Plays == '\0' ? 1 : 0);
        EXPECT_EQ(p.engine.Settings.LastSearchdir, folder.Folder.Path.string() + "/");
        std::vector<std::string> told, named;
        for (const auto& [name, why] : c.Told) told.push_back("\"" + (folder.Folder / name).string() + why);
        for (const std::string& name : c.Chosen) named.push_back((folder.Folder / name).string());
        ExpectOneLoadErrorBox(p, told, named, *c.Plays ? (folder.Folder / c.Plays).string() : "", before,
                              playing);
    }
}

TEST(MainWindowFiles, AHandedOverFileReplacesThePlaylistAndPlays) {
    WindowPlayer p;
    DropFolder drop;
    p.Click(1072);
    const std::string path = (drop.Folder / "single.sndh").string();
    EXPECT_TRUE(p.window.HandOver(path + std::string(1, '\0') + "junk"));
    ASSERT_EQ(p.list.Count(), 1);
    EXPECT_EQ(p.list.Entry(0).Path(), path);
    EXPECT_EQ(p.engine.CurrentFile, path);
    EXPECT_TRUE(p.Playing());
    // A path longer than the old 260-character limit is taken whole.
    const fs::path deep = drop.Folder / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    fs::create_symlink(Plain + "gwEm__4gEtful.sndh", deep / "long.sndh");
    ASSERT_GT((deep / "long.sndh").string().size(), 260u);
    EXPECT_TRUE(p.window.HandOver((deep / "long.sndh").string()));
    EXPECT_EQ(p.engine.CurrentFile, (deep / "long.sndh").string());
    EXPECT_TRUE(p.Playing());
    EXPECT_TRUE(p.boxes.Boxes.empty());
}

} // namespace
