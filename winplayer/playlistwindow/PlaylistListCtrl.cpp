/*
 * Runs the playlist's table view over the shared entries: a delegate paints each cell from the
 * row's data word through LookOfRow and the three fonts built in the constructor. Changes to the
 * entries made anywhere come in through the entries' Changed callback, which gathers repeated
 * changes into one queued Sync; Sync refreshes the model and lays the rows out at once, and the
 * selection queries call it first so their row numbers match the entries. The skinned scroll bars
 * are children of the parent widget, so AttachScrollBars must run once a parent exists, and every
 * scroll, key, wheel or resize re-reads them so their thumbs follow the view's hidden bars.
 */
#include "winplayer/playlistwindow/PlaylistListCtrl.h"

#include "winplayer/playlistwindow/CellFont.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

const QColor PlaylistListCtrl::SelectedText(237, 238, 230);
const QColor PlaylistListCtrl::SelectedBack(144, 146, 127);
const QColor PlaylistListCtrl::CurrentText(237, 238, 230);
const QColor PlaylistListCtrl::NormalText(164, 166, 147);

namespace {

// Paints each cell in the list's own colours; the view paints no highlight of its own.
class EntryDelegate : public QStyledItemDelegate {
  public:
    // The list is the delegate's QObject parent, so the delegate is deleted with it; List supplies
    // the row fonts when painting.
    explicit EntryDelegate(PlaylistListCtrl& list) : QStyledItemDelegate(&list), List(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The row's flag word, read through the custom role; LookOfRow turns it and the selection
        // state into a font and colours.
        const uint32_t data = index.data(PlaylistModel::DataRole).toUInt();
        const auto look = PlaylistListCtrl::LookOfRow(data, option.state & QStyle::State_Selected);
        painter->save();
        // An invalid Back means an unselected row: nothing is filled, so the viewport background
        // set by SetListColors shows through.
        if (look.Back.isValid()) painter->fillRect(option.rect, look.Back);
        painter->setFont(List.RowFont(look.FontKind));
        painter->setPen(look.Text);
        const QRect text = PlaylistListCtrl::CellTextRect(option.rect, index.column());
        // Elided to the inset rectangle's width, so a long title ends in an ellipsis instead of
        // running into the next column.
        const QString shown =
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width());
        painter->drawText(
            text, static_cast<int>(PlaylistModel::Alignment(index.column())) | Qt::TextSingleLine, shown);
        painter->restore();
    }

  private:
    PlaylistListCtrl& List;
};

} // namespace

QRect PlaylistListCtrl::CellTextRect(const QRect& cell, int column) {
    // Column 0 gets a 2-pixel left inset, the others 6, and every column keeps 6 pixels on the
    // right: a 100-pixel cell leaves 92 pixels of text in column 0 and 88 in the others.
    return cell.adjusted(column == 0 ? 2 : 6, 0, -6, 0);
}

// A missing entry takes the struck-out font even when it is also current, and keeps the normal
// text colour; selection then replaces the text colour and adds a background but leaves the font
// as chosen.
PlaylistListCtrl::RowLook PlaylistListCtrl::LookOfRow(uint32_t data, bool selected) {
    RowLook look;
    look.Text = NormalText;
    if (data & EntryMissing) {
        look.FontKind = RowLook::Missing;
    } else if (data & EntryCurrent) {
        look.FontKind = RowLook::Current;
        look.Text = CurrentText;
    }
    if (selected) {
        look.Text = SelectedText;
        look.Back = SelectedBack;
    }
    return look;
}

PlaylistListCtrl::PlaylistListCtrl(PlaylistEntries& entries, QWidget* parent)
    : QTableView(parent), Table(entries), SkinHeader(new SkinHeaderCtrl(this)) {
    setObjectName(QString::number(ListId));
    // The bold current entry keeps the normal font's narrowing, so that it fits the same columns.
    Fonts[RowLook::Normal] = CellFont("Tahoma", 11, 4);
    // Missing and Current start as copies of Normal, so they keep all its CellFont settings and
    // differ only in style.
    Fonts[RowLook::Missing] = Fonts[RowLook::Normal];
    Fonts[RowLook::Missing].setItalic(true);
    Fonts[RowLook::Missing].setStrikeOut(true);
    Fonts[RowLook::Current] = Fonts[RowLook::Normal];
    Fonts[RowLook::Current].setWeight(QFont::Bold);

    setHorizontalHeader(SkinHeader);
    setModel(&Table);
    setItemDelegate(new EntryDelegate(*this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // Rows are sized from the bold current font plus one pixel, and the fixed mode keeps every row
    // at that height.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(Fonts[RowLook::Current]).height() + 1);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    // Qt's own bars are hidden but stay in use: their ranges and values drive the skinned bars
    // through ScrollLimit and ScrollPos.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Vertical scroll values count rows, not pixels, which is why ScrollByPixels turns pixels into
    // rows.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    SetListColors(Background);

    // Every change to the entries schedules a refresh; the destructor clears this callback so the
    // entries do not call into a destroyed list.
    Entries().Changed = [this] { ScheduleRefresh(); };
    // Any range or value change of the hidden bars, however it happens, moves the skinned thumbs.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { ReReadBars(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { ReReadBars(); });
    }
}

PlaylistListCtrl::~PlaylistListCtrl() {
    Entries().Changed = nullptr;
}

void PlaylistListCtrl::ScheduleRefresh() {
    // Only the first change of a burst queues a Sync; Sync clears the flag again.
    if (RefreshPending) return;
    RefreshPending = true;
    // Queued, so the Sync runs from the event loop after the caller's change has returned rather
    // than inside it.
    QMetaObject::invokeMethod(
        this, [this] { Sync(); }, Qt::QueuedConnection);
}

void PlaylistListCtrl::Sync() {
    // Cleared first, so a change made during the refresh can queue another Sync.
    RefreshPending = false;
    Table.Refresh();
    // Row positions and scroll ranges right away, not at the next layout pass.
    executeDelayedItemsLayout();
    updateGeometries();
}

void PlaylistListCtrl::AttachScrollBars() {
    // Done only once, and only with a parent, as the bars belong to the parent and sit beside the
    // list.
    if (VBar != nullptr || parentWidget() == nullptr) return;
    VBar = new SkinVScrollBar(*this, parentWidget());
    HBar = new SkinHScrollBar(*this, parentWidget());
    VBar->show();
    HBar->show();
    // The header is passed as the asker, so a column resize during a thumb drag does not move that
    // bar's thumb.
    connect(SkinHeader, &QHeaderView::sectionResized, HBar, [this] { HBar->ReRead(SkinHeader); });
    PlaceScrollBars();
}

void PlaylistListCtrl::PlaceScrollBars() {
    if (VBar == nullptr) return;
    const QRect list = geometry();
    // The vertical bar runs down the list's right edge and one bar thickness past its bottom; the
    // horizontal bar runs under the list, one pixel wider. A list at (10,20) sized 300×200 puts
    // the vertical bar at x 310 and the horizontal one at y 220 with width 301.
    const int right = list.x() + list.width(), bottom = list.y() + list.height();
    VBar->setGeometry(right, list.y(), SkinScrollBar::Thickness, list.height() + SkinScrollBar::Thickness);
    HBar->setGeometry(list.x(), bottom, list.width() + 1, SkinScrollBar::Thickness);
    ReReadBars();
}

void PlaylistListCtrl::ReReadBars() {
    if (VBar != nullptr) VBar->ReRead(this);
    if (HBar != nullptr) HBar->ReRead(this);
}

// Base and Window both take the colour and the viewport fills itself, so space below the last row
// matches the rows; the header gets it for the area its strip does not cover.
void PlaylistListCtrl::SetListColors(const QColor& colour) {
    Background = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    SkinHeader->SetFillColour(colour);
}

ColumnLayout PlaylistListCtrl::Layout() const {
    ColumnLayout layout(ColumnCount);
    for (int column = 0; column < ColumnCount; ++column) {
        const Qt::Alignment alignment = PlaylistModel::Alignment(column);
        // Format is 2 for centred, 1 for right and 0 for left, tested in that order.
        layout[column].Format = alignment & Qt::AlignHCenter ? 2 : alignment & Qt::AlignRight ? 1 : 0;
        layout[column].Width = columnWidth(column);
        // Order holds the logical column shown at this visual place: if Composer is dragged to the
        // far left, layout[0].Order is 1.
        layout[column].Order = SkinHeader->logicalIndex(column);
    }
    return layout;
}

void PlaylistListCtrl::ApplyLayout(const ColumnLayout& layout) {
    // The whole layout is refused, with nothing changed, when its size differs or its Orders are
    // not each of 0 to ColumnCount-1 exactly once.
    if (layout.size() != ColumnCount) return;
    std::vector<bool> seen(ColumnCount, false);
    for (const ColumnRecord& column : layout) {
        if (column.Order < 0 || column.Order >= ColumnCount || seen[column.Order]) return;
        seen[column.Order] = true;
    }
    for (int column = 0; column < ColumnCount; ++column)
        setColumnWidth(column, std::max(0, layout[column].Width));
    // Visual places are filled left to right: each step pulls the wanted logical column in from
    // wherever it is, which can only be further right, so the places already settled do not move.
    for (int visual = 0; visual < ColumnCount; ++visual)
        SkinHeader->moveSection(SkinHeader->visualIndex(layout[visual].Order), visual);
}

std::vector<int> PlaylistListCtrl::SelectedRows() {
    // Syncs first so the rows match the entries; rows past the entry count are dropped and the
    // result is ascending, whatever order the selection was made in.
    Sync();
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (index.row() < Entries().Count()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int PlaylistListCtrl::FirstSelected() {
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

void PlaylistListCtrl::SetSelected(int row, bool selected) {
    // Rows out of range are ignored; the whole row is selected or deselected.
    if (row < 0 || row >= Table.rowCount()) return;
    selectionModel()->select(Table.index(row, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

void PlaylistListCtrl::SelectOnly(const std::vector<int>& rows) {
    // The old selection is replaced in one step; rows out of range are skipped, so an empty or
    // wholly invalid list just clears the selection.
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < Table.rowCount()) selection.select(Table.index(row, 0), Table.index(row, 0));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool PlaylistListCtrl::EnsureEntryVisible(int index, bool partial) {
    Sync();
    if (index < 0 || index >= Table.rowCount()) return false;
    // With partial, a row at least partly in view is left where it is; otherwise it is scrolled
    // into view. Updates are off meanwhile so the scroll paints only once. False means the row is
    // out of range after syncing.
    setUpdatesEnabled(false);
    if (!partial || rowViewportPosition(index) + rowHeight(index) <= 0 ||
        rowViewportPosition(index) >= viewport()->height())
        scrollTo(Table.index(index, 0), EnsureVisible);
    setUpdatesEnabled(true);
    return true;
}

int PlaylistListCtrl::ScrollLimit(Qt::Orientation orientation) const {
    return (orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar())->maximum();
}

int PlaylistListCtrl::ScrollPos(Qt::Orientation orientation) const {
    return (orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar())->value();
}

void PlaylistListCtrl::ScrollStep(Qt::Orientation orientation, Step step) {
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // Indexed by step, so this relies on the step values being 0 to 3 in the order line up, line
    // down, page up, page down.
    static constexpr QAbstractSlider::SliderAction Actions[] = {
        QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
        QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepAdd};
    bar->triggerAction(Actions[step]);
}

void PlaylistListCtrl::ScrollByPixels(int dx, int dy) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    // Vertical values count rows, so pixels become whole rows, truncated toward zero: with
    // 14-pixel rows, dy 30 scrolls 2 rows and dy -13 none. The max guards a zero row height.
    const int rows = dy / std::max(1, RowHeight());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
}

// Taken from the first row when there is one; an empty list has the rows' default height.
int PlaylistListCtrl::RowHeight() const {
    return Table.rowCount() > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize();
}

void PlaylistListCtrl::wheelEvent(QWheelEvent* event) {
    // Qt's handler scrolls first; the skinned bars are re-read after it.
    QTableView::wheelEvent(event);
    ReReadBars();
}

void PlaylistListCtrl::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The list's geometry has changed, so the bars are placed again.
    PlaceScrollBars();
}

void PlaylistListCtrl::keyPressEvent(QKeyEvent* event) {
    QTableView::keyPressEvent(event);
    ReReadBars();
}

void PlaylistListCtrl::MoveSelectedEntries(int delta) {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    std::vector<int> moved;
    // The rows keep their selection states by position while the entries move, and then the rows
    // MoveEntries reports as moved become the whole selection, so the selection follows the moved
    // entries.
    Table.Rearrange([&] { moved = Entries().MoveEntries(rows, delta); });
    SelectOnly(moved);
}
