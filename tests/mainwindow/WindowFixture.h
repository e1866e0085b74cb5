// The main window over a player on SDL's dummy driver with real SNDH tunes (offscreen Qt).
#pragma once

#include "PlayerFixture.h"

#include "winplayer/mainwindow/MainWindow.h"

#include <QApplication>
#include <QTest>
#include <QFileDialog>
#include <QTimer>

// A playlist window stand-in: a plain top-level widget and the flags the main window sets.
class FakePanel : public PlaylistPanel {
  public:
    QWidget* Window() override { return &Widget; }
    bool PlaylistShown() const override { return Shown; }
    void SetPlaylistShown(bool shown) override { Shown = shown; }
    void SaveControlData() override { ++Saves; }
    void SetNoDialogOpen(bool none) override { NoDialog = none; }
    bool NoDialogOpen() const override { return NoDialog; }
    void RefreshEntriesOfFile(int, const std::string& path) override { Refreshed = path; }
    void ApplyDefaultPlaytime(int32_t) override {}

    QWidget Widget;
    bool Shown = true;
    bool NoDialog = true;
    int Saves = 0;
    std::string Refreshed;
};

// A folder of two tunes (one with several subtunes) and a link to a third.
struct DropFolder {
    DropFolder() {
        fs::create_directories(Folder / "tunes");
        fs::create_symlink(Plain + "Dunn__Operation_Thunderbolt.sndh", Folder / "tunes/a.sndh");
        fs::create_symlink(Plain + "gwEm__4gEtful.sndh", Folder / "tunes/b.sndh");
        fs::create_symlink(Plain + "Mad_Max__Loading.sndh", Folder / "single.sndh");
    }
    ScratchFolder Folder;
};

// Chooses the file in an open file dialog as a user who types its path would. The dialog puts a
// file outside its shown folder into its name field only while that field has no focus (else it
// selects the file in its view, once it has read that folder, which may come too late).
inline void ChooseFile(QFileDialog& dialog, const fs::path& file) {
    if (QWidget* focused = dialog.focusWidget()) focused->clearFocus();
    dialog.selectFile(QString::fromStdString(file.string()));
    QMetaObject::invokeMethod(&dialog, "accept");
}

// Acts on the next modal dialog (or menu) once it is up; looks for it every 20 ms for 10 s.
inline void WhenModal(std::function<void(QWidget*)> act, bool popup = false) {
    auto* poll = new QTimer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* modal = popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        if (modal == nullptr && std::chrono::steady_clock::now() < deadline) return;
        poll->stop();
        poll->deleteLater();
        if (modal == nullptr) return;
        act(modal);
    });
    poll->start(20);
}

struct WindowPlayer : Player {
    explicit WindowPlayer(int ticks = 0, const char* library = OSTREL_PLUGIN,
                          const std::string& name = "ostrel.tiv")
        : Player(ticks, library, name) {
        // What the deferred start leaves behind: stopped, ready to play, refreshing.
        control.StopTune();
        window.SetSliders();
        window.SetStartupDone();
        window.StartDisplayRefresh();
        window.show();
        Process();
    }
    ~WindowPlayer() { window.StopTimers(); }

    // Lets the window's event loop run (timers, posted messages) until the condition holds.
    template <class Condition>
    bool Until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return condition();
            },
            limit);
    }
    void Process(int ms = 60) {
        Until([] { return false; }, std::chrono::milliseconds(ms));
    }
    void Click(int id) { QTest::mouseClick(window.Button(id), Qt::LeftButton); }
    std::string Text(int id) const { return window.Label(id)->Text(); }

    MessageBoxRecorder boxes;
    MainWindow window{setup.Window, engine, list, control};
};
