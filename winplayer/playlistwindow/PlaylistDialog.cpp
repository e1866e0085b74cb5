/*
 * Builds and runs the skinned playlist window. The constructor loads the skin images, creates the
 * list and buttons, and paints the inactive title strip. Double-clicks, context-menu choices,
 * header clicks, menu-button commands and the list's keys all end in Command. The title strip is
 * drawn into Background itself, so each activation change repaints that image and resets the close
 * button's bitmaps. Closing only hides the window and posts WM_PLAYLIST_HIDDEN, while RunModal
 * clears NoDialog around each modal dialog and passes it through ModalGuard when one is set.
 */
#include "winplayer/playlistwindow/PlaylistDialog.h"

#include "winplayer/mainwindow/FileDrop.h"
#include "winplayer/mainwindow/MainWindow.h"
#include "winplayer/playlistwindow/PlaylistMenus.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

// Hover, Normal and Pressed are skin images passed in that order to SetBitmaps; X is the left edge
// on the bottom row, and Menu the menu the button opens.
struct MenuButton {
    int Id, Hover, Normal, Pressed, X, Menu;
};
const MenuButton MenuButtons[] = {
    {PlaylistDialog::AddButton, 234, 235, 236, 12, MenuAdd},
    {PlaylistDialog::DeleteButton, 237, 238, 239, 64, MenuDelete},
    {PlaylistDialog::EditButton, 240, 241, 242, 116, MenuEdit},
    {PlaylistDialog::PlaylistButton, 243, 244, 245, 168, MenuPlaylist},
};

} // namespace

PlaylistDialog::PlaylistDialog(PlayerEngine& engine, PlaylistEntries& entries, HWND mainWindow,
                               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), Engine(engine), Entries(entries),
      MainWindow(mainWindow), ListCtrl(new PlaylistListCtrl(entries, this)) {
    setWindowTitle("Playlist");
    setFixedSize(Width, Height);
    setMask(RoundedWindowRegion(Width, Height));
    Background = LoadSkinImage(143);
    ActiveTitle = LoadSkinImage(195);
    InactiveTitle = LoadSkinImage(196);
    BuildControls();
    SetTitleStrip(false);
    // NoDialog starts false and becomes true only once the window is fully built.
    NoDialog = true;
}

void PlaylistDialog::ShowDefaultPlaylist(const ColumnLayout& layout) {
    ListCtrl->Sync();
    ListCtrl->ApplyLayout(layout);
    const int current = Entries.FindCurrentEntry();
    if (current > 0) ListCtrl->EnsureEntryVisible(current, false);
}

void PlaylistDialog::BuildControls() {
    ListCtrl->AttachScrollBars();
    ListCtrl->SetListColors(QColor(40, 40, 40));
    ListCtrl->Header().setSectionsMovable(true);
    ListCtrl->Header().setSectionsClickable(true);
    // Any column from the fifth on starts at width 0.
    static constexpr int Widths[ColumnCount] = {134, 96, 26, 50, 0, 0, 0};
    for (int column = 0; column < ColumnCount; ++column) ListCtrl->setColumnWidth(column, Widths[column]);
    ListCtrl->setGeometry(8, 22, Width - 30, Height - 62);
    ListCtrl->PlaceScrollBars();
    ListCtrl->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter lets HandleKey see the list's key presses before the list does.
    ListCtrl->installEventFilter(this);
    ListCtrl->FilesDropped = [this](const QStringList& paths, int row) { DropFiles(paths, row); };
    // When this returns false, the drop is refused.
    ListCtrl->CanAddDropped = [this](const QStringList& paths) {
        return AnyAddable(Engine, FileSystemPaths(paths));
    };
    connect(ListCtrl, &QAbstractItemView::doubleClicked, this, [this] { Command(PlayTune); });
    connect(ListCtrl, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // activateWindow comes before exec; the chosen action's data holds the command id.
        if (std::unique_ptr<QMenu> menu = ContextMenu(point)) {
            activateWindow();
            if (QAction* chosen = menu->exec(ListCtrl->viewport()->mapToGlobal(point)))
                Command(chosen->data().toInt());
        }
    });
    // Only the title, composer and playtime headers sort; clicks on other headers do nothing.
    connect(&ListCtrl->Header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == ColTitle) Command(SortByName);
        if (column == ColComposer) Command(SortByComposer);
        if (column == ColPlaytime) Command(SortByPlaytime);
    });

    auto* close = new SkinButton(this);
    close->setObjectName(QString::number(CloseButton));
    close->SetBitmaps(&Background, 152, SkinMagenta, 151, SkinMagenta);
    close->SizeToContent();
    close->move(316, 4);
    close->DrawTransparent();
    close->SetTooltipText("Close");
    connect(close, &QAbstractButton::clicked, this, [this] { Close(); });
    for (const MenuButton& spec : MenuButtons) {
        auto* button = new SkinButton(this);
        button->setObjectName(QString::number(spec.Id));
        button->SetBitmaps(&Background, spec.Hover, SkinMagenta, spec.Normal, SkinMagenta, spec.Pressed,
                           SkinMagenta);
        button->SizeToContent();
        button->move(spec.X, Height - 15);
        button->DrawTransparent();
        button->SetMenu(BuildPlaylistMenu(spec.Menu, button));
        if (spec.Id == EditButton) button->SetMenuCallback([this](QMenu* menu) { PrepareEditMenu(menu); });
        connect(button, &SkinButton::MenuCommand, this, [this](int command) { Command(command); });
        connect(button, &QAbstractButton::clicked, ListCtrl, [this] { ListCtrl->setFocus(); });
    }
    // No skin button takes focus, so keyboard input stays with the list.
    for (SkinButton* button : findChildren<SkinButton*>()) button->setFocusPolicy(Qt::NoFocus);
}

SkinButton* PlaylistDialog::Button(int id) const {
    // Null when no direct child carries the id as its name.
    return findChild<SkinButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void PlaylistDialog::SetTitleStrip(bool active) {
    {
        QPainter painter(&Background);
        painter.drawImage(0, 0, active ? ActiveTitle : InactiveTitle);
    }
    if (SkinButton* close = Button(CloseButton))
        close->SetBitmaps(&Background, active ? 152 : 151, SkinMagenta, active ? 151 : 194, SkinMagenta);
    update(0, 0, Width, TitleBarHeight);
}

void PlaylistDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(-1, -1, Background);
}

void PlaylistDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The title strip follows activation, and SetTitleStrip repaints only the title bar.
    if (event->type() == QEvent::ActivationChange) SetTitleStrip(isActiveWindow());
}

bool PlaylistDialog::eventFilter(QObject* watched, QEvent* event) {
    // Keys that HandleKey consumes stop here; all others reach the list.
    if (watched == ListCtrl && event->type() == QEvent::KeyPress &&
        HandleKey(static_cast<const QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool PlaylistDialog::HandleKey(const QKeyEvent* key) {
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Delete:
        // Delete removes the selection, Shift+Delete the missing files and Ctrl+Delete everything;
        // Ctrl wins when Shift is also held.
        Command(ctrl ? ClearPlaylist : shift ? RemoveMissing : RemoveSelected);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Command(PlayTune);
        return true;
    case Qt::Key_Escape:
        // Escape is consumed and does nothing.
        return true;
    case Qt::Key_A:
        if (ctrl) SelectAll();
        // Letters without Ctrl return false and go on to the list.
        return ctrl;
    case Qt::Key_H:
        if (ctrl) Command(EditHeader);
        return ctrl;
    case Qt::Key_E:
        if (ctrl) Command(EditEntry);
        return ctrl;
    default:
        return false;
    }
}

void PlaylistDialog::Close() {
    // Shown is cleared so that PlaylistShown reports the window as hidden.
    Shown = false;
    hide();
    ListCtrl->setFocus();
    PostMessage(MainWindow, WM_PLAYLIST_HIDDEN, 0, 0);
}

// The window manager's close (Alt+F4) is the close button's: the main window must learn of it.
void PlaylistDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    Close();
}

void PlaylistDialog::RunModal(const std::function<void()>& dialog) {
    // NoDialogOpen reports false while the dialog runs.
    NoDialog = false;
    if (ModalGuard)
        ModalGuard(dialog);
    else
        dialog();
    NoDialog = true;
}

EntryOptions PlaylistDialog::Options() const {
    return {Engine.Settings.ResolveSubtunes, Engine.Settings.DefaultPlaytime};
}
