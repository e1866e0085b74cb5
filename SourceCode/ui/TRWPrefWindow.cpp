/*
 * Builds the preferences window from the listed panes: one checkable, exclusive toolbar action per
 * pane, a stacked widget holding the panes, and a geometry animation that resizes the window. A
 * switch records the target tag, shows the empty view and starts the animation. When the animation
 * finishes, the pending pane is shown and paneShown is emitted. Labels, hints and icons come from
 * a fixed table keyed by pane identifier.
 */
#include "TRWPrefWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <map>

namespace tarnolux {

namespace {

struct PaneTexts {
    const char* label;
    const char* hint;
    QStyle::StandardPixmap icon;
};

// The lookups into this table use at(), so an identifier missing here throws std::out_of_range.
const std::map<std::string_view, PaneTexts>& paneTexts() {
    static const std::map<std::string_view, PaneTexts> texts = {
        {"General", {"General", "Start-up, playlists and updates", QStyle::SP_ComputerIcon}},
        {"Layout", {"Layout", "Windows, transparency, icons and fonts", QStyle::SP_DesktopIcon}},
        {"Output", {"Output", "Sound libraries", QStyle::SP_MediaVolume}},
        {"Folder", {"Folder", "The music folder that keeps your modules", QStyle::SP_DirIcon}},
        {"Status", {"Status", "The status line of the player window", QStyle::SP_FileDialogInfoView}},
        {"iChat", {"Chat", "The status text for chat programs", QStyle::SP_MessageBoxInformation}},
        {"Advanced", {"Advanced", "Cache and file handling", QStyle::SP_FileDialogDetailedView}},
    };
    return texts;
}

} // namespace

QString prefPaneLabel(const PrefPane& pane) {
    return paneTexts().at(pane.identifier).label;
}

QString prefPaneHint(const PrefPane& pane) {
    return paneTexts().at(pane.identifier).hint;
}

TRWPrefWindow::TRWPrefWindow(GeneralSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings(settings) {
    setObjectName("prefWindow");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(prefToolbar);
    stack = new QStackedWidget(this);
    layout->addWidget(stack, 1);
    buildPanes();
    animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(animationResizeTime());
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        // Reads pendingTag when the animation ends, so the pane shown is the last one asked for.
        stack->setCurrentWidget(paneView(pendingTag));
        emit paneShown(pendingTag);
    });
    setWindowTitle(prefPaneLabel(prefPanes()[0]));
    // The toolbar must be built first: the starting height is the first pane's height plus the
    // toolbar's, read through chrome().
    resize(kPrefContentWidth, prefPanes()[0].height + chrome());
    loadSettings();
}

void TRWPrefWindow::buildToolbar() {
    prefToolbar = new QToolBar(this);
    prefToolbar->setObjectName("PrefToolbar");
    prefToolbar->setMovable(false);
    prefToolbar->setFloatable(false);
    prefToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    prefToolbar->setContextMenuPolicy(Qt::PreventContextMenu); // no customisation
    paneItems = new QActionGroup(this);
    paneItems->setExclusive(true);
    for (const PrefPane& pane : prefPanes()) {
        const PaneTexts& texts = paneTexts().at(pane.identifier);
        QAction* item = prefToolbar->addAction(style()->standardIcon(texts.icon), texts.label);
        item->setObjectName(pane.identifier);
        item->setToolTip(texts.hint);
        item->setProperty("imageName", pane.image);
        item->setData(pane.tag);
        item->setCheckable(true);
        paneItems->addAction(item);
        connect(item, &QAction::triggered, this, [this, tag = pane.tag] { switchPrefToolBar(tag); });
        // A separator follows the item of tag 1 only.
        if (pane.tag == 1) prefToolbar->addSeparator();
    }
    // Fixing the height keeps chrome() the same for every resize.
    prefToolbar->setFixedHeight(prefToolbar->sizeHint().height());
}

QAction* TRWPrefWindow::toolbarItem(std::string_view identifier) const {
    const PrefPane* pane = prefPaneByIdentifier(identifier);
    // Relies on the item of tag t being the t-th action added. QList::value gives nullptr past the
    // end.
    return pane ? paneItems->actions().value(pane->tag - 1) : nullptr;
}

int TRWPrefWindow::chrome() const {
    return prefToolbar->height();
}

QRect TRWPrefWindow::setToNewSize(QSize content) const {
    return tarnolux::setToNewSize(geometry(), content, chrome());
}

void TRWPrefWindow::switchPrefToolBar(int tag) {
    const PrefPane* pane = prefPaneByTag(tag);
    if (!pane) return;
    // Stopping first lets a new choice replace a switch that is still running; the frame then
    // moves on from wherever it is.
    animation->stop();
    pendingTag = tag;
    toolbarItem(pane->identifier)->setChecked(true);
    stack->setCurrentWidget(prefEmpty);
    setWindowTitle(prefPaneLabel(*pane));
    animation->setStartValue(geometry());
    animation->setEndValue(setToNewSize(QSize(kPrefContentWidth, pane->height)));
    animation->start();
}

void TRWPrefWindow::selectStoredPane(const std::string& identifier) {
    const PrefPane* pane = prefPaneByIdentifier(identifier);
    // An unknown stored identifier falls back to tag 1.
    switchPrefToolBar(pane ? pane->tag : 1);
}

std::string TRWPrefWindow::selectedIdentifier() const {
    // Follows pendingTag, so during a switch it already names the target pane.
    const PrefPane* pane = prefPaneByTag(pendingTag);
    return pane ? pane->identifier : prefPanes()[0].identifier;
}

QWidget* TRWPrefWindow::currentView() const {
    return stack->currentWidget();
}

QWidget* TRWPrefWindow::paneView(int tag) const {
    // Tags outside 1 to the pane count give nullptr.
    return tag >= 1 && tag <= int(panes.size()) ? panes[size_t(tag - 1)] : nullptr;
}

bool TRWPrefWindow::isSwitching() const {
    return animation->state() == QAbstractAnimation::Running;
}

void TRWPrefWindow::loadSettings() {
    for (const auto& load : loaders) load();
}

} // namespace tarnolux
