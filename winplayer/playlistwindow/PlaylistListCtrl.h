// PlaylistListCtrl: the playlist's list. It shows the entries in the player's dark skin (the
// current entry bold, missing ones crossed out, the selection in the list's own colours), wears
// a skinned header and skinned scroll bars, takes dropped files and folders and moves the
// selected entries when they are dragged.
#pragma once

#include "winplayer/playlist/PlaylistFile.h"
#include "winplayer/playlistwindow/PlaylistModel.h"
#include "winplayer/playlistwindow/SkinHeaderCtrl.h"
#include "winplayer/playlistwindow/SkinScrollBar.h"

#include <QBasicTimer>
#include <QTableView>

#include <functional>
#include <vector>

class PlaylistListCtrl : public QTableView, public ScrollOwner {
  public:
    static constexpr int ListId = 1004;

    // How one row is drawn.
    struct RowLook {
        enum Font { Normal, Missing, Current } FontKind = Normal;
        QColor Text;
        QColor Back; // invalid: the list's background
    };
    static RowLook LookOfRow(uint32_t data, bool selected);
    // Where a cell's text goes; longer texts are cut with an ellipsis.
    static QRect CellTextRect(const QRect& cell, int column);

    static const QColor SelectedText, SelectedBack, CurrentText, NormalText;

    PlaylistListCtrl(PlaylistEntries& entries, QWidget* parent);
    ~PlaylistListCtrl() override;

    PlaylistModel& Model() { return Table; }
    PlaylistEntries& Entries() { return Table.Entries(); }
    SkinHeaderCtrl& Header() { return *SkinHeader; }
    SkinScrollBar* VerticalBar() const { return VBar; }
    SkinScrollBar* HorizontalBar() const { return HBar; }

    // The skinned bars as children of the list's parent, then placed beside the list.
    void AttachScrollBars();
    void PlaceScrollBars();
    void SetListColors(const QColor& colour);
    // The columns' alignments, widths and display order, as playlist files keep them.
    ColumnLayout Layout() const;
    void ApplyLayout(const ColumnLayout& layout);
    QColor ListColor() const { return Background; }
    const QFont& RowFont(RowLook::Font kind) const { return Fonts[kind]; }

    // Rows and selection. The list follows changes of the entries made elsewhere first.
    void Sync();
    std::vector<int> SelectedRows();
    int FirstSelected();
    void SetSelected(int row, bool selected);
    void SelectOnly(const std::vector<int>& rows);
    int SelectionMark() const { return Mark; }
    bool EnsureEntryVisible(int index, bool partial);
    // Moves every selected entry by delta rows (positive: down), as far as the list allows.
    void MoveSelectedEntries(int delta);
    bool DragActive() const { return DragOn; }

    // ScrollOwner
    int ScrollLimit(Qt::Orientation orientation) const override;
    int ScrollPos(Qt::Orientation orientation) const override;
    void ScrollStep(Qt::Orientation orientation, Step step) override;
    void ScrollByPixels(int dx, int dy) override;
    int RowHeight() const override;

    // Files and folders dropped onto the list, with the row under the drop point (-1: none); called
    // once the drop has been answered. The drop is answered as taken when CanAddDropped (unset:
    // always) finds something of it that can be added.
    std::function<void(const QStringList& paths, int row)> FilesDropped;
    std::function<bool(const QStringList& paths)> CanAddDropped;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ReReadBars();
    void ScheduleRefresh();

    PlaylistModel Table;
    SkinHeaderCtrl* SkinHeader;
    SkinScrollBar* VBar = nullptr;
    SkinScrollBar* HBar = nullptr;
    QColor Background{50, 50, 50};
    QFont Fonts[3];
    bool RefreshPending = false;
    int Mark = 0;      // the row a Shift-click selects from
    int PressRow = -1; // the row the left button went down on
    QPoint PressPoint;
    bool DragOn = false;
    int Anchor = -1; // the row the dragging pointer was last over
    QBasicTimer UpTimer, DownTimer;
};
