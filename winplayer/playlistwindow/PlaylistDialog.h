// PlaylistDialog: the player's playlist window. A skinned window docked under the main window
// with the list, a close button and four menu buttons; it carries out every playlist command
// (play, remove, edit, add files, folders and playlists, load, save, sort, randomize).
#pragma once

#include "winplayer/mainwindow/PlaylistPanel.h"
#include "winplayer/playlistwindow/PlaylistListCtrl.h"
#include "winplayer/engine/PlayerEngine.h"
#include "winplayer/skin/SkinButton.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QMenu;

class PlaylistDialog : public QWidget, public PlaylistPanel {
  public:
    // Control and command ids; each control carries its id as its object name.
    enum Id : int {
        AddButton = 1008,
        DeleteButton = 1011,
        EditButton = 1012,
        PlaylistButton = 1013,
        CloseButton = 1014,
        AddFiles = 40001,
        AddFolder = 40002,
        AddPlaylist = 40003,
        RemoveMissing = 40004,
        EditEntry = 40006,
        EditHeader = 40007,
        SortByName = 40008,
        RemoveSelected = 40011,
        ClearPlaylist = 40012,
        LoadPlaylist = 40013,
        SavePlaylist = 40014,
        PlayTune = 40015,
        SortByComposer = 40016,
        SortByPlaytime = 40017,
        RandomizePlaylist = 40018,
    };
    static constexpr int Width = 336, Height = 271, TitleBarHeight = 18;

    // mainWindow receives WM_PLAY_ENTRY and WM_PLAYLIST_HIDDEN.
    PlaylistDialog(PlayerEngine& engine, PlaylistEntries& entries, HWND mainWindow,
                   QWidget* parent = nullptr);

    // Shows the list just loaded from the default playlist with the file's column layout, the
    // current entry in view.
    void ShowDefaultPlaylist(const ColumnLayout& layout);

    // PlaylistPanel
    QWidget* Window() override { return this; }
    bool PlaylistShown() const override { return Shown; }
    void SetPlaylistShown(bool shown) override { Shown = shown; }
    void SaveControlData() override {}
    void SetNoDialogOpen(bool none) override { NoDialog = none; }
    bool NoDialogOpen() const override { return NoDialog; }
    void RefreshEntriesOfFile(int plugin, const std::string& path) override;
    void ApplyDefaultPlaytime(int32_t old) override;

    // Runs a menu command or a button's action.
    void Command(int id);
    PlaylistListCtrl& List() { return *ListCtrl; }
    SkinButton* Button(int id) const;
    // The list's right-click menu for a point in its viewport (null: no menu), and the Edit
    // button's menu brought up to date for the selection.
    std::unique_ptr<QMenu> ContextMenu(const QPoint& point);
    void PrepareEditMenu(QMenu* menu);
    // Files and folders dropped at a row (-1: appended).
    void DropFiles(const QStringList& paths, int row);
    // Runs the window's modal dialogs (a plug-in's header editor among them) for its owner,
    // which must not end the program or unload the plug-ins until the dialog has returned.
    std::function<void(const std::function<void()>&)> ModalGuard;
    // The sort key in bits 0-2 (0 title, 1 composer, 2 playtime, 3 random), 0x10 descending.
    int SortState() const { return Sorting.Current(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void SetTitleStrip(bool active);
    bool HandleKey(const QKeyEvent* key);
    void RunModal(const std::function<void()>& dialog);
    EntryOptions Options() const;
    void MarkCurrentAndPlay(int row);
    void ShowError(const std::string& text);
    // A playlist file chosen in the open or save dialog, starting at LastSearchdir; empty when
    // cancelled.
    std::string AskForPlaylist(const char* title, bool save);
    // Replaces the list by the file's entries and layout; false (after telling the user) when
    // the file cannot be read, which leaves the list as it was.
    bool LoadPlaylistFile(const std::string& path);
    bool SavePlaylistFile(const std::string& path);

    void PlaySelectedEntry();
    void RemoveSelectedEntries();
    void RemoveMissingEntries();
    void ClearAll();
    void SelectAll();
    void EditSelectedEntry();
    void EditFileHeader();
    // Adds the files and folders the user named (dropped, chosen in Add file(s)) at row (-1:
    // appended); what gives no entry is named, each with its reason, in one box.
    void AddNamedFiles(const std::vector<std::string>& paths, int row);
    void AddFilesCommand();
    void AddFolderCommand();
    void AddPlaylistCommand();
    void LoadPlaylistCommand();
    void SavePlaylistCommand();
    void Sort(int key);
    void Randomize();
    void Close();

    PlayerEngine& Engine;
    PlaylistEntries& Entries;
    HWND MainWindow;
    PlaylistListCtrl* ListCtrl;
    QImage Background, ActiveTitle, InactiveTitle;
    bool NoDialog = false;
    bool Shown = false;
    SortChoice Sorting;
    int FilterIndex = 0; // the Add file(s) dialog's filter chosen last
};
