/*
 * Runs the player's frameless, skinned main window. It builds the controls from the skin tables,
 * sends each button click to Command with the button's id, repaints the title strip for the active
 * or inactive state, and keeps the playlist window docked directly beneath. It installs callbacks
 * into TuneControl in its constructor and removes them in its destructor. It also chains a wakeup
 * into posted-message delivery, so that messages for Handle are drained on the window's thread
 * through a shared Pump. The window's position is restored from and stored in Engine.Settings,
 * clamped to a screen's work area.
 */
#include "winplayer/mainwindow/MainWindow.h"

#include "winplayer/mainwindow/FileDialogs.h"
#include "winplayer/mainwindow/FileDrop.h"
#include "winplayer/mainwindow/MainSkin.h"
#include "winplayer/mainwindow/ProgramIcon.h"
#include "winplayer/mainwindow/ScreenPlace.h"

#include "platform/win/SharedField.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// The title-bar buttons' images in the active and the inactive window.
struct TitleImages {
    // Id is a control id. SetTitleStrip passes the first two image numbers while the window is
    // active and the last two while it is inactive.
    int Id, Active0, Active1, Inactive0, Inactive1;
};
const TitleImages TitleButtons[] = {
    {MainWindow::About, 150, 149, 149, 192},
    {MainWindow::Minimize, 154, 153, 153, 193},
    {MainWindow::Close, 152, 151, 151, 194},
};

} // namespace

// Wakes the window's thread when a message is posted to its handle; outlives the window for
// posts already on their way, which then find no window.
struct MainWindow::Pump {
    // Mutex guards Window, which the destructor clears under it; a Wake in progress either queues
    // a drain while the window exists or finds null and queues nothing.
    std::mutex Mutex;
    MainWindow* Window = nullptr;
    // The wakeup installed before this one; Wake chains to it and the destructor puts it back.
    PostWakeup Previous;

    void Wake() {
        {
            std::lock_guard lock(Mutex);
            if (Window != nullptr)
                QMetaObject::invokeMethod(
                    Window, [w = Window] { w->DrainMessages(); }, Qt::QueuedConnection);
        }
        // Runs after the lock is released, so the chained handler never runs while Mutex is held.
        if (Previous) Previous();
    }
};

MainWindow::MainWindow(HWND handle, PlayerEngine& engine, PlaylistEntries& list, TuneControl& control,
                       QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      Handle(handle), Engine(engine), List(list), Control(control), Wakeup(std::make_shared<Pump>()) {
    setWindowTitle(PlayerTitle);
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    setFixedSize(Width, Height);
    // The region clips the window's shape, so it is shaped by RoundedWindowRegion at the fixed
    // size.
    setMask(WindowRegion());
    Background = LoadSkinImage(140);
    Active = LoadSkinImage(190);
    Inactive = LoadSkinImage(189);
    // One image per loop mode, indexed by PlaylistMode 0 to 2 in paintEvent.
    for (int mode = 0; mode < 3; ++mode) LoopIndicator[mode] = LoadSkinImage(std::array{259, 261, 260}[mode]);
    ShuffleIndicator[0] = LoadSkinImage(264);
    ShuffleIndicator[1] = LoadSkinImage(263);
    BuildControls();
    // The title strip starts inactive; changeEvent switches it whenever activation changes.
    SetTitleStrip(false);
    installEventFilter(this);

    Control.SpeedReset = [this] {
        // The slider is reset and repainted at once only when the speed is above 1.
        if (Slider(Speed)->Value() > 1) {
            Slider(Speed)->SetPos(1);
            Slider(Speed)->repaint();
        }
    };
    Control.MutesReleased = [this] {
        // This relies on the channel buttons' ids running consecutively from ChannelA to ChannelD.
        for (int id = ChannelA; id <= ChannelD; ++id) Button(id)->SetCheck(0);
    };
    // Also while the box that tells why a recording stopped is open.
    Control.RecordingEnded = [this] { SyncControls(); };
    // The window provides both choosers only when neither was set before; OwnDialogs lets the
    // destructor remove only what it installed.
    OwnDialogs = !Control.ChooseTunes && !Control.ChooseRecordFile;
    if (OwnDialogs) {
        Control.ChooseTunes = [this] {
            std::vector<std::string> files;
            // FilterIndex lives in the window, so the filter chosen last is shown first next time.
            RunModal([&] { files = ChooseTuneFiles(this, Engine, FilterIndex); });
            return files;
        };
        Control.ChooseRecordFile = [this] {
            std::string file;
            RunModal([&] { file = ChooseRecordFile(this, Engine.Settings.LastRecordfile); });
            return file;
        };
    }
    // Ending the program ends the Qt event loop with the given code.
    EndProgram = [](int code) { QCoreApplication::exit(code); };

    Wakeup->Window = this;
    // Installed last, once every member a drain uses is set.
    Wakeup->Previous = SetPostWakeup([pump = Wakeup] { pump->Wake(); });
}

MainWindow::~MainWindow() {
    // Timers stop first, so no refresh or blink tick reaches a window being destroyed.
    StopTimers();
    // The old wakeup is restored before Window is cleared under the lock; a Wake already running
    // finishes first, and any later one finds null.
    SetPostWakeup(Wakeup->Previous);
    std::lock_guard lock(Wakeup->Mutex);
    Wakeup->Window = nullptr;
    // These callbacks capture this; clearing them keeps TuneControl from calling into the
    // destroyed window.
    Control.SpeedReset = nullptr;
    Control.MutesReleased = nullptr;
    Control.RecordingEnded = nullptr;
    if (OwnDialogs) {
        Control.ChooseTunes = nullptr;
        Control.ChooseRecordFile = nullptr;
    }
}

void MainWindow::BuildControls() {
    BuildMainSkinControls(*this, Background, FontSheet, DigitStrip);
    // Each button's object name is its id from the skin table, turned back into the number Command
    // receives.
    for (SkinButton* button : findChildren<SkinButton*>()) {
        button->setFocusPolicy(Qt::NoFocus);
        const int id = button->objectName().toInt();
        connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
    }
    // The tune buttons start disabled.
    for (int id : {Play, Stop, Pause, Prev, Next, Headerinfo, Record}) Button(id)->setEnabled(false);
    // Every key and wheel turn is the window's, whichever control has it.
    for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
    ShowTuneTexts();
}

SkinButton* MainWindow::Button(int id) const {
    // Only direct children are searched; the result is null when no control has the id.
    return findChild<SkinButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
SkinSlider* MainWindow::Slider(int id) const {
    return findChild<SkinSlider*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
SkinLabel* MainWindow::Label(int id) const {
    return findChild<SkinLabel*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QRegion MainWindow::WindowRegion() {
    return RoundedWindowRegion(Width, Height);
}

void MainWindow::SetTitleStrip(bool active) {
    WindowActive = active;
    {
        // The strip is painted into Background itself, so the title buttons, which draw from
        // Background, show it too; the painter ends in its own scope before they read it.
        QPainter painter(&Background);
        painter.drawImage(0, 0, active ? Active : Inactive);
    }
    for (const TitleImages& title : TitleButtons)
        Button(title.Id)->SetBitmaps(&Background, active ? title.Active0 : title.Inactive0, SkinMagenta,
                                     active ? title.Active1 : title.Inactive1, SkinMagenta);
    // Only the title bar is repainted.
    update(0, 0, Width, TitleBarHeight);
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Background);
    // The mode indicators are drawn only after SetStartupDone.
    if (!Started) return;
    const int32_t mode = Engine.Settings.PlaylistMode;
    // A mode outside 0 to 2 shows mode 0's image.
    painter.drawImage(26, 58, LoopIndicator[mode >= 0 && mode < 3 ? mode : 0]);
    painter.drawImage(26, 68, ShuffleIndicator[Engine.Settings.ShuffleMode ? 1 : 0]);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) SetTitleStrip(isActiveWindow());
    QWidget::changeEvent(event);
}

// A close the window manager asks for (Alt+F4, a taskbar's Close) is the system menu's Close: the
// player saves and ends rather than hide both windows with the tune playing on.
void MainWindow::closeEvent(QCloseEvent* event) {
    // A close the window starts itself passes through to Qt.
    if (ClosingItself) return QWidget::closeEvent(event);
    event->ignore();
    RunSystemCommand(SystemCommand::Close, false);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // When ScreenPlace has no answer, Place keeps its last value; the playlist follows every move.
    if (const std::optional<QPoint> place = ScreenPlace(*this)) Place = *place;
    Dock();
}

// Once the window shows, the server knows where it stands: Qt learns it too (the playlist window
// then docks to it).
void MainWindow::FollowScreenPlace() {
    if (const std::optional<QPoint> place = ScreenPlace(*this)) Place = *place;
    TellQtWhereItStands(*this);
}

void MainWindow::Dock() {
    if (Panel == nullptr || Panel->Window() == nullptr) return;
    QWidget* playlist = Panel->Window();
    // bottomLeft lies on the window's last row (y + height − 1), so adding 1 puts the playlist's
    // top at y + height, directly beneath.
    playlist->move(geometry().bottomLeft() + QPoint(0, 1));
    playlist->update();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The filter goes on the native window once, the first time it exists.
    if (windowHandle() != nullptr && !WatchingExposure) {
        windowHandle()->installEventFilter(this);
        WatchingExposure = true;
    }
    // The playlist is shown again only if it is hidden and the panel says it should be shown.
    if (Panel != nullptr && Panel->Window() != nullptr && Panel->Window()->isHidden() &&
        Panel->PlaylistShown()) {
        Dock();
        Panel->Window()->show();
    }
    raise();
    activateWindow();
    FocusVolume();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimized window keeps its playlist; only a hidden one takes it along.
    if (!isMinimized() && Panel != nullptr && Panel->Window() != nullptr) Panel->Window()->hide();
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // Only a left press in the title bar starts a move.
    if (event->button() != Qt::LeftButton || event->position().y() >= TitleBarHeight) return;
    // The window manager moves the window where it can; elsewhere it follows the mouse.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
    Dragging = true;
    // Example: a press at (500,300) on a window at (450,290) keeps the offset (50,10), so a mouse
    // at (600,400) puts the window at (550,390).
    DragOffset = event->globalPosition().toPoint() - pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (Dragging) move(event->globalPosition().toPoint() - DragOffset);
}

void MainWindow::mouseReleaseEvent(QMouseEvent*) {
    Dragging = false;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Only a right click in the title bar opens the system menu.
    if (event->pos().y() < TitleBarHeight) ShowSystemMenu(event->globalPos());
}

void MainWindow::ShowSystemMenu(const QPoint& global) {
    QMenu menu(this);
    QAction* about = menu.addAction(QString("About ") + PlayerTitle + "...");
    menu.addSeparator();
    QAction* move = menu.addAction("Move");
    QAction* minimize = menu.addAction("Minimize");
    menu.addSeparator();
    QAction* close = menu.addAction("Close");
    QAction* chosen = menu.exec(global);
    if (chosen == about) RunSystemCommand(SystemCommand::About, true);
    // Move hands the window to the window manager's own move.
    if (chosen == move && windowHandle() != nullptr) windowHandle()->startSystemMove();
    if (chosen == minimize) RunSystemCommand(SystemCommand::Minimize, true);
    if (chosen == close) RunSystemCommand(SystemCommand::Close, true);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFileDrag(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = DraggedFiles(event->mimeData());
    // A drag with no local files is ignored before the engine is asked.
    if (paths.isEmpty()) return event->ignore();
    // paths is captured by value because the event and its data are gone when take runs.
    AnswerFileDrop(event, AnyAddable(Engine, FileSystemPaths(paths)), this,
                   [this, paths] { DropFiles(paths); });
}

void MainWindow::ApplyStoredPlacement() {
    const PlayerSettings& settings = Engine.Settings;
    // Either coordinate at NoWindowPosition counts as no stored position.
    const bool stored = settings.WindowLeft != settings_limits::NoWindowPosition &&
                        settings.WindowTop != settings_limits::NoWindowPosition;
    // The main window and the playlist window docked beneath it (room is kept for it also while
    // it is hidden).
    QSize block(Width, Height);
    if (Panel != nullptr && Panel->Window() != nullptr)
        block = QSize(std::max(Width, Panel->Window()->width()), Height + 1 + Panel->Window()->height());
    QPoint place(settings.WindowLeft, settings.WindowTop);
    // A position on a screen that is gone comes back onto the main screen.
    const QScreen* screen =
        stored ? QGuiApplication::screenAt(place + QPoint(Width / 2, Height / 2)) : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect work = screen->availableGeometry();
        // Without a stored position the windows start in the middle of the desktop, placed by the
        // player: a window manager would place the main window alone.
        if (!stored) place = work.center() - QPoint(block.width() / 2, block.height() / 2);
        // The max keeps the range valid for a block wider than the work area, which then starts at
        // the left edge. A work area 0 to 1919 and a block 400 wide allow x from 0 to 1520, so
        // 1700 becomes 1520.
        place.setX(
            std::clamp(place.x(), work.left(), std::max(work.left(), work.right() + 1 - block.width())));
        place.setY(
            std::clamp(place.y(), work.top(), std::max(work.top(), work.bottom() + 1 - block.height())));
    } else if (!stored) {
        // With neither a screen nor a stored position, the window stays where it is.
        return;
    }
    // Place is set here without waiting for moveEvent to report the position.
    Place = place;
    move(place);
}

void MainWindow::StorePlacement() {
    if (const std::optional<QPoint> place = ScreenPlace(*this)) Place = *place;
    // When the screen gives no position and none was known, Qt's own position is stored.
    const QPoint place = Place.value_or(pos());
    Engine.Settings.WindowLeft = place.x();
    Engine.Settings.WindowTop = place.y();
}

void MainWindow::SetSliders() {
    Slider(Speed)->SetPos(1);
    Slider(Volume)->SetPos(Engine.Settings.MasterVolumeValue);
}

void MainWindow::SetStartupDone() {
    Started = true;
    SyncControls();
    // repaint draws at once, so the mode indicators appear now, not at the next paint.
    repaint();
}

void MainWindow::StartDisplayRefresh() {
    RefreshTimer.start(RefreshMs, this);
}

void MainWindow::StopTimers() {
    RefreshTimer.stop();
    BlinkTimer.stop();
}

void MainWindow::timerEvent(QTimerEvent* event) {
    // Both timers arrive here and are told apart by their ids.
    if (event->timerId() == RefreshTimer.timerId()) RefreshDisplay();
    if (event->timerId() == BlinkTimer.timerId()) BlinkTick();
}

void MainWindow::FocusVolume() {
    Slider(Volume)->setFocus(Qt::OtherFocusReason);
}
