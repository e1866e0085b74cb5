/*
 * Presents PlaylistDrawer's rows in a list widget and forwards the user's actions to the drawer.
 * Clicks and Space select and load a playlist, keys add, rename and delete rows through the
 * askName prompt, and show_info opens the smart-list sheet. The drawer holds the rows and the
 * selection. After each change, reload rebuilds every item from drawer.rows() and
 * drawer.selectedRow() and emits rowChanged. Row icons are painted from the image name the drawer
 * gives each row, which is also stored under ImageRole.
 */
#include "TRNDrawerView.h"

#include "Localizable.h"
#include "SmartListSheet.h"
#include "TRNImageAndTextCell.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QPainter>

namespace tarnolux {

namespace {

QString localized(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// The row images, 16 by 16: the library a stack of records, the lists the program fills a
// sheet with a star, the user's playlists a plain sheet with lines.
QIcon rowIcon(const std::string& image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (image == "playlistmain") {
        painter.setPen(QColor(30, 60, 120));
        // Three rounded bars, each 1 px further right, 4 px lower and lighter than the one above.
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(QColor(70 + 40 * i, 110 + 30 * i, 200));
            painter.drawRoundedRect(QRectF(1.5 + i, 1.5 + 4 * i, 12, 5), 1.5, 1.5);
        }
        return QIcon(pixmap);
    }
    // Any name other than playlistmain and playlistintel gets the lined sheet.
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 1.5, 1.5);
    if (image == "playlistintel") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(140, 60, 200));
        const QPointF star[] = {{8, 3},  {9.2, 6.5}, {12.5, 6.6}, {9.9, 8.7}, {10.9, 12},
                                {8, 10}, {5.1, 12},  {6.1, 8.7},  {3.5, 6.6}, {6.8, 6.5}};
        painter.drawPolygon(star, 10);
    } else {
        // Lines are drawn at y = 4, 7 and 10, since 13 is past the limit.
        for (int y = 4; y <= 12; y += 3) painter.drawLine(5, y, 11, y);
    }
    return QIcon(pixmap);
}

} // namespace

TRNDrawerView::TRNDrawerView(PlaylistDrawer& drawer, QWidget* parent) : QListWidget(parent), drawer(drawer) {
    setObjectName("tableplaylist");
    setToolTip(localized("SidebarTooltip"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setItemDelegate(new TRNImageAndTextCell(this));
    setTextElideMode(Qt::ElideMiddle);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // A public member, so the prompt can be replaced. This default runs a window-modal
    // QInputDialog and returns nullopt on cancel; an accepted empty text comes back as an empty
    // string.
    askName = [this](const QString& title, const QString& label, const QString& button,
                     const QString& name) -> std::optional<QString> {
        QInputDialog dialog(this);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setOkButtonText(button);
        dialog.setTextValue(name);
        dialog.setWindowModality(Qt::WindowModal);
        return dialog.exec() == QDialog::Accepted ? std::optional<QString>(dialog.textValue()) : std::nullopt;
    };
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // this->drawer names the member, because the constructor parameter of the same name is not
        // captured.
        this->drawer.selectRow(row(item));
        this->drawer.loadplaylist();
    });
    connect(this, &QListWidget::currentRowChanged, this, &TRNDrawerView::rowChanged);
    reload();
}

void TRNDrawerView::reload() {
    {
        // Signals are blocked while clearing and refilling, so currentRowChanged does not fire for
        // each intermediate row. A single rowChanged with the final row follows.
        const QSignalBlocker blocker(this);
        clear();
        for (const std::string& name : drawer.rows()) {
            const char* image = PlaylistDrawer::imageName(name);
            auto* item = new QListWidgetItem(rowIcon(image), QString::fromStdString(name), this);
            item->setData(ImageRole, QString(image));
        }
        setCurrentRow(drawer.selectedRow());
    }
    emit rowChanged(currentRow());
}

void TRNDrawerView::add_eintrag() {
    const auto name = askName(localized("addplaylist"), localized("entername"), localized("add"), QString());
    if (name)
        drawer.addPlaylist(name->toStdString(), false);
    else
        drawer.cancelSheet();
    reload();
}

void TRNDrawerView::renamePlaylist() {
    const int row = currentRow();
    // Returns early for rows renameAllowed refuses and for rows past the drawer's end. The
    // drawer's selection is moved to this row before addPlaylist is called with true.
    if (!PlaylistDrawer::renameAllowed(row) || row >= int(drawer.rows().size())) return;
    drawer.selectRow(row);
    const auto name = askName(localized("renameplaylist"), localized("newname"), localized("rename"),
                              QString::fromStdString(drawer.rows()[size_t(row)]));
    if (name)
        drawer.addPlaylist(name->toStdString(), true);
    else
        drawer.cancelSheet();
    reload();
}

void TRNDrawerView::delete_eintrag() {
    drawer.selectRow(currentRow());
    drawer.deleteSelected();
    reload();
}

void TRNDrawerView::show_info() {
    auto* sheet = new SmartListSheet(drawer.smartSettings(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once. The sheet's values are read in the finished handler, and
    // WA_DeleteOnClose disposes of the sheet afterwards.
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        if (result == QDialog::Accepted)
            drawer.applySmartSettings(sheet->settings());
        else
            drawer.cancelSheet();
    });
    sheet->open();
}

void TRNDrawerView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        delete_eintrag();
        return;
    case Qt::Key_Space:
        drawer.selectRow(currentRow());
        drawer.loadplaylist();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        renamePlaylist();
        return;
    default:
        // Only a lowercase n adds a playlist; other keys reach the list's own handling.
        if (event->text() == "n") {
            add_eintrag();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
}

} // namespace tarnolux
