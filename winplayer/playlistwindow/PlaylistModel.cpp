/*
 * Shows the shared entry list as a table whose row count is cached in Rows, so the view sees the
 * count change only in Rebuild, Rearrange or Refresh. data reads the live entries and returns
 * nothing for rows past their count, since the cache can lag behind edits made elsewhere. Rebuild
 * resets the model around a change, Rearrange wraps it in a layout change, and Refresh catches up
 * afterward.
 */
#include "winplayer/playlistwindow/PlaylistModel.h"

#include "platform/win/AnsiText.h"

#include <QFile>

PlaylistModel::PlaylistModel(PlaylistEntries& entries, QObject* parent)
    : QAbstractTableModel(parent), List(entries), Rows(entries.Count()) {}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any child index has no rows.
    return parent.isValid() ? 0 : Rows;
}

int PlaylistModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const char* PlaylistModel::Heading(int column) {
    // The last three columns have empty headings.
    static const char* const Headings[ColumnCount] = {"Title", "Composer", "#", "Playtime", "", "", ""};
    return column >= 0 && column < ColumnCount ? Headings[column] : "";
}

Qt::Alignment PlaylistModel::Alignment(int column) {
    return (column == ColSubtune || column == ColPlaytime ? Qt::AlignHCenter : Qt::AlignLeft) |
           Qt::AlignVCenter;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    // The table may be a step behind the entries: rows that are gone show nothing.
    if (!index.isValid() || index.row() >= List.Count() || index.column() >= ColumnCount) return {};
    const PlaylistEntry& entry = List.Entry(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const std::string& text = entry.Columns[index.column()];
        // The path column is decoded as a local file name; the other texts go through AnsiToUtf8.
        if (index.column() == ColPath) return QFile::decodeName(text.c_str());
        return QString::fromStdString(AnsiToUtf8(text));
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Alignment(index.column()));
    case DataRole:
        return QVariant::fromValue(entry.Data);
    default:
        return {};
    }
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return QString(Heading(section));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignment(section));
    return {};
}

void PlaylistModel::Rebuild(const std::function<void()>& change) {
    beginResetModel();
    change();
    Rows = List.Count();
    endResetModel();
}

void PlaylistModel::Rearrange(const std::function<void()>& change) {
    // Persistent indexes are not remapped here, so the selection stays on the same row numbers
    // while the entries move under it.
    emit layoutAboutToBeChanged();
    change();
    Rows = List.Count();
    emit layoutChanged();
}

void PlaylistModel::Refresh() {
    // A changed count forces a reset; an equal count repaints every cell, since texts or flags may
    // have changed without it.
    if (Rows != List.Count()) {
        beginResetModel();
        Rows = List.Count();
        endResetModel();
    } else if (Rows > 0) {
        emit dataChanged(index(0, 0), index(Rows - 1, ColumnCount - 1));
    }
}
