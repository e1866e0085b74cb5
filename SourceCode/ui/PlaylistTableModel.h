#pragma once

// The playlist table's model: the shown playlist of the controller, one row per record and one
// column per record key, with the cell texts, row images and alignments of the table, and drags
// out of and drops into the table. Texts from module files are data, never markup: the views
// that show them draw plain text.

#include "modplayer.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QPixmap>

#include <string>
#include <vector>

namespace tarnolux {

// The column identifiers in the table's order; each column's menu tag is 50 + its position.
const std::vector<std::string>& playlistColumnIdentifiers();
// The title of a column's header.
QString playlistColumnTitle(const std::string& identifier);

// "Today, 14:05" for a date of today (yesterday and tomorrow alike), else the short date and
// the time, in the user's formats.
QString dateText(const QDateTime& when, const QDate& today, const QLocale& locale);

class PlaylistTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The row's image kind: "file", "http", "error" (no such file) or "current" (playing).
    static constexpr int RowImageRole = Qt::UserRole + 1;
    static constexpr const char* RowsMimeType = "application/x-tarnolux-playlist-rows";

    explicit PlaylistTableModel(modplayer& player, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The shown list changed.
    void reload();
    // Side of the row images; 0 shows none.
    void setIconSize(int size);
    int iconSize() const { return icon; }
    void setHideExtensions(bool hide);
    // The playing record (folder and name) and its playlist; empty when nothing plays.
    void setPlaying(const std::string& path, const std::string& playlist);
    // The records of the last drag out of the table, in row order.
    const std::vector<TrackRecord>& getdragdroparray() const { return tempdragdrop; }
    // Those records when data is that drag's, else none.
    std::optional<std::vector<TrackRecord>> draggedRecords(const QMimeData* data) const {
        return ownRows(data) ? std::optional(tempdragdrop) : std::nullopt;
    }

    QString notAvailable;
    // The day dates are compared with; today when invalid.
    QDate today;

  signals:
    // Rows of the table were moved by a drop inside it.
    void rowsReordered();

  private:
    QString cellText(const TrackRecord& record, const std::string& column) const;
    QString rowImage(const TrackRecord& record) const;
    // The image of a row image kind at the icon size.
    QPixmap rowPixmap(const QString& kind) const;
    // The rows an internal drag of this table carries; none for other drags.
    std::optional<std::vector<int>> ownRows(const QMimeData* data) const;
    int dropRow(int row, const QModelIndex& parent) const;

    modplayer& player;
    int icon = 0;
    bool hideExtensions = false;
    std::string playingPath, playingPlaylist;
    mutable QHash<QString, QPixmap> rowPixmaps;
    mutable std::vector<TrackRecord> tempdragdrop;
};

} // namespace tarnolux
