#include "winplayer/setup/FileTypesPage.h"

#include "winplayer/setup/SetupControls.h"

#include "platform/win/AnsiText.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>

namespace {

std::string Field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

uint32_t ItemData(const QListWidgetItem* item) {
    return item->data(Qt::UserRole).toUInt();
}

constexpr int ExtensionRole = Qt::UserRole + 1;

std::string ItemExtension(const QListWidgetItem* item) {
    return item->data(ExtensionRole).toByteArray().toStdString();
}

// The check list's items: the box a little inside its row, so that the boxes of neighbouring rows
// and the list's frame stay apart, and the text clearly beside the box.
class CheckListDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int Margin = 2; // around the box

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width() + Gap(option), std::max(base.height(), Indicator(option).height() + 2 * Margin)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        const bool focused = item.state & QStyle::State_HasFocus;
        item.state &= ~QStyle::State_HasFocus; // the style would frame the empty text
        QStyle* style = Style(option);
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, item.widget);
        const QRect area = item.rect.adjusted(box.right() + 1 - item.rect.left() + Gap(option), 0, 0, 0);
        const bool selected = item.state & QStyle::State_Selected;
        style->drawItemText(painter, area, Qt::AlignLeft | Qt::AlignVCenter, item.palette,
                            item.state & QStyle::State_Enabled, text,
                            selected ? QPalette::HighlightedText : QPalette::Text);
        if (focused) {
            // The keyboard's row is framed around its text, as in a list box, so that the list
            // shows when Tab has reached it.
            QStyleOptionFocusRect frame;
            frame.QStyleOption::operator=(item);
            const int textWidth = item.fontMetrics.horizontalAdvance(text);
            frame.rect = QRect(area.left() - Margin, area.top() + 1,
                               std::min(textWidth + 2 * Margin, area.width()), area.height() - 2);
            frame.backgroundColor = item.palette.color(selected ? QPalette::Highlight : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, item.widget);
        }
    }

    // From the box's edge to the text: as far as a check box keeps its label, and a letter more.
    static int Gap(const QStyleOptionViewItem& option) {
        return Style(option)->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, option.widget) +
               option.fontMetrics.averageCharWidth();
    }

  private:
    static QStyle* Style(const QStyleOptionViewItem& option) {
        return option.widget != nullptr ? option.widget->style() : QApplication::style();
    }
    static QRect Indicator(const QStyleOptionViewItem& option) {
        return {0, 0, Style(option)->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                Style(option)->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget)};
    }
};

} // namespace

FileTypesPage::FileTypesPage(const PluginHost& plugins, AssociationPlaces places, QWidget* parent)
    : SetupPage(parent), Plugins(plugins), Places(std::move(places)) {
    const DialogUnits du(*this);
    Placed(new QGroupBox("Associated filetypes", this), du, 0, 6, 7, 186, 147);
    List = Placed(new QListWidget(this), du, 1022, 20, 22, 64, 102);
    List->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    List->setItemDelegate(new CheckListDelegate(List));
    List->setUniformItemSizes(true);
    Info = Placed(CentredLabel("\nSelect file\nextension to\nget extended info", this), du, 1028, 97, 23, 79,
                  42);
    Info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A long plug-in name wraps between words, clear of the frame, as in a centred static; the
    // panel grows into the room above the buttons when the lines need it.
    Info->setWordWrap(true);
    Info->setMargin(std::max(2, Info->fontMetrics().averageCharWidth() / 2));
    InfoHeights = {Info->height(), du.Rect(0, 23, 0, 79 - 3 - 23).height()};
    auto* all = Placed(new QPushButton("Select all", this), du, 1005, 108, 79, 58, 12);
    auto* none = Placed(new QPushButton("Select none", this), du, 1023, 108, 100, 58, 12);
    Playlists = FittedCheckBox(
        Placed(new QCheckBox("Associate playlists (*.tvl) with Tiv", this), du, 1024, 21, 126, 101, 23));

    // Every extension of every loaded plug-in, in table order; duplicates stay.
    for (int row = 0; row < Plugins.Count() && Plugins.Info(row).ModuleHandle != nullptr; ++row) {
        for (const auto& slot : Plugins.Info(row).Extensions) {
            const std::string extension = Field(slot, sizeof slot);
            if (extension.empty()) break;
            // Space or a click on the box toggles it; the selection only shows the information.
            auto* item = new QListWidgetItem(QString::fromStdString(AnsiToUtf8("*." + extension)), List);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(Qt::UserRole, uint32_t(row));
            item->setData(ExtensionRole, QByteArray::fromStdString(extension));
        }
    }
    ShowWholeRows();
    DetectFileAssociations();

    // A change of selection, not of the current row: focus from the keyboard makes the first row
    // current without selecting it, and leaves the information as it is.
    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.indexes().isEmpty()) ShowInformation(selected.indexes().first().row());
            });
    connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
}

// Like a list box of whole items: the list is as high as the whole rows that fit in its place, so
// that no row shows only in part.
void FileTypesPage::ShowWholeRows() {
    if (List->count() == 0) return;
    const int row = List->sizeHintForRow(0);
    const int frame = 2 * List->frameWidth();
    if (row <= 0 || List->height() - frame < row) return;
    List->resize(List->width(), (List->height() - frame) / row * row + frame);
}

void FileTypesPage::DetectFileAssociations() {
    std::vector<std::string> extensions;
    for (int i = 0; i < List->count(); ++i) extensions.push_back(ItemExtension(List->item(i)));
    const std::vector<bool> associated = DetectTuneAssociations(Places, extensions);
    for (int i = 0; i < List->count(); ++i) {
        if (!associated[size_t(i)]) continue;
        QListWidgetItem* item = List->item(i);
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, ItemData(item) | WasAssociated);
    }
    PlaylistWasAssociated = DetectPlaylistAssociation(Places);
    if (PlaylistWasAssociated) Playlists->setChecked(true);
}

bool FileTypesPage::ApplyFileAssociations() {
    std::vector<AssociationChoice> tunes;
    for (int i = 0; i < List->count(); ++i) {
        const QListWidgetItem* item = List->item(i);
        tunes.push_back(
            {ItemExtension(item), (ItemData(item) & WasAssociated) != 0, item->checkState() == Qt::Checked});
    }
    return ApplyAssociations(Places, tunes,
                             {PlaylistExtension, PlaylistWasAssociated, Playlists->isChecked()});
}

void FileTypesPage::ShowInformation(int row) {
    const QListWidgetItem* item = List->item(row);
    if (item == nullptr) return;
    const PluginInfo& info = Plugins.Info(int(ItemData(item) & ~WasAssociated));
    const std::string text =
        Field(info.PluginName, sizeof info.PluginName) + "\nVersion: " +
        QString::asprintf("%X.%02X", info.PluginVersion >> 8, info.PluginVersion & 0xFF).toStdString() +
        "\n\n<" + Field(info.FileDate, sizeof info.FileDate) + ">";
    Info->setText(QString::fromStdString(AnsiToUtf8(text)));
    Info->resize(Info->width(), std::clamp(Info->heightForWidth(Info->width()), InfoHeights.first,
                                           std::max(InfoHeights.first, InfoHeights.second)));
}

void FileTypesPage::CheckAll(bool checked) {
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    Playlists->setChecked(checked);
}
