// The playlist's entries as a table for the list: the seven column texts, their headings and
// alignments, the data word. Changes made elsewhere (tune control, start-up) reach the list
// through Refresh.
#pragma once

#include "winplayer/playlist/PlaylistEntries.h"

#include <QAbstractTableModel>

#include <functional>

class PlaylistModel : public QAbstractTableModel {
  public:
    static constexpr int DataRole = Qt::UserRole; // the entry's EntryData

    explicit PlaylistModel(PlaylistEntries& entries, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    PlaylistEntries& Entries() { return List; }
    // Runs a change of the rows and shows the list anew.
    void Rebuild(const std::function<void()>& change);
    // Runs a change that reorders the rows; the rows' states stay with their positions.
    void Rearrange(const std::function<void()>& change);
    // Takes the rows as they are now: a new row count resets the table, else the rows repaint.
    void Refresh();

    static const char* Heading(int column);
    static Qt::Alignment Alignment(int column);

  private:
    PlaylistEntries& List;
    int Rows = 0;
};
