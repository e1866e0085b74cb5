/*
 * Builds the playlist window's popup menus from short tables, each item holding text, a command id
 * and a grayed flag, with a null text for a separator. Each action carries its command as both
 * data and object name; MenuAction finds an action by that data, searching submenus as well.
 */
#include "winplayer/playlistwindow/PlaylistMenus.h"

namespace {

struct Item {
    const char* Text; // null: a separator
    int Command;
    bool Grayed = false;
};

void AddItems(QMenu* menu, std::initializer_list<Item> items) {
    for (const Item& item : items) {
        if (item.Text == nullptr) {
            menu->addSeparator();
            continue;
        }
        // The text is read as UTF-8; the part after a tab shows in the shortcut column, but no
        // shortcut is set on the action.
        QAction* action = menu->addAction(QString::fromUtf8(item.Text));
        action->setData(item.Command);
        action->setObjectName(QString::number(item.Command));
        action->setEnabled(!item.Grayed);
    }
}

// Its command is zero; only the null text matters.
const Item Separator{nullptr, 0};

} // namespace

QMenu* BuildPlaylistMenu(int id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // Any id without a case, MenuListPopup among them, builds the list's right-click menu.
    switch (id) {
    case MenuAdd:
        menu->setTitle("Popup Btn-Add");
        AddItems(menu, {{"Add file(s)", 40001}, {"Add folder", 40002}});
        break;
    case MenuDelete:
        menu->setTitle("Popup Btn-Delete");
        AddItems(menu, {{"Remove selected tune(s)\t     Del", 40011},
                        {"Remove missing tune(s)\t     Shift+Del", 40004},
                        Separator,
                        {"Clear playlist\t     Ctrl+Del", 40012}});
        break;
    case MenuEdit:
        menu->setTitle("Popup Btn-Edit");
        AddItems(menu, {{"Edit playlist entry\t     Ctrl+E", 40006},
                        {"Edit file header\t     Ctrl+H", 40007, true}});
        break;
    case MenuPlaylist: {
        menu->setTitle("Popup Btn-Playlist");
        AddItems(menu, {{"Add playlist", 40003}, {"Clear playlist\t     Ctrl+Del", 40012}, Separator});
        // The Sort submenu sits after the separator and before the items added next, because
        // AddItems and addMenu append in call order.
        QMenu* sort = menu->addMenu("Sort playlist");
        AddItems(sort, {{"Sort list by name", 40008},
                        {"Sort list by composer", 40016},
                        {"Sort list by playtime", 40017}});
        AddItems(
            menu,
            {{"Randomize playlist", 40018}, Separator, {"Load playlist", 40013}, {"Save playlist", 40014}});
        break;
    }
    default:
        menu->setTitle("Playlist Popup");
        AddItems(menu, {{"Play tune(s)\t     Enter", 40015},
                        {"Remove selected tune(s)\t     Del", 40011},
                        Separator,
                        {"Edit playlist entry\t     Ctrl+E", 40006},
                        {"Edit file header\t     Ctrl+H", 40007, true},
                        Separator,
                        {"Clear playlist\t     Ctrl+Del", 40012},
                        Separator,
                        {"Load playlist", 40013},
                        {"Save playlist", 40014}});
        break;
    }
    return menu;
}

QAction* MenuAction(const QMenu* menu, int command) {
    for (QAction* action : menu->actions()) {
        // Submenus are searched depth first; separators are skipped because their empty data would
        // read as command zero.
        if (action->menu() != nullptr) {
            if (QAction* inner = MenuAction(action->menu(), command)) return inner;
        } else if (!action->isSeparator() && action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}
