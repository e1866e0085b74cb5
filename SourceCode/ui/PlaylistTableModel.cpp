/*
 * Presents the controller's shown records as a flat Qt table: row counts and cells index straight
 * into player.shownRecords(), and columns follow the fixed identifier list, whose position n is
 * column n. Each row's image is chosen from the record's state (playing, web, existing file or
 * missing file) and drawn as a style pixmap, cached per kind at the current icon size. The setters
 * for icon size, extension hiding and the playing mark repaint only the column they affect, while
 * reload makes views re-read everything after the shown list changes. A drag stores the model's
 * own address with the row numbers, so a drop back into this model reorders records, while outside
 * drops add local files or download web addresses.
 */
#include "PlaylistTableModel.h"

#include "FileUrls.h"
#include "Localizable.h"
#include "PlaylistTableRules.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include <chrono>
#include <filesystem>

namespace tarnolux {

namespace {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Truncates the record's time point to whole milliseconds, the unit QDateTime is built from.
QDateTime toDateTime(const TrackRecord::Date& date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The numeric columns (plays, size, length) are right-aligned, in the cells and in the header
// alike.
bool rightAligned(const std::string& column) {
    return column == "tbcol4" || column == "tbcol_size" || column == "tbcol_length";
}

// The scheme is lower-cased first, so "HTTPS" counts too; file and any other scheme do not.
bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

} // namespace

// Built once on first call. Column n in data() and headerData() reads entry n, so the image column
// is always column 0 and the file name column is column 1.
const std::vector<std::string>& playlistColumnIdentifiers() {
    static const std::vector<std::string> identifiers = {
        "tbcolImage", "tbcol1",        "tbcol2",     "tbcol4",       "tbcol5",
        "tbcol6",     "tbcol_tracker", "tbcol_size", "tbcol_length", "tbcol3"};
    return identifiers;
}

// Titles are matched to identifiers by position, so both lists must keep the same order and
// length: "tbcol_size" is at position 7 and gets "Size". An unknown identifier gets an empty
// title.
QString playlistColumnTitle(const std::string& identifier) {
    static const std::vector<const char*> titles = {"",     "File", "Track",  "Plays", "Added", "Last played",
                                                    "Type", "Size", "Length", "Folder"};
    const auto& ids = playlistColumnIdentifiers();
    const auto found = std::find(ids.begin(), ids.end(), identifier);
    return found == ids.end() ? QString() : QString::fromLatin1(titles[size_t(found - ids.begin())]);
}

QString dateText(const QDateTime& when, const QDate& today, const QLocale& locale) {
    // daysTo counts calendar days and ignores the hour, so 23:50 on the day before gives -1
    // ("Yesterday") even when only minutes have passed. Three days back gives -3, which has no
    // word and falls through to the short date.
    const qint64 days = today.daysTo(when.date());
    const QString time = locale.toString(when.time(), QLocale::ShortFormat);
    const char* designation = days == 0    ? "Today"
                              : days == 1  ? "Tomorrow"
                              : days == -1 ? "Yesterday"
                                           : nullptr;
    // The designation is only a localization key; the word shown comes from localizedString.
    if (designation != nullptr) return text(localizedString(designation)) + ", " + time;
    return locale.toString(when.date(), QLocale::ShortFormat) + " " + time;
}

// The not-available text is looked up once here and later serves as the fallback for tracks
// without a length.
PlaylistTableModel::PlaylistTableModel(modplayer& player, QObject* parent)
    : QAbstractTableModel(parent), notAvailable(text(localizedString("notAvailable"))), player(player) {}

int PlaylistTableModel::rowCount(const QModelIndex& parent) const {
    // Any valid parent is a cell, and a table's cells have no children, so only the root reports
    // rows.
    return parent.isValid() ? 0 : int(player.shownRecords().size());
}

int PlaylistTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(playlistColumnIdentifiers().size());
}

QVariant PlaylistTableModel::data(const QModelIndex& index, int role) const {
    const auto& shown = player.shownRecords();
    // Invalid indexes and rows or columns past the current lists get an empty variant instead of
    // reading out of range.
    if (!index.isValid() || size_t(index.row()) >= shown.size() || index.column() >= columnCount()) return {};
    const TrackRecord& record = shown[size_t(index.row())];
    const std::string& column = playlistColumnIdentifiers()[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        // The image column has no text; its picture comes through DecorationRole.
        return column == "tbcolImage" ? QVariant() : QVariant(cellText(record, column));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (rightAligned(column) ? Qt::AlignRight : Qt::AlignLeft));
    case RowImageRole:
        return column == "tbcolImage" ? QVariant(rowImage(record)) : QVariant();
    case Qt::DecorationRole:
        // An icon size of 0 turns pictures off, which leaves the image column blank.
        if (column != "tbcolImage" || icon <= 0) return {};
        return rowPixmap(rowImage(record));
    default:
        return {};
    }
}

QString PlaylistTableModel::cellText(const TrackRecord& record, const std::string& column) const {
    // A valid today field fixes the day that dates are compared with; otherwise the current date
    // is read on each call.
    const QDate day = today.isValid() ? today : QDate::currentDate();
    if (column == "tbcol1") return text(fileNameText(record.tbcol1, hideExtensions, player.fileext));
    if (column == "tbcol2") return text(record.tbcol2);
    if (column == "tbcol3") return text(abbreviatedFolder(record.tbcol3, QDir::homePath().toStdString()));
    if (column == "tbcol4") return text(record.tbcol4);
    // Both date columns share one format. A record without that date (empty optional) shows an
    // empty cell.
    if (column == "tbcol5" || column == "tbcol6") {
        const auto& date = column == "tbcol5" ? record.tbcol5 : record.tbcol6;
        return date ? dateText(toDateTime(*date), day, QLocale::system()) : QString();
    }
    if (column == "tbcol_tracker") return text(record.tbcol_tracker);
    if (column == "tbcol_size") return text(sizeText(record.tbcol_size));
    if (column == "tbcol_length") return text(lengthText(record.tbcol_length, notAvailable.toStdString()));
    // The image column and any unknown identifier get no text.
    return {};
}

QString PlaylistTableModel::rowImage(const TrackRecord& record) const {
    // The checks run in order, so the playing mark wins over the web and missing-file states. The
    // same file gets the mark only in the playlist it plays from or in the main library, so a copy
    // in an unrelated playlist stays plain.
    if (!playingPath.empty() && record.fullPath() == playingPath &&
        (player.active_playlist == playingPlaylist || player.active_playlist == MainLibraryName))
        return "current";
    // Web records are never looked up on disk.
    if (isWebRecord(record)) return "http";
    std::error_code error;
    // The error_code overload does not throw, and a failed check counts as a missing file.
    return std::filesystem::exists(record.fullPath(), error) ? "file" : "error";
}

// Made once per kind and size: every paint of the table asks for one per row.
QPixmap PlaylistTableModel::rowPixmap(const QString& kind) const {
    // operator[] inserts a null pixmap for a new kind, which the isNull test then fills.
    // setIconSize empties the cache when the size changes, so every cached entry matches the
    // current icon size. Any kind other than the three named ones gets the file icon.
    QPixmap& made = rowPixmaps[kind];
    if (made.isNull()) {
        const QStyle::StandardPixmap pixmap = kind == "current" ? QStyle::SP_MediaPlay
                                              : kind == "error" ? QStyle::SP_MessageBoxWarning
                                              : kind == "http"  ? QStyle::SP_DriveNetIcon
                                                                : QStyle::SP_FileIcon;
        made = QApplication::style()->standardIcon(pixmap).pixmap(icon, icon);
    }
    return made;
}

QVariant PlaylistTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const std::string& column = playlistColumnIdentifiers()[size_t(section)];
    if (role == Qt::DisplayRole) return playlistColumnTitle(column);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (rightAligned(column) ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

Qt::ItemFlags PlaylistTableModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the empty space below the rows; it accepts drops so records can
    // be dropped at the end.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void PlaylistTableModel::reload() {
    // Begin and end follow each other directly: the model keeps no copy of the rows, so the reset
    // only tells views to read everything again from shownRecords.
    beginResetModel();
    endResetModel();
}

void PlaylistTableModel::setIconSize(int size) {
    // Negative sizes are clamped to 0, and the cache is emptied only when the clamped size really
    // differs.
    if (std::max(size, 0) != icon) rowPixmaps.clear();
    icon = std::max(size, 0);
    // Only column 0, the image column, depends on the icon size.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void PlaylistTableModel::setHideExtensions(bool hide) {
    hideExtensions = hide;
    // Only column 1, the file name column, depends on extension hiding.
    if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
}

void PlaylistTableModel::setPlaying(const std::string& path, const std::string& playlist) {
    // Told at every tick of the player: the column is drawn again only when the mark moves.
    if (path == playingPath && playlist == playingPlaylist) return;
    playingPath = path;
    playingPlaylist = playlist;
    // The mark is drawn only in column 0.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QStringList PlaylistTableModel::mimeTypes() const {
    return {"text/uri-list", "text/plain", RowsMimeType};
}

// File names (as URLs), the paths as text, and the rows for a drop back into this table.
QMimeData* PlaylistTableModel::mimeData(const QModelIndexList& indexes) const {
    // The index list holds one index per selected cell, so a row selected across all ten columns
    // appears ten times. Sorting and unique reduce it, for example rows {5,2,5,2} to {2,5}, which
    // also puts the records in row order.
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && size_t(index.row()) < player.shownRecords().size())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The dragged records are copied so getdragdroparray and draggedRecords can hand them out
    // after the drag; the vector is mutable because mimeData is const.
    tempdragdrop.clear();
    QList<QUrl> urls;
    QString paths;
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    // The model's address comes first so ownRows can tell this model's drags from those of any
    // other model.
    stream << quintptr(this);
    for (int row : rows) {
        const TrackRecord& record = player.shownRecords()[size_t(row)];
        const QString path = text(record.fullPath());
        // Web records keep their address as the URL; other records are turned into file URLs.
        urls.push_back(isWebRecord(record) ? QUrl(path) : fileUrl(record.fullPath()));
        paths += path + "\n";
        tempdragdrop.push_back(record);
        stream << qint32(row);
    }
    // The caller, here the drag, takes ownership of the returned mime data.
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(paths);
    data->setData(RowsMimeType, encoded);
    return data;
}

std::optional<std::vector<int>> PlaylistTableModel::ownRows(const QMimeData* data) const {
    if (data == nullptr || !data->hasFormat(RowsMimeType)) return std::nullopt;
    QByteArray encoded = data->data(RowsMimeType);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    quintptr source = 0;
    stream >> source;
    // Row data written by another model is refused here, so its row numbers are never applied to
    // this model's records.
    if (source != quintptr(this)) return std::nullopt;
    std::vector<int> rows;
    // Reads row numbers until the stream ends; row data with no rows gives an empty vector, which
    // still counts as this model's.
    for (qint32 row; !stream.atEnd();) {
        stream >> row;
        rows.push_back(row);
    }
    return rows;
}

int PlaylistTableModel::dropRow(int row, const QModelIndex& parent) const {
    // A drop onto a row inserts at that row. With no row and no parent, the drop lands after the
    // last row: with 12 rows, the result is 12.
    if (parent.isValid()) return parent.row();
    return row < 0 ? rowCount() : row;
}

bool PlaylistTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const {
    // Nothing is taken while an add or a music-folder move works on the lists.
    if (data == nullptr || dropRow(row, parent) > rowCount() || isSmartPlaylist(player.active_playlist) ||
        player.working())
        return false;
    const bool internal = data->hasFormat(RowsMimeType);
    // Drags that carry row data are judged only by their source: this model's are taken, and
    // another model's are refused even if they also carry URLs.
    if (internal) return ownRows(data).has_value();
    if (!data->hasUrls()) return false;
    const QList<QUrl> urls = data->urls();
    const bool files = std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
    const bool web = std::any_of(urls.begin(), urls.end(), isWebUrl);
    // The "Downloads" playlist refuses drops of local files only; a drop that includes a web
    // address still passes.
    if (player.active_playlist == "Downloads" && files && !web) return false;
    return files || web;
}

bool PlaylistTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) {
    // The check is repeated because a drop can arrive without a prior canDropMimeData call.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    const int at = dropRow(row, parent);
    if (auto rows = ownRows(data)) {
        // While a search is active, reordering is refused. moveRows applies these shown-row
        // numbers to player.record.
        if (player.search) return false;
        tarnolux::moveRows(player.record, *rows, at);
        // When the main library is shown, its stored copy main_record is kept in step with the
        // reordered list.
        if (player.active_playlist == MainLibraryName) player.main_record = player.record;
        reload();
        // Emitted after the reset, so listeners already see the new order.
        emit rowsReordered();
        return true;
    }
    std::vector<std::string> paths, addresses;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(localFilePath(url));
        else if (isWebUrl(url))
            addresses.push_back(url.toString().toStdString());
    }
    // Local files come first: if the drop has any local file, its web addresses are not
    // downloaded.
    if (!paths.empty()) {
        player.addDragDroptorecord(paths, at);
    } else {
        player.clearSearch();
        for (const std::string& address : addresses)
            if (player.downloadFile) player.downloadFile(address, player.active_playlist);
        player.setPlaylistwindowTitle();
    }
    // The shown list may have changed through the add or the cleared search, so views read it
    // again.
    reload();
    return true;
}

} // namespace tarnolux
