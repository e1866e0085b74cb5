// The playlist table's columns: showing and hiding them, the image column that follows the icon
// size, and the layout (order, widths, hidden columns) kept in the defaults.

#include "PlaylistTable.h"
#include "UserDefaults.h"

#include <QHeaderView>

namespace tarnolux {

namespace {

const char* const LayoutKey = "PlaylistTableColumns";
const std::string ImageColumn = "tbcolImage";
constexpr int DefaultIconSize = 32;

} // namespace

void PlaylistTable::setIconSize(int size) {
    model->setIconSize(size);
    const int column = columnOf(ImageColumn);
    // The header keeps sections at its minimum size; the icons keep the size asked for.
    settingIconSize = true;
    setColumnHidden(column, size <= 0);
    if (size > 0) setColumnWidth(column, size);
    settingIconSize = false;
    updateRowHeight();
    saveColumnLayout();
}

// The width a hidden column had, from the defaults; the default width when none was kept.
int PlaylistTable::restoredWidth(const std::string& identifier) const {
    const auto stored = player.defaults ? player.defaults->integerForKey(identifier) : std::nullopt;
    if (stored && *stored > 0) return int(*stored);
    return identifier == ImageColumn ? DefaultIconSize : horizontalHeader()->defaultSectionSize();
}

void PlaylistTable::setVisibleColumnFromMenu(int tag) {
    const int column = tag - 50;
    if (column < 0 || column >= model->columnCount()) return;
    const std::string& identifier = playlistColumnIdentifiers()[size_t(column)];
    if (isColumnHidden(column)) {
        if (identifier == ImageColumn) {
            horizontalHeader()->moveSection(horizontalHeader()->visualIndex(column), 0);
            setIconSize(restoredWidth(identifier));
        } else {
            setColumnHidden(column, false);
            setColumnWidth(column, restoredWidth(identifier));
        }
    } else {
        if (player.defaults) player.defaults->setInteger(identifier, columnWidth(column));
        if (identifier == ImageColumn)
            setIconSize(0);
        else
            setColumnHidden(column, true);
    }
    updateColumnsMenu();
    saveColumnLayout();
}

// The image column's width is the icon size; every change of a width is stored.
void PlaylistTable::columnResized(int column, int, int newWidth) {
    if (!settingIconSize && column == columnOf(ImageColumn) && !isColumnHidden(column) && newWidth > 0 &&
        newWidth != model->iconSize()) {
        model->setIconSize(newWidth);
        updateRowHeight();
    }
    saveColumnLayout();
}

void PlaylistTable::saveColumnLayout() {
    if (!storeLayout || player.defaults == nullptr) return;
    const QHeaderView* header = horizontalHeader();
    std::vector<mac::PropertyList> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        mac::PropertyList column;
        column.setString("Identifier", playlistColumnIdentifiers()[size_t(logical)]);
        column.setBool("Hidden", isColumnHidden(logical));
        if (!isColumnHidden(logical)) column.setInteger("Width", header->sectionSize(logical));
        columns.push_back(std::move(column));
    }
    player.defaults->setDictionaryArray(LayoutKey, std::move(columns));
}

void PlaylistTable::restoreColumnLayout() {
    storeLayout = false;
    QHeaderView* header = horizontalHeader();
    auto stored = player.defaults ? player.defaults->dictionaryArrayForKey(LayoutKey) : std::nullopt;
    if (!stored) stored.emplace();
    int visual = 0;
    for (const mac::PropertyList& column : *stored) {
        const int logical = columnOf(column.stringForKey("Identifier").value_or(""));
        if (logical < 0 || header->visualIndex(logical) < visual) continue;
        header->moveSection(header->visualIndex(logical), visual++);
        // The image column's width and visibility follow the icon size.
        if (logical == columnOf(ImageColumn)) continue;
        const bool hidden = column.boolForKey("Hidden").value_or(false);
        setColumnHidden(logical, hidden);
        const int64_t width = column.integerForKey("Width").value_or(0);
        if (!hidden)
            setColumnWidth(logical, width > 0 && width < 100000 ? int(width) : header->defaultSectionSize());
    }
    // No shown column stays at width 0.
    for (int logical = 0; logical < header->count(); ++logical)
        if (!isColumnHidden(logical) && columnWidth(logical) <= 0)
            setColumnWidth(logical, restoredWidth(playlistColumnIdentifiers()[size_t(logical)]));
    storeLayout = true;
    saveColumnLayout();
}

} // namespace tarnolux
