// The playlist window over an engine with the real SNDH plug-in (no sound output), and helpers
// to fill the list, read it back and drive the window's mouse and keys.
#pragma once

#include "EngineTestSupport.h"

#include "winplayer/playlist/HostTuneLookup.h"
#include "winplayer/playlist/PlaylistFile.h"
#include "winplayer/playlistwindow/PlaylistDialog.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

inline const std::string Plain = fs::canonical(fs::path(TIV_TESTDATA) / "sndh/plain").string() + "/";

// Acts on the next modal dialog once it is up; looks for it every 20 ms for 10 s.
inline void WhenModal(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && std::chrono::steady_clock::now() < deadline) return;
        poll->stop();
        poll->deleteLater();
        if (modal != nullptr) act(modal);
    });
    poll->start(20);
}

// Types the path into a file dialog's name field, with nothing selected in its listing: the
// dialog opens on the file last used, and its listing of the folder may lag behind.
inline void TypeFileName(QFileDialog* dialog, const std::string& path) {
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) view->clearSelection();
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
        name->setText(QString::fromStdString(path));
}

// Chooses a file or folder in the next file dialog (empty: cancels it).
inline void AnswerFileDialog(const std::string& path, std::string* title = nullptr) {
    WhenModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        if (title != nullptr) *title = dialog->windowTitle().toStdString();
        if (!path.empty()) TypeFileName(dialog, path);
        QMetaObject::invokeMethod(dialog, path.empty() ? "reject" : "accept");
    });
}

struct SndhEngine : EngineSetup {
    SndhEngine() : EngineSetup(StreamingIni("dummy", 7056)) { Plugin(OSTREL_PLUGIN, "ostrel.tiv"); }
};

struct PlaylistWindow {
    PlaylistWindow() {
        list.PlaylistFileReader = [this](const std::string& path, int index) {
            std::string error;
            return InsertPlaylistFile(list, path, index, error);
        };
        dialog.show();
        QApplication::processEvents();
    }

    // Rows titled "0", "1", ... with files that do not exist.
    void Fill(int rows, uint32_t data = 0) {
        for (int i = 0; i < rows; ++i) {
            PlaylistEntry entry;
            entry.Columns = {std::to_string(i),
                             "Composer",
                             "1",
                             "03:00",
                             "/nowhere/" + std::to_string(i) + ".sndh",
                             "1",
                             "50"};
            entry.Data = data | 9000;
            list.InsertEntry(-1, entry);
        }
        List().Sync();
    }
    void AddTune(const std::string& name) {
        list.AddFile(Plain + name, -1, {true, 180});
        List().Sync();
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (int i = 0; i < list.Count(); ++i) titles.push_back(list.Entry(i).Columns[ColTitle]);
        return titles;
    }
    std::vector<PostedMessage> Posts() { return TakePostedMessages(setup.Window); }
    PlaylistListCtrl& List() { return dialog.List(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&List(), key, modifiers);
    }
    // The middle of a row in the list's viewport.
    QPoint RowPoint(int row) { return {40, List().rowViewportPosition(row) + List().rowHeight(row) / 2}; }
    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QWidget* viewport = List().viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(viewport, &event);
    }
    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, RowPoint(row), modifiers);
        Mouse(QEvent::MouseButtonRelease, RowPoint(row), modifiers);
    }

    SndhEngine setup;
    PlayerEngine& engine = setup.Start();
    PlaylistEntries list{HostTuneLookup(engine)};
    MessageBoxRecorder boxes;
    PlaylistDialog dialog{engine, list, setup.Window};
};
