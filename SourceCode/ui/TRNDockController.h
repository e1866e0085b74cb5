#pragma once

// The program's icon sets and the icon shown in the tray, on the windows and in the desktop
// entry. Five sets are built in (drawn here); more are icon files the user drops on the icon-set
// table, kept as copies in the dock-icons folder. The numbers of a long job are drawn as
// coloured badges on the icon.

#include <QImage>

#include <string>
#include <vector>

namespace mac {
class PropertyList;
class UserDefaults;
} // namespace mac

namespace tarnolux {

// One row of the icon-set table.
struct DockIconRecord {
    QImage tbcol_image;
    // A built-in set's name, or the full path of a copy in the dock-icons folder.
    std::string filename;
};

class TRNDockController {
  public:
    // The built-in sets, in table order.
    static const std::vector<std::string>& builtInNames();
    // $XDG_DATA_HOME/Tarnolux/Dock Icons.
    static std::string dockIconsFolder();
    // Whether a dropped file may become an icon set: by its extension, icns or png.
    static bool isIconFileName(const std::string& path);
    // The image of a set: the built-in one of that name, else the image read from the path;
    // a null image when there is none.
    static QImage imageNamed(const std::string& filename);

    // The desktop entry's icon: the image written as "tarnolux" into the user's icon theme.
    // False when it could not be written.
    static bool updateAppBundleWithIcon(const QImage& image);
    // The running program's icon (its windows and, through the caller, the tray).
    static void updateDockIconWithIcon(const QImage& image);

    // Stores the sets' filenames under key; false (and a log line) when the defaults could not
    // be saved.
    static bool saveDockRecord(const std::vector<DockIconRecord>& records, const std::string& key,
                               mac::UserDefaults& defaults);
    // The stored sets whose image can be read, in order; none when the key is absent.
    static std::vector<DockIconRecord> loadDockRecordFromKey(const std::string& key,
                                                             const mac::PropertyList& defaults);

    // The plain icon with the numbers drawn as badges (128 by 128): the first at the bottom left
    // in red, the second at the top left in green, the third at the top right in orange, any
    // further one like the first; numbers of 0 or less are not drawn.
    static QImage setDockIconWithNumbers(const std::vector<int>& numbers, const QImage& plain);
};

// A built-in set's image, 128 by 128; a null image for another name.
QImage builtInDockImage(const std::string& name);

} // namespace tarnolux
