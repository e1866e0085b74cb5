/*
 * Builds the drawer panel: a TRNDrawerView over the given drawer, with add, settings and delete
 * buttons under it. Each button is wired to a slot of the view. The follow lambda keeps the
 * settings and delete buttons enabled only for rows where the PlaylistDrawer rules allow them, and
 * it runs on every rowChanged signal.
 */
#include "DrawerPanel.h"

#include "Localizable.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnolux {

DrawerPanel::DrawerPanel(PlaylistDrawer& drawer, QWidget* parent) : QWidget(parent) {
    setObjectName("playlistWindow");
    rows = new TRNDrawerView(drawer, this);
    // Each button gets an object name and a tooltip looked up by key through localizedString.
    const auto button = [this](const char* name, const QString& text, const std::string& tip) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(name);
        made->setToolTip(QString::fromStdString(localizedString(tip)));
        return made;
    };
    QPushButton* buttonAdd = button("buttonAdd", "+", "addplaylist");
    buttonInfo = button("buttonInfo", "Settings...", "confplaylist");
    buttonDelete = button("buttonDelete", QString::fromUtf8("\u2212"), "deleteplaylist");
    connect(buttonAdd, &QPushButton::clicked, rows, &TRNDrawerView::add_eintrag);
    connect(buttonInfo, &QPushButton::clicked, rows, &TRNDrawerView::show_info);
    connect(buttonDelete, &QPushButton::clicked, rows, &TRNDrawerView::delete_eintrag);
    const auto follow = [this](int row) {
        buttonInfo->setEnabled(PlaylistDrawer::settingsEnabled(row));
        // Delete also needs the row to be below the view's row count, so a row past the last entry
        // keeps it disabled.
        buttonDelete->setEnabled(PlaylistDrawer::deleteEnabled(row) && row < rows->count());
    };
    connect(rows, &TRNDrawerView::rowChanged, this, follow);
    // Applied once at once, so the buttons match the current row before any change arrives.
    follow(rows->currentRow());

    auto* bar = new QHBoxLayout;
    bar->addWidget(buttonAdd);
    bar->addWidget(buttonInfo);
    bar->addStretch();
    bar->addWidget(buttonDelete);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rows);
    layout->addLayout(bar);
}

} // namespace tarnolux
