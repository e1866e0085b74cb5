// The playlist window's popup menus, each action carrying its command id as its data and its
// object name.
#pragma once

#include <QMenu>

enum PlaylistMenuId : int {
    MenuAdd = 255,
    MenuDelete = 246,
    MenuEdit = 257,
    MenuPlaylist = 256,
    MenuListPopup = 177,
};

QMenu* BuildPlaylistMenu(int menu, QWidget* parent);
// The action of a command in a menu or its submenus; null when it has none.
QAction* MenuAction(const QMenu* menu, int command);
